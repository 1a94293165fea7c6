// liblattix block incomplete Cholesky with zero fill-in: A = L L^H over whole
// blocks of a BSR matrix that stores both triangles. The factor overwrites
// the lower triangle in place, so the work buffer stays unused.
#include "lattix_check.hpp"

#include <cmath>
#include <new>

using namespace lattix_detail;

namespace
{
// Checks shared by the three routines, up to the arrays' contents.
template <typename T>
lattix_status check_bsr(lattix_handle handle, torqStream_t* stream, lattix_direction dir,
                        lattix_int mb, lattix_int nnzb, const lattix_mat_descr descr,
                        const T* bsr_val, const lattix_int* bsr_row_ptr,
                        const lattix_int* bsr_col_ind, lattix_int block_dim, lattix_mat_info info)
{
    // The order of the tests fixes which status a call with several faults reports: handle, then
    // objects, sizes, direction and finally the arrays. Callers pass a null stream variable and
    // launch on it only after success.
    if(!handle_live(handle, stream))
    {
        return lattix_status_invalid_handle;
    }
    if(!descr_live(descr) || !info_live(info))
    {
        return lattix_status_invalid_pointer;
    }
    // Zero block rows and zero blocks are legal. A block_dim of at least 1 keeps every block
    // non-empty.
    if(mb < 0 || nnzb < 0 || block_dim < 1)
    {
        return lattix_status_invalid_size;
    }
    if(dir != lattix_direction_row && dir != lattix_direction_column)
    {
        return lattix_status_invalid_value;
    }
    // With mb = 0 the extent is 0, so even a null row pointer passes. Otherwise mb + 1 offsets are
    // needed, as the end of the last row is read too.
    lattix_status status = check_device(bsr_row_ptr, offsets_extent(mb));
    if(status == lattix_status_success)
    {
        status = check_device(bsr_col_ind, nnzb);
    }
    if(status == lattix_status_success)
    {
        // The square is taken in 64 bits: a block_dim of 50000 gives 2,500,000,000, which a 32-bit
        // int cannot hold.
        const int64_t block = int64_t(block_dim) * block_dim;
        // Bounds nnzb * block * sizeof(T) by division, since the product itself could overflow.
        // For double and nnzb = 1000 the largest block accepted is (2^63 - 1) / 8 / 1000 elements.
        // The max with 1 avoids dividing by zero when there are no blocks. Only past this test can
        // nnzb * block below be computed without wrapping.
        if(block > static_cast<int64_t>(std::numeric_limits<int64_t>::max() / sizeof(T)) /
                       std::max<int64_t>(nnzb, 1))
        {
            return lattix_status_invalid_size;
        }
        status = check_device(bsr_val, nnzb * block);
    }
    return status;
}

// Room for each block row's diagonal position; false when memory runs out.
bool reserve(std::vector<lattix_int>& diag, lattix_int mb)
{
    // The exception is turned into a result here so that it does not travel out through the extern
    // "C" entry points. The new entries are zero, which is a valid position, so scan_pattern has
    // to set each one before it is used.
    try
    {
        diag.resize(mb);
        return true;
    }
    catch(const std::bad_alloc&)
    {
        return false;
    }
}

// Finds each block row's diagonal block (-1 when there is none) after
// checking the pattern: valid offsets, indices in range, and each row's
// blocks strictly ascending.
lattix_status scan_pattern(const lattix_int* ptr, const lattix_int* ind, lattix_int mb,
                           lattix_int nnzb, lattix_int base, std::vector<lattix_int>& diag)
{
    // Both tests must pass before the loop, which uses the offsets to index ind. valid_offsets
    // reads ptr[0] even for an empty matrix, so callers skip this function when mb is 0.
    if(!valid_offsets(ptr, mb, nnzb, base) || !valid_indices(ind, nnzb, mb, base))
    {
        return lattix_status_invalid_value;
    }
    for(lattix_int i = 0; i < mb; ++i)
    {
        // A row without a diagonal block is not an error of the pattern. The -1 stays and
        // factor_row later reports it as a failed pivot.
        diag[i] = -1;
        for(lattix_int k = ptr[i] - base; k < ptr[i + 1] - base; ++k)
        {
            // The first block of a row has no predecessor in that row, so it is not compared.
            // Equal neighbours fail as well, which rules out duplicates: columns 0, 2, 2 are
            // refused at the third block. The merge in row_product and the stop at the diagonal in
            // factor_row both rely on this order.
            if(k > ptr[i] - base && ind[k] <= ind[k - 1])
            {
                return lattix_status_requires_sorted_storage;
            }
            // Positions are zero-based even when the indices are not. With base 1, ptr starting 1,
            // 3 and ind starting 1, 2, row 0 covers k = 0 and 1, and diag[0] becomes 0.
            if(ind[k] - base == i)
            {
                diag[i] = k;
            }
        }
    }
    return lattix_status_success;
}

// Element (r, c) of block k.
template <typename T> struct Blocks
{
    // Borrowed from the caller; the factorization reads A and writes L through this one pointer.
    T* val;
    lattix_int bs;
    // Storage order inside a block only; the order of the blocks themselves comes from the row
    // offsets.
    lattix_direction dir;

    // Being const protects the view, not the elements, so a const Blocks still hands out writable
    // references.
    T& operator()(lattix_int k, lattix_int r, lattix_int c) const
    {
        // With bs = 2, element (1, 0) of block 3 is at 3 * 4 + 2 = 14 in row order and at 3 * 4 +
        // 1 = 13 in column order. The casts come before the products so that large arrays do not
        // overflow the index.
        const int64_t inner =
            dir == lattix_direction_row ? int64_t(r) * bs + c : int64_t(c) * bs + r;
        return val[int64_t(k) * bs * bs + inner];
    }
};

// sum over the blocks p < limit common to rows i and j of (L_ip L_jp^H)(r, c).
template <typename T>
T row_product(const Blocks<T>& L, const lattix_int* ptr, const lattix_int* ind, lattix_int base,
              lattix_int i, lattix_int j, lattix_int limit, lattix_int r, lattix_int c)
{
    // Merges the two rows with one cursor each, which finds every common block column in a single
    // pass because both rows ascend. The result is zero when they share none below limit.
    T sum(0);
    lattix_int a = ptr[i] - base;
    lattix_int b = ptr[j] - base;
    while(a < ptr[i + 1] - base && b < ptr[j + 1] - base)
    {
        const lattix_int pa = ind[a] - base;
        const lattix_int pb = ind[b] - base;
        // Once either row reaches limit no further match below it can follow. For columns 0, 2, 3
        // and 0, 1, 3 with limit 3, block 0 matches, column 1 is skipped, and the walk ends when
        // the second row reaches 3.
        if(pa >= limit || pb >= limit)
        {
            break;
        }
        if(pa < pb)
        {
            ++a;
        }
        else if(pb < pa)
        {
            ++b;
        }
        else
        {
            // Row r of one block times the conjugate of row c of the other, which is entry (r, c)
            // of the block product without forming the rest.
            for(lattix_int t = 0; t < L.bs; ++t)
            {
                sum += L(a, r, t) * conj_of(L(b, c, t));
            }
            ++a;
            ++b;
        }
    }
    return sum;
}

// Factorizes block row i; false at a missing diagonal block or a pivot that
// is not positive.
template <typename T>
bool factor_row(const Blocks<T>& L, const lattix_int* ptr, const lattix_int* ind, lattix_int base,
                const std::vector<lattix_int>& diag, lattix_int i)
{
    // Tested before any element of the row is changed. It also makes diag[j] usable below when j
    // equals i.
    if(diag[i] < 0)
    {
        return false;
    }
    const lattix_int bs = L.bs;
    // Goes left to right and stops at the diagonal block, so blocks of the upper triangle keep
    // their values. Row j < i must already be factored, which the caller ensures by taking rows in
    // ascending order and stopping at the first failure; that is also why diag[j] cannot be -1
    // here.
    for(lattix_int k = ptr[i] - base; k <= diag[i]; ++k)
    {
        const lattix_int j = ind[k] - base;
        const lattix_int dj = diag[j];
        // Column by column, so that every element is read from A before it
        // is overwritten and the elements it needs are already final.
        for(lattix_int c = 0; c < bs; ++c)
        {
            // In the diagonal block only the lower part is computed, and its strictly upper
            // elements stay as they were. Starting at r = c sets the pivot of column c before the
            // elements beneath it divide by it.
            for(lattix_int r = (j == i ? c : 0); r < bs; ++r)
            {
                // Removes the share of the block columns left of j. The limit j leaves out column
                // j itself, whose finished scalar columns are subtracted in the loop below.
                T s = L(k, r, c) - row_product(L, ptr, ind, base, i, j, j, r, c);
                // For a single 2 x 2 block with rows 4, 2 and 2, 5, column 0 becomes 2 and 1. In
                // column 1 this loop takes 1 * 1 from 5, leaving the pivot 4 and its root 2.
                for(lattix_int t = 0; t < c; ++t)
                {
                    s -= L(k, r, t) * conj_of(L(dj, c, t));
                }
                if(j == i && r == c)
                {
                    // The diagonal of a Hermitian matrix is real, so an imaginary part is dropped
                    // here.
                    const auto pivot = real_part(s);
                    // Written as a negation so that NaN fails too; infinity is caught by the
                    // second test. On failure the elements already computed in this row remain
                    // overwritten.
                    if(!(pivot > 0) || !std::isfinite(pivot))
                    {
                        return false;
                    }
                    L(k, c, c) = T(std::sqrt(pivot));
                }
                else
                {
                    // The divisor was stored as a real square root, so it needs no conjugate even
                    // for complex types.
                    L(k, r, c) = s / L(dj, c, c);
                }
            }
        }
    }
    return true;
}

// Answers the size query with zero once all arguments pass. The result is written inside the
// launch, and a refused call leaves *buffer_size alone.
template <typename T>
lattix_status bsric0_buffer_size(lattix_handle handle, lattix_direction dir, lattix_int mb,
                                 lattix_int nnzb, const lattix_mat_descr descr, const T* bsr_val,
                                 const lattix_int* bsr_row_ptr, const lattix_int* bsr_col_ind,
                                 lattix_int block_dim, lattix_mat_info info, size_t* buffer_size)
{
    torqStream_t stream = nullptr;
    lattix_status status = check_bsr(handle, &stream, dir, mb, nnzb, descr, bsr_val, bsr_row_ptr,
                                     bsr_col_ind, block_dim, info);
    if(status == lattix_status_success)
    {
        status = check_host(buffer_size);
    }
    if(status != lattix_status_success)
    {
        return status;
    }
    return launch(stream,
                  [=]
                  {
                      *buffer_size = 0;
                      return lattix_status_success;
                  });
}

// Scans the pattern and records it in info, where bsric0 looks for it. The values are checked for
// room but not read, and the unnamed last parameter is the ignored work buffer.
template <typename T>
lattix_status bsric0_analysis(lattix_handle handle, lattix_direction dir, lattix_int mb,
                              lattix_int nnzb, const lattix_mat_descr descr, const T* bsr_val,
                              const lattix_int* bsr_row_ptr, const lattix_int* bsr_col_ind,
                              lattix_int block_dim, lattix_mat_info info,
                              lattix_analysis_policy analysis, lattix_solve_policy solve, void*)
{
    torqStream_t stream = nullptr;
    lattix_status status = check_bsr(handle, &stream, dir, mb, nnzb, descr, bsr_val, bsr_row_ptr,
                                     bsr_col_ind, block_dim, info);
    if(status != lattix_status_success)
    {
        return status;
    }
    // Both analysis policies lead to the same work: the pattern is scanned again on every call,
    // even under reuse.
    if((analysis != lattix_analysis_policy_reuse && analysis != lattix_analysis_policy_force) ||
       solve != lattix_solve_policy_auto)
    {
        return lattix_status_invalid_value;
    }
    std::vector<lattix_int> diag;
    if(!reserve(diag, mb))
    {
        return lattix_status_memory_error;
    }
    const lattix_int base = descr->base;
    // The body captures by reference and fills the local diag, which is read once launch has
    // returned. An empty matrix skips the scan because its arrays may be any pointers.
    status = launch(stream,
                    [&]
                    {
                        return mb == 0
                                   ? lattix_status_success
                                   : scan_pattern(bsr_row_ptr, bsr_col_ind, mb, nnzb, base, diag);
                    });
    if(status != lattix_status_success)
    {
        return status;
    }
    // Reached only when everything succeeded, so a failed analysis leaves the previous record in
    // info unchanged.
    lattix_bsric0_analysis& a = info->bsric0;
    a.valid = true;
    a.dir = dir;
    a.mb = mb;
    a.nnzb = nnzb;
    a.bs = block_dim;
    a.base = descr->base;
    // The two addresses are kept for comparison in bsric0; info does not take ownership of the
    // arrays.
    a.ptr = bsr_row_ptr;
    a.ind = bsr_col_ind;
    // Swapping moves the positions without allocating, so the record cannot be left half written
    // by a memory failure.
    a.diag.swap(diag);
    // Clears the pivot result of a factorization done under an earlier analysis.
    a.zero_pivot = -1;
    return lattix_status_success;
}

// Requires a matching bsric0_analysis on the same info. A pivot failure is not an error of this
// call: it returns success and the row is fetched through bsric0_zero_pivot.
template <typename T>
lattix_status bsric0(lattix_handle handle, lattix_direction dir, lattix_int mb, lattix_int nnzb,
                     const lattix_mat_descr descr, T* bsr_val, const lattix_int* bsr_row_ptr,
                     const lattix_int* bsr_col_ind, lattix_int block_dim, lattix_mat_info info,
                     lattix_solve_policy policy, void*)
{
    torqStream_t stream = nullptr;
    lattix_status status = check_bsr(handle, &stream, dir, mb, nnzb, descr, bsr_val, bsr_row_ptr,
                                     bsr_col_ind, block_dim, info);
    if(status != lattix_status_success)
    {
        return status;
    }
    if(policy != lattix_solve_policy_auto)
    {
        return lattix_status_invalid_value;
    }
    lattix_bsric0_analysis& a = info->bsric0;
    // The arrays are matched by address, so an equal pattern copied elsewhere needs its own
    // analysis. Their contents are compared later, inside the launch, through the diagonal
    // positions.
    if(!a.valid || a.dir != dir || a.mb != mb || a.nnzb != nnzb || a.bs != block_dim ||
       a.base != descr->base || a.ptr != bsr_row_ptr || a.ind != bsr_col_ind)
    {
        return lattix_status_invalid_value;
    }
    // Holds the positions found by the new scan, kept apart from a.diag so that the two can be
    // compared.
    std::vector<lattix_int> diag;
    if(!reserve(diag, mb))
    {
        return lattix_status_memory_error;
    }
    const lattix_int base = descr->base;
    lattix_int zero_pivot = -1;
    status = launch(stream,
                    [&]
                    {
                        // The pattern may have changed since the analysis: it must still be
                        // valid, with the diagonal blocks where the analysis found them.
                        const lattix_status scanned =
                            mb == 0 ? lattix_status_success
                                    : scan_pattern(bsr_row_ptr, bsr_col_ind, mb, nnzb, base, diag);
                        if(scanned != lattix_status_success)
                        {
                            return scanned;
                        }
                        if(diag != a.diag)
                        {
                            return lattix_status_invalid_value;
                        }
                        const Blocks<T> L{bsr_val, block_dim, dir};
                        // Ascending order is required, since row i reads the finished rows before
                        // it. At a failure the earlier rows hold their factor and the later ones
                        // are untouched.
                        for(lattix_int i = 0; i < mb; ++i)
                        {
                            if(!factor_row(L, bsr_row_ptr, bsr_col_ind, base, a.diag, i))
                            {
                                zero_pivot = i;
                                break;
                            }
                        }
                        return lattix_status_success;
                    });
    // A successful run without a bad pivot stores -1 and so clears an older one. A refused run
    // keeps the last result.
    if(status == lattix_status_success)
    {
        a.zero_pivot = zero_pivot;
    }
    return status;
}

lattix_status bsric0_zero_pivot(lattix_handle handle, lattix_mat_info info, lattix_int* position)
{
    torqStream_t stream = nullptr;
    if(!handle_live(handle, &stream))
    {
        return lattix_status_invalid_handle;
    }
    // A null position and one in device memory are both refused, as the result is written straight
    // from the host.
    if(!info_live(info) || check_host(position) != lattix_status_success)
    {
        return lattix_status_invalid_pointer;
    }
    *position = info->bsric0.zero_pivot;
    // The position is written in both cases: -1 comes with success, while a row such as 3 comes
    // with the zero pivot status.
    return *position < 0 ? lattix_status_success : lattix_status_zero_pivot;
}
} // namespace

