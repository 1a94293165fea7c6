// The factory of the emulated accelerator's matrices.
#include "torq_matrix_bcsr.hpp"
#include "torq_matrix_coo.hpp"
#include "torq_matrix_csr.hpp"
#include "torq_matrix_dia.hpp"
#include "torq_matrix_ell.hpp"
#include "torq_matrix_hyb.hpp"
#include "torq_matrix_dense.hpp"
#include "torq_matrix_mcsr.hpp"
#include "velquin_torq.hpp"

#include "base/backend_manager.hpp"
#include "base/base_matrix.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
// Creates an empty-handed matrix of the requested format as a base pointer; the caller owns the
// object and must delete it. ValueType appears in no parameter, so a call has to name it
// explicitly.
template <typename ValueType>
AcceleratorMatrix<ValueType>* _velquin_init_base_torq_matrix(
    const Velquin_Backend_Descriptor& backend_descriptor, unsigned int matrix_format, int blockdim)
{
    const int backend = backend_descriptor.backend;

    velquin_assert(backend == TORQ);

    // Only BCSR takes a block size. With blockdim 3, BCSR skips this check and passes 3 to its
    // constructor, while CSR with 3 fails the assertion.
    if(matrix_format != BCSR)
    {
        velquin_assert(blockdim == 1);
    }

    switch(matrix_format)
    {
    case CSR:
        return new TORQAcceleratorMatrixCSR<ValueType>(backend_descriptor);
    // DIA, ELL and HYB
    case DIA:
        return new TORQAcceleratorMatrixDIA<ValueType>(backend_descriptor);
    case ELL:
        return new TORQAcceleratorMatrixELL<ValueType>(backend_descriptor);
    case HYB:
        return new TORQAcceleratorMatrixHYB<ValueType>(backend_descriptor);
    case COO:
        return new TORQAcceleratorMatrixCOO<ValueType>(backend_descriptor);
    case DENSE:
        return new TORQAcceleratorMatrixDENSE<ValueType>(backend_descriptor);
    case MCSR:
        return new TORQAcceleratorMatrixMCSR<ValueType>(backend_descriptor);
    case BCSR:
        return new TORQAcceleratorMatrixBCSR<ValueType>(backend_descriptor, blockdim);
    // An unknown format yields NULL, not an error, so callers must test the result. It still has
    // to pass the blockdim check above first.
    default:
        return NULL;
    }
}

#define VELQUIN_INSTANTIATE(T)                                                     \
    template AcceleratorMatrix<T>* _velquin_init_base_torq_matrix<T>(              \
        const Velquin_Backend_Descriptor&, unsigned int, int);
// Instantiates the function for the listed types, which in turn requires the matrix classes to
// exist for those same types.
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
