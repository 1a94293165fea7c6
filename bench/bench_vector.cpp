// Vector kernels of the host backend against the same operations in Eigen.
#include "bench_common.hpp"

#include "base/host/host_vector.hpp"
#include "base/local_vector.hpp"

#include <Eigen/Dense>

#include <memory>
#include <vector>

namespace velquin_bench
{
namespace
{
using velquin::HostVector;

// Entry i of sample vector `seed`; the second vector holds +-1 so that
// repeated in-place products neither overflow nor become subnormal.
template <typename T>
T value(int64_t i, int seed)
{
    // Entries run -1, 1, 1, -1, and so on.
    if(seed == 2)
    {
        return i % 3 == 0 ? T(-1) : T(1);
    }
    // The numerator lies between 1 and 13, so values range from 0.125 to 1.625 and are never zero.
    // Dividing by 8 is exact in float and double, so both types start from equal numbers. With
    // seed 1, entry 0 is 2/8 = 0.25 and entry 1 is 9/8 = 1.125.
    return static_cast<T>(1 + (i * 7 + seed) % 13) / static_cast<T>(8);
}

// Fills an ordinary array first and hands it over in one copy, after Allocate has set the length.
// The caller owns the result.
template <typename T>
std::unique_ptr<HostVector<T>> host_vector(int64_t n, int seed)
{
    auto v = std::make_unique<HostVector<T>>(*velquin::_get_backend_descriptor());
    v->Allocate(n);
    std::vector<T> data(n);
    for(int64_t i = 0; i < n; ++i)
    {
        data[i] = value<T>(i, seed);
    }
    v->CopyFromData(data.data());
    return v;
}

template <typename T>
using EigenVector = Eigen::Matrix<T, Eigen::Dynamic, 1>;

// Yields the same entries as host_vector for the same seed, so both libraries work on identical
// data.
template <typename T>
EigenVector<T> eigen_vector(int64_t n, int seed)
{
    EigenVector<T> v(n);
    for(int64_t i = 0; i < n; ++i)
    {
        v[i] = value<T>(i, seed);
    }
    return v;
}

// Bytes per call in units of one vector: Dot reads 2, Norm 1, the updates
// read what they combine and write the result.
enum class Kernel
{
    Dot,
    Norm,
    AddScale,
    ScaleAdd2,
    PointWiseMult
};

constexpr const char* kernel_name(Kernel k)
{
    switch(k)
    {
    case Kernel::Dot: return "Dot";
    case Kernel::Norm: return "Norm";
    case Kernel::AddScale: return "AddScale";
    case Kernel::ScaleAdd2: return "ScaleAdd2";
    case Kernel::PointWiseMult: return "PointWiseMult";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new kernel lacks a case.
    return "";
}

// ScaleAdd2 reads v, x and y and writes v, hence 4; AddScale reads v and x and writes v, hence 3.
// For AddScale in double that is 24 bytes per entry, in float 12.
constexpr double vectors_moved(Kernel k)
{
    switch(k)
    {
    case Kernel::Dot: return 2;
    case Kernel::Norm: return 1;
    case Kernel::AddScale: return 3;
    case Kernel::ScaleAdd2: return 4;
    case Kernel::PointWiseMult: return 3;
    }
    return 0;
}

// The kernel is chosen at compile time, so the timed loop holds a single call and no branch. The
// vectors are prepared before the loop, where the library's timer is not yet running.
template <typename T, Kernel K>
void velquin_kernel(benchmark::State& state)
{
    const int64_t n = vector_size;
    auto          v = host_vector<T>(n, 1);
    auto          x = host_vector<T>(n, 2);
    auto          y = host_vector<T>(n, 3);
    // Scalars keep the values bounded over many repetitions.
    const T a = T(0.5), b = T(0.25), c = T(0.25);
    for(auto _ : state)
    {
        if constexpr(K == Kernel::Dot)
        {
            benchmark::DoNotOptimize(v->Dot(*x));
        }
        else if constexpr(K == Kernel::Norm)
        {
            benchmark::DoNotOptimize(v->Norm());
        }
        else if constexpr(K == Kernel::AddScale)
        {
            v->AddScale(*x, b);
        }
        else if constexpr(K == Kernel::ScaleAdd2)
        {
            v->ScaleAdd2(a, *x, b, *y, c);
        }
        else
        {
            // The factors are +-1, so each call only flips signs and two calls restore v;
            // magnitudes stay fixed however long the loop runs.
            v->PointWiseMult(*x);
        }
        // Makes the compiler treat memory as read and written here, so the stores of one pass
        // cannot be dropped or merged with the next.
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = vectors_moved(K) * n * sizeof(T);
}

// The same calls through the front end: trace and dispatch on top of the backend call.
template <typename T, Kernel K>
void local_kernel(benchmark::State& state)
{
    const int64_t         n = vector_size;
    velquin::LocalVector<T> v, x, y;
    auto                  fill = [n](velquin::LocalVector<T>& w, int seed) {
        w.Allocate("w", n);
        std::vector<T> data(n);
        for(int64_t i = 0; i < n; ++i)
        {
            data[i] = value<T>(i, seed);
        }
        w.CopyFromData(data.data());
    };
    // Same seeds and scalars as velquin_kernel, so the difference between the two timings reflects
    // the front end and not the data.
    fill(v, 1);
    fill(x, 2);
    fill(y, 3);
    const T a = T(0.5), b = T(0.25), c = T(0.25);
    for(auto _ : state)
    {
        if constexpr(K == Kernel::Dot)
        {
            benchmark::DoNotOptimize(v.Dot(x));
        }
        else if constexpr(K == Kernel::Norm)
        {
            benchmark::DoNotOptimize(v.Norm());
        }
        else if constexpr(K == Kernel::AddScale)
        {
            v.AddScale(x, b);
        }
        else if constexpr(K == Kernel::ScaleAdd2)
        {
            v.ScaleAdd2(a, x, b, y, c);
        }
        else
        {
            v.PointWiseMult(x);
        }
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = vectors_moved(K) * n * sizeof(T);
}

template <typename T, Kernel K>
void eigen_kernel(benchmark::State& state)
{
    const int64_t  n = vector_size;
    EigenVector<T> v = eigen_vector<T>(n, 1);
    EigenVector<T> x = eigen_vector<T>(n, 2);
    EigenVector<T> y = eigen_vector<T>(n, 3);
    const T        a = T(0.5), b = T(0.25), c = T(0.25);
    for(auto _ : state)
    {
        if constexpr(K == Kernel::Dot)
        {
            benchmark::DoNotOptimize(v.dot(x));
        }
        else if constexpr(K == Kernel::Norm)
        {
            benchmark::DoNotOptimize(v.norm());
        }
        else if constexpr(K == Kernel::AddScale)
        {
            // Each call shifts an entry by 0.25 in a fixed direction, so growth is linear: 1000
            // calls move it by 250.
            v += b * x;
        }
        else if constexpr(K == Kernel::ScaleAdd2)
        {
            // Evaluated in one loop without a temporary; v may stand on both sides because entry i
            // reads only entry i. Repeated calls approach (x + y) / 2: entry 0 starts at 0.25 with
            // x = -1 and y = 0.5, then goes 0, -0.125, -0.1875, towards -0.25.
            v = a * v + b * x + c * y;
        }
        else
        {
            v = v.cwiseProduct(x);
        }
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = vectors_moved(K) * n * sizeof(T);
}

// The three names differ only in their last field, which is what pairs up the results of one
// kernel and type.
template <typename T, Kernel K>
void register_kernel()
{
    benchmark::RegisterBenchmark(
        case_name(kernel_name(K), type_label<T>(), "n1M", "velquin").c_str(), velquin_kernel<T, K>);
    benchmark::RegisterBenchmark(
        case_name(kernel_name(K), type_label<T>(), "n1M", "eigen").c_str(), eigen_kernel<T, K>);
    benchmark::RegisterBenchmark(
        case_name(kernel_name(K), type_label<T>(), "n1M", "local").c_str(), local_kernel<T, K>);
}

// A new kernel must be added here, in kernel_name and in vectors_moved, and needs its own branch
// in all three benchmark functions: their final else would otherwise run PointWiseMult under the
// new name.
template <typename T>
void register_type()
{
    register_kernel<T, Kernel::Dot>();
    register_kernel<T, Kernel::Norm>();
    register_kernel<T, Kernel::AddScale>();
    register_kernel<T, Kernel::ScaleAdd2>();
    register_kernel<T, Kernel::PointWiseMult>();
}

[[maybe_unused]] const bool registered = [] {
    register_type<double>();
    register_type<float>();
    return true;
}();
} // namespace
} // namespace velquin_bench