// Builds the typed entry points by pasting p into the name, so p = s gives
// lattix_sbsric0_buffer_size, lattix_sbsric0_analysis and lattix_sbsric0. Each one forwards to the
// template, which deduces T from bsr_val.
#define LATTIX_BSRIC0(p, T)                                                                        \
    lattix_status lattix_##p##bsric0_buffer_size(                                                  \
        lattix_handle handle, lattix_direction dir, lattix_int mb, lattix_int nnzb,                \
        const lattix_mat_descr descr, const T* bsr_val, const lattix_int* bsr_row_ptr,             \
        const lattix_int* bsr_col_ind, lattix_int block_dim, lattix_mat_info info,                 \
        size_t* buffer_size)                                                                       \
    {                                                                                              \
        return bsric0_buffer_size(handle, dir, mb, nnzb, descr, bsr_val, bsr_row_ptr, bsr_col_ind, \
                                  block_dim, info, buffer_size);                                   \
    }                                                                                              \
    lattix_status lattix_##p##bsric0_analysis(                                                     \
        lattix_handle handle, lattix_direction dir, lattix_int mb, lattix_int nnzb,                \
        const lattix_mat_descr descr, const T* bsr_val, const lattix_int* bsr_row_ptr,             \
        const lattix_int* bsr_col_ind, lattix_int block_dim, lattix_mat_info info,                 \
        lattix_analysis_policy analysis, lattix_solve_policy solve, void* temp_buffer)             \
    {                                                                                              \
        return bsric0_analysis(handle, dir, mb, nnzb, descr, bsr_val, bsr_row_ptr, bsr_col_ind,    \
                               block_dim, info, analysis, solve, temp_buffer);                     \
    }                                                                                              \
    lattix_status lattix_##p##bsric0(lattix_handle handle, lattix_direction dir, lattix_int mb,    \
                                     lattix_int nnzb, const lattix_mat_descr descr, T* bsr_val,    \
                                     const lattix_int* bsr_row_ptr, const lattix_int* bsr_col_ind, \
                                     lattix_int block_dim, lattix_mat_info info,                   \
                                     lattix_solve_policy policy, void* temp_buffer)                \
    {                                                                                              \
        return bsric0(handle, dir, mb, nnzb, descr, bsr_val, bsr_row_ptr, bsr_col_ind, block_dim,  \
                      info, policy, temp_buffer);                                                  \
    }

// C linkage has no overloading, hence one name per value type. The zero pivot query handles no
// values and needs only one.
extern "C"
{
    LATTIX_BSRIC0(s, float)
    LATTIX_BSRIC0(d, double)
    LATTIX_BSRIC0(c, lattix_float_complex)
    LATTIX_BSRIC0(z, lattix_double_complex)

    lattix_status lattix_bsric0_zero_pivot(lattix_handle handle, lattix_mat_info info,
                                           lattix_int* position)
    {
        return bsric0_zero_pivot(handle, info, position);
    }
} // extern "C"
