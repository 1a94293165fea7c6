/*
 * Maps a C++ value type to the matching routine of the dense library at compile time. The Densix
 * specializations hold the routine pointers, densixTgeam calls through them, and the
 * instantiations at the end emit the code that callers of the header link against.
 */
#include "densix_wrapper.hpp"

#include <complex>

namespace velquin
{
namespace
{
// The dense library's routines for one value type.
template <typename T> struct Densix;

// The prefix p is pasted into the routine name, so (s, float) binds densix_sgeam. A value type
// without a line below has no complete Densix and cannot be instantiated.
#define DENSIX_ROUTINES(p, T)                                                                      \
    template <> struct Densix<T>                                                                   \
    {                                                                                              \
        static constexpr auto geam = densix_##p##geam;                                             \
    };

DENSIX_ROUTINES(s, float)
DENSIX_ROUTINES(d, double)
DENSIX_ROUTINES(c, std::complex<float>)
DENSIX_ROUTINES(z, std::complex<double>)
#undef DENSIX_ROUTINES
} // namespace

// alpha and beta stay pointers all the way through; nothing here reads them or checks the sizes.
template <typename T>
densix_status densixTgeam(densix_handle handle, densix_operation transA, densix_operation transB,
                          int m, int n, const T* alpha, const T* A, int lda, const T* beta,
                          const T* B, int ldb, T* C, int ldc)
{
    return Densix<T>::geam(handle, transA, transB, m, n, alpha, A, lda, beta, B, ldb, C, ldc);
}

// decltype supplies the function type, so the long parameter list need not be repeated for each
// value type.
template decltype(densixTgeam<float>) densixTgeam<float>;
template decltype(densixTgeam<double>) densixTgeam<double>;
template decltype(densixTgeam<std::complex<float>>) densixTgeam<std::complex<float>>;
template decltype(densixTgeam<std::complex<double>>) densixTgeam<std::complex<double>>;
} // namespace velquin
