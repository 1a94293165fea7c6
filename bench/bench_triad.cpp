// The machine limit: a STREAM-like triad a = b + s*c, single thread.
#include "bench_common.hpp"

#include <string>
#include <vector>

namespace velquin_bench
{
namespace
{
template <typename T>
void triad(benchmark::State& state, int64_t n)
{
    std::vector<T> a(n, T(0)), b(n, T(1)), c(n, T(2));
    const T        s = T(3);
    for(auto _ : state)
    {
        T*       pa = a.data();
        const T* pb = b.data();
        const T* pc = c.data();
        for(int64_t i = 0; i < n; ++i)
        {
            pa[i] = pb[i] + s * pc[i];
        }
        benchmark::DoNotOptimize(pa);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = 3.0 * n * sizeof(T);
}

[[maybe_unused]] const bool registered = [] {
    // Two sizes: the vector cases' working set, and one as large as the
    // matrix products' (which no longer fits the faster cache levels).
    for(int64_t n : {vector_size, 4 * vector_size})
    {
        const std::string size = n == vector_size ? "n1M" : "n4M";
        benchmark::RegisterBenchmark(case_name("triad", "double", size, "stream").c_str(),
                                     triad<double>, n);
        benchmark::RegisterBenchmark(case_name("triad", "float", size, "stream").c_str(),
                                     triad<float>, n);
    }
    return true;
}();
} // namespace
} // namespace velquin_bench
