// The machine limit: a STREAM-like triad a = b + s*c, single thread.
#include "bench_common.hpp"

#include <vector>

namespace velquin_bench
{
namespace
{
template <typename T>
void triad(benchmark::State& state)
{
    const int64_t  n = vector_size;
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
    benchmark::RegisterBenchmark(case_name("triad", "double", "n1M", "stream").c_str(),
                                 triad<double>);
    benchmark::RegisterBenchmark(case_name("triad", "float", "n1M", "stream").c_str(),
                                 triad<float>);
    return true;
}();
} // namespace
} // namespace velquin_bench
