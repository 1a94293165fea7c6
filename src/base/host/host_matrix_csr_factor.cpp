// HostMatrixCSR: the host's own incomplete factorizations in place (ILU(p),
// ILUT, the iterative ILU(0) as an exact one), the approximate inverses FSAI
// and SPAI, and the operations with which the distributed matrix packs and
// merges its parts. ILU(0), IC(0) and the triangular solves are the shared
// layer's (csr_storage.hpp).
#include "base/backend_manager.hpp"
#include "base/host/host_csr_factor_kernels.hpp"
#include "base/host/host_ilut_driver_csr.hpp"
#include "base/host/host_matrix_csr.hpp"
#include "base/host/host_matrix_csr_fatal.hpp"
#include "base/host/host_matrix_dense.hpp"
#include "base/host/host_vector.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

namespace velquin
{
namespace
{
// Working int arrays of a factorization, released on every path.
struct IntWork
{
    int* data = NULL;

    // Allocates n ints and zeroes them. SPAI depends on the zeros: its marks are i + 1, so an
    // untouched 0 can never be taken for a mark of column 0.
    explicit IntWork(int64_t n)
    {
        allocate_host(n, &data);
        set_to_zero_host(n, data);
    }
    ~IntWork() { free_host(&data); }
    // Copying is disabled because two owners of one pointer would both free it in their
    // destructors.
    IntWork(const IntWork&) = delete;
    IntWork& operator=(const IntWork&) = delete;
};
} // namespace

// ILU(0): the host factorizes exactly.

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ItILU0Factorize(ItILU0Algorithm alg, int option, int max_iter,
                                               double tolerance, int* niter, double* history)
{
    // The host factorizes exactly; the iteration parameters have no meaning here.
    (void)alg;
    (void)option;
    (void)max_iter;
    (void)tolerance;
    (void)niter;
    (void)history;

    // The result is that of ILU0Factorize, which works on this matrix in place. Neither niter nor
    // history is written, so a caller finds in them what it had put there.
    return this->ILU0Factorize();
}

// ILU(p) numeric phase

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ILUpFactorizeNumeric(int p, const BaseMatrix<ValueType>& mat)
{
    // mat supplies the pattern and this matrix the values. They must be two objects: this matrix's
    // arrays are refilled below while ilup_copy is still reading the pattern from cast_mat.
    const HostMatrixCSR<ValueType>* cast_mat = dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat);

    velquin_assert(cast_mat != NULL);
    velquin_assert(cast_mat->nrow_ == this->nrow_);
    velquin_assert(cast_mat->ncol_ == this->ncol_);
    velquin_assert(this->nnz_ > 0);
    velquin_assert(cast_mat->nnz_ > 0);
    velquin_assert(p >= 0);

    // level and value run parallel to the entries of mat, one slot per pattern entry, so they are
    // sized by its nnz and not by that of this matrix.
    const int nrow = cast_mat->nrow_;
    const int64_t pattern = cast_mat->nnz_;

    int* new_offsets = NULL;
    int* level = NULL;
    ValueType* value = NULL;
    allocate_host(static_cast<int64_t>(nrow) + 1, &new_offsets);
    IntWork diag_pos(nrow);
    allocate_host(pattern, &level);
    allocate_host(pattern, &value);

    _set_omp_backend_threads(this->local_backend_, nrow);

    // First pass: it works on the full pattern and leaves the row offsets of the reduced factor in
    // new_offsets. It has to run before AllocateCSR, because it still reads the old values in
    // this->mat_.
    csr_factor_kernels::ilup_levels(nrow, p, this->mat_, cast_mat->mat_, new_offsets, diag_pos.data,
                                    level, value);

    // The last offset is the number of entries that survive the level limit p, which is what the
    // new arrays must hold.
    const int64_t nnz = new_offsets[nrow];
    this->AllocateCSR(nnz, nrow, cast_mat->ncol_);

    // Second pass: packs the surviving entries into the new arrays. It is not given new_offsets,
    // so it must keep exactly the entries that the first pass counted; the assertion compares the
    // two totals.
    const int64_t jj = csr_factor_kernels::ilup_copy(nrow, p, cast_mat->mat_, level, value,
                                                     this->mat_.col, this->mat_.val);
    velquin_assert(jj == nnz);

    copy_h2h(static_cast<int64_t>(nrow) + 1, new_offsets, this->mat_.row_offset);

    free_host(&new_offsets);
    free_host(&level);
    free_host(&value);

    return true;
}

// ILUT

template <typename ValueType> bool HostMatrixCSR<ValueType>::ILUTFactorize(double t, int maxrow)
{
    velquin_assert(this->nrow_ == this->ncol_);
    velquin_assert(this->nnz_ > 0);
    velquin_assert(maxrow > 0);

    const int nrow = this->nrow_;
    // First guess at the size: twice maxrow per row, but no more than a full row. With nrow 1000,
    // maxrow 20 gives 40 per row and 40000 in all, while maxrow 600 is capped at 1000 per row. The
    // product is formed in 64 bits, and the loop enlarges the arrays if a row does not fit.
    int64_t capacity = static_cast<int64_t>(nrow) *
                       std::min(2 * static_cast<int64_t>(maxrow), static_cast<int64_t>(nrow));
    int* new_offsets = NULL;
    int* new_col = NULL;
    ValueType* new_val = NULL;
    allocate_host(static_cast<int64_t>(nrow) + 1, &new_offsets);
    allocate_host(capacity, &new_col);
    allocate_host(capacity, &new_val);

    // The row workspace does not own its memory: it says how many bytes it needs, gets them
    // through set_buffer, and the buffer is freed here after the last row.
    ILUTDriverCSR<ValueType, int> row_work(nrow, nrow);
    char* buffer = NULL;
    allocate_host(static_cast<int64_t>(row_work.buffer_size()), &buffer);
    row_work.set_buffer(buffer);

    // pivot[k] is the index just past the diagonal of finished row k, so pivot[k] - 1 is the
    // diagonal and the upper part runs from pivot[k] to new_offsets[k + 1].
    IntWork pivot(nrow);
    new_offsets[0] = 0;

    const double t_abs = std::abs(t);
    // Rows are factorized in ascending order, since eliminating row i needs the final upper parts
    // of the earlier rows. The order also makes the rows lie one after another in new_col and
    // new_val.
    for(int i = 0; i < nrow; ++i)
    {
        const int b = this->mat_.row_offset[i];
        row_work.initialize(this->mat_.val + b, this->mat_.col + b,
                            this->mat_.row_offset[i + 1] - b, 0, i);

        int k;
        ValueType v;
        // Walks the entries left of the diagonal. Updates from row k can add entries to the
        // workspace, so the next column has to come from the workspace and not from the original
        // row.
        while(row_work.next_lower(k, v))
        {
            const int q = pivot.data[k];
            // The multiplier is the current value divided by the diagonal of row k, which sits at
            // q - 1.
            const ValueType l = (static_cast<ValueType>(1) / new_val[q - 1]) * v;

            // Written as a negated comparison so that a NaN multiplier is skipped as well as a
            // small one. With t = 0 it still skips multipliers that are exactly zero.
            if(!(static_cast<double>(std::abs(l)) > t_abs))
            {
                continue;
            }

            row_work.save_lower(l);
            // Subtracts l times the upper part of row k from the working row. The diagonal of row
            // k is left out because the multiplier has already dealt with column k.
            for(int s = q; s < new_offsets[k + 1]; ++s)
            {
                row_work.add_to_element(new_col[s], new_val[s] * (-l));
            }
        }

        // Trimming must come before row_size(), as the size read next decides how much room the
        // row takes in the factor.
        row_work.trim(t, maxrow);

        const int n_i = row_work.row_size();
        // The sum is formed in 64 bits and checked, because the offsets are stored as int and
        // would otherwise wrap.
        const int64_t need = static_cast<int64_t>(new_offsets[i]) + n_i;
        velquin_assert(need <= std::numeric_limits<int>::max());

        if(need > capacity)
        {
            LOG_INFO("ILUTFactorize reallocating");
            // Grows by half, or straight to the needed size if that is larger: capacity 40 with
            // need 70 gives max(60, 70) = 70. Growing in proportion keeps the number of copies
            // low.
            const int64_t grown = std::max(capacity + capacity / 2, need);

            int* col = NULL;
            ValueType* val = NULL;
            allocate_host(grown, &col);
            allocate_host(grown, &val);
            // Only the finished rows are copied; row i is still in the workspace. The pivots stay
            // valid across the move because they are indices and not pointers.
            copy_h2h(new_offsets[i], new_col, col);
            copy_h2h(new_offsets[i], new_val, val);
            free_host(&new_col);
            free_host(&new_val);
            new_col = col;
            new_val = val;
            capacity = grown;
        }

        int diag_in = 0;
        row_work.store_row(new_val + new_offsets[i], new_col + new_offsets[i], diag_in);
        // Turns the diagonal's place within the row into an absolute index past it. A row starting
        // at 10 with two lower entries has diag_in 2, so its diagonal is at 12 and its pivot is
        // 13.
        pivot.data[i] = new_offsets[i] + diag_in + 1;
        new_offsets[i + 1] = static_cast<int>(need);
    }

    free_host(&buffer);

    // The working arrays may be larger than the factor, so the entries move to arrays of exactly
    // nnz before the matrix takes them.
    const int64_t nnz = new_offsets[nrow];
    int* exact_col = NULL;
    ValueType* exact_val = NULL;
    allocate_host(nnz, &exact_col);
    allocate_host(nnz, &exact_val);
    copy_h2h(nnz, new_col, exact_col);
    copy_h2h(nnz, new_val, exact_val);
    free_host(&new_col);
    free_host(&new_val);

    // The old arrays were read by every row's initialize, so they can go only now. The new ones
    // are handed over, which is why they are not freed here.
    this->Clear();
    this->SetDataPtrCSR(&new_offsets, &exact_col, &exact_val, nnz, nrow, nrow);

    // Rows are stored lower part, diagonal, upper part, each in workspace order.
    this->Sort();

    return true;
}

// FSAI

template <typename ValueType>
bool HostMatrixCSR<ValueType>::FSAI(int power, const BaseMatrix<ValueType>* pattern)
{
    // P holds the lower triangle with the diagonal of the chosen pattern. Its structure becomes
    // that of the result G; its values are overwritten row by row.
    HostMatrixCSR<ValueType> P(this->local_backend_);

    if(pattern != NULL)
    {
        const HostMatrixCSR<ValueType>* cast_pattern =
            dynamic_cast<const HostMatrixCSR<ValueType>*>(pattern);
        velquin_assert(cast_pattern != NULL);

        // The rows of G are iterated over this matrix's rows.
        velquin_assert(cast_pattern->nrow_ == this->nrow_);
        velquin_assert(cast_pattern->ncol_ == this->ncol_);

        cast_pattern->ExtractLDiagonal(&P);
    }
    else if(power < 2)
    {
        this->ExtractLDiagonal(&P);
    }
    else
    {
        // The power is taken on a copy, because the small systems below still need the original
        // entries of this matrix.
        HostMatrixCSR<ValueType> powered(this->local_backend_);
        powered.CopyFrom(*this);
        powered.SymbolicPower(power);
        powered.ExtractLDiagonal(&P);
    }

    // The sizes are read before LeaveDataPtrCSR, which detaches the arrays from P. From there on
    // this function owns them until SetDataPtrCSR.
    const int64_t nnz = P.nnz_;
    const int nrow = P.nrow_;
    const int ncol = P.ncol_;

    int* row_offset = NULL;
    int* col = NULL;
    ValueType* val = NULL;
    P.LeaveDataPtrCSR(&row_offset, &col, &val);

    // The longest pattern row fixes the size of the one dense matrix M and the one vector x that
    // all rows share.
    int max_m = 0;
    for(int i = 0; i < nrow; ++i)
    {
        max_m = std::max(max_m, row_offset[i + 1] - row_offset[i]);
    }

    ValueType* M = NULL;
    ValueType* x = NULL;
    allocate_host(static_cast<int64_t>(max_m) * max_m, &M);
    allocate_host(static_cast<int64_t>(max_m), &x);

    const int* a_row = this->mat_.row_offset;
    const int* a_col = this->mat_.col;
    const ValueType* a_val = this->mat_.val;

    // For row i with pattern columns J, solves A(J,J) x = e_last and stores x as the unscaled row
    // of G. The scaling follows in a separate loop once all rows are solved.
    for(int i = 0; i < nrow; ++i)
    {
        const int b = row_offset[i];
        const int m = row_offset[i + 1] - b;
        const int* cj = col + b;

        // A row with a single entry needs no dense system: its solution is the reciprocal of the
        // diagonal. For a diagonal of 4 this stores 0.25, which the later scaling by 2 turns into
        // 0.5, that is 1 / sqrt(4).
        if(m == 1)
        {
            const int c = cj[0];
            for(int k = a_row[c]; k < a_row[c + 1]; ++k)
            {
                if(a_col[k] == c)
                {
                    val[b] = static_cast<ValueType>(1) / a_val[k];
                    break;
                }
            }
            continue;
        }
        if(m < 2)
        {
            continue;
        }

        // M and x still hold the previous row's system. Positions of A(J,J) that A does not store
        // must read as zero, and x must start as the zero part of e_last.
        set_to_zero_host(static_cast<int64_t>(m) * m, M);
        set_to_zero_host(static_cast<int64_t>(m), x);

        // Gathers A(J,J) row by row into M, stored row-major: row k of M comes from row cj[k] of
        // A.
        for(int k = 0; k < m; ++k)
        {
            const int r = cj[k];
            for(int e = a_row[r]; e < a_row[r + 1]; ++e)
            {
                const int a = a_col[e];
                // The search stops at the first pattern column beyond a, which is right only while
                // the pattern's columns ascend within the row.
                for(int j = 0; j < m && cj[j] <= a; ++j)
                {
                    if(cj[j] == a)
                    {
                        M[k * m + j] = a_val[e];
                        break;
                    }
                }
                // Column i is the last one in a lower triangular pattern row, so nothing after it
                // can match. This relies on the columns of A ascending too.
                if(a == i)
                {
                    break;
                }
            }
        }

        // Gaussian elimination without pivoting, then the back substitution
        // of e_(m-1); the forward substitution leaves e_(m-1) unchanged.
        for(int p = 0; p < m - 1; ++p)
        {
            for(int r = p + 1; r < m; ++r)
            {
                M[r * m + p] = M[r * m + p] / M[p * m + p];
                for(int q = p + 1; q < m; ++q)
                {
                    M[r * m + q] = M[r * m + q] - M[r * m + p] * M[p * m + q];
                }
            }
        }

        x[m - 1] = static_cast<ValueType>(1);
        x[m - 1] = x[m - 1] / M[(m - 1) * m + (m - 1)];
        // Works by columns: once x[s] is known, its share is taken out of all rows above, and then
        // x[s - 1] can be divided by its pivot. Continuing the 2 by 2 example, x[1] = 1 / 4 = 0.25
        // and x[0] = (0 - 2 * 0.25) / 4 = -0.125.
        for(int s = m - 1; s >= 1; --s)
        {
            for(int t = 0; t < s; ++t)
            {
                x[t] = x[t] - M[t * m + s] * x[s];
            }
            x[s - 1] = x[s - 1] / M[(s - 1) * m + (s - 1)];
        }

        for(int k = 0; k < m; ++k)
        {
            val[b + k] = x[k];
        }
    }

    free_host(&M);
    free_host(&x);

    for(int i = 0; i < nrow; ++i)
    {
        // An empty pattern row stays empty.
        if(row_offset[i + 1] == row_offset[i])
        {
            continue;
        }
        // The diagonal is the last entry of a lower triangular row with ascending columns, so it
        // is found without a search.
        const ValueType d = val[row_offset[i + 1] - 1];
        // Scales the row so that G A G^T gets a unit diagonal. In the example d = 0.25 gives f = 2
        // and the row (-0.25, 0.5), for which g A g^T = 1. The absolute value keeps the root real
        // for complex types too.
        const ValueType f = static_cast<ValueType>(std::sqrt(1 / std::abs(d)));
        for(int k = row_offset[i]; k < row_offset[i + 1]; ++k)
        {
            val[k] = val[k] * f;
        }
    }

    // a_row, a_col and a_val point into this matrix, so it is cleared only after the last row has
    // been solved.
    this->Clear();
    this->SetDataPtrCSR(&row_offset, &col, &val, nnz, nrow, ncol);

    return true;
}

// SPAI

template <typename ValueType> bool HostMatrixCSR<ValueType>::SPAI()
{
    const int n = this->nrow_;
    const int64_t nnz = this->nnz_;

    // Holds the values of the approximate inverse in the order of the transposed pattern, so that
    // each column's solution lies in one contiguous stretch.
    ValueType* new_val = NULL;
    allocate_host(nnz, &new_val);

    // Each column i of the inverse M minimizes the norm of A m - e_i over the pattern of A's
    // column i. That needs A by rows for its values and by columns for the pattern, hence the copy
    // kept beside the transposed matrix.
    HostMatrixCSR<ValueType> A(this->local_backend_);
    A.CopyFrom(*this);

    // From here row i of this matrix lists the rows that store an entry in column i of A. n is
    // used as the row count before and after, so the matrix is taken to be square.
    this->Transpose();

    const int* t_row = this->mat_.row_offset;
    const int* t_col = this->mat_.col;

    // The largest J and the largest I (the union of J's rows) of any column size
    // one dense buffer for all of them; mark[r] == i + 1 when r is in column i's I.
    int max_j = 0;
    int max_i = 0;
    {
        // Counts distinct rows without clearing between columns: the mark i + 1 differs for each
        // i, so marks of earlier columns count as unset. The inner scope frees the array before
        // the solves begin.
        IntWork mark(n);
        for(int i = 0; i < n; ++i)
        {
            int ni = 0;
            for(int k = t_row[i]; k < t_row[i + 1]; ++k)
            {
                const int j = t_col[k];
                for(int e = t_row[j]; e < t_row[j + 1]; ++e)
                {
                    if(mark.data[t_col[e]] != i + 1)
                    {
                        mark.data[t_col[e]] = i + 1;
                        ++ni;
                    }
                }
            }
            max_j = std::max(max_j, t_row[i + 1] - t_row[i]);
            max_i = std::max(max_i, ni);
        }
    }

    int* I = NULL;
    ValueType* buffer = NULL;
    allocate_host(max_i, &I);
    allocate_host(static_cast<int64_t>(max_i) * max_j, &buffer);

    HostMatrixDENSE<ValueType> dense(this->local_backend_);

    for(int i = 0; i < n; ++i)
    {
        // J is the set of unknowns for column i: the positions where the inverse may have an
        // entry, taken from the pattern of A's column i.
        const int* J = t_col + t_row[i];
        const int nj = t_row[i + 1] - t_row[i];

        // A column without entries has nothing to solve for.
        if(nj == 0)
        {
            continue;
        }

        // Collects I, the rows of A touched by the columns in J, each row once and in order of
        // discovery. If J = {0, 2}, column 0 has rows 0 and 1, and column 2 has rows 1 and 2, then
        // I = {0, 1, 2} and the system is 3 by 2.
        int ni = 0;
        for(int a = 0; a < nj; ++a)
        {
            const int j = J[a];
            for(int k = t_row[j]; k < t_row[j + 1]; ++k)
            {
                const int r = t_col[k];
                if(std::find(I, I + ni, r) == I + ni)
                {
                    I[ni++] = r;
                }
            }
        }

        // No column of J stores an entry: A m is zero whatever m is, and the
        // basic solution is m = 0.
        if(ni == 0)
        {
            for(int j = 0; j < nj; ++j)
            {
                new_val[t_row[i] + j] = static_cast<ValueType>(0);
            }
            continue;
        }

        // A restricted to the rows I and the columns J, column-major.
        set_to_zero_host(static_cast<int64_t>(ni) * nj, buffer);
        // Row I[k] of A is scanned and its entries in columns of J are placed at (k, j). Entry (2,
        // 1) of a 3 by 2 system goes to 2 + 1 * 3 = 5.
        for(int k = 0; k < ni; ++k)
        {
            for(int e = A.mat_.row_offset[I[k]]; e < A.mat_.row_offset[I[k] + 1]; ++e)
            {
                for(int j = 0; j < nj; ++j)
                {
                    if(A.mat_.col[e] == J[j])
                    {
                        buffer[k + static_cast<int64_t>(j) * ni] = A.mat_.val[e];
                    }
                }
            }
        }

        HostVector<ValueType> rhs(this->local_backend_);
        HostVector<ValueType> sol(this->local_backend_);
        rhs.Allocate(ni);
        sol.Allocate(nj);
        for(int k = 0; k < ni; ++k)
        {
            if(I[k] == i)
            {
                rhs.vec_[k] = static_cast<ValueType>(1);
            }
        }

        // The dense matrix borrows the shared buffer for one solve and gives it back through
        // LeaveDataPtrDENSE. Without that step the next column would have no buffer to fill.
        dense.SetDataPtrDENSE(&buffer, ni, nj);
        dense.QRDecompose();
        dense.QRSolve(rhs, &sol);
        dense.LeaveDataPtrDENSE(&buffer);

        for(int j = 0; j < nj; ++j)
        {
            // sol follows the order of J, which is the order of the entries in row i of the
            // transposed pattern, so the values need no further mapping.
            new_val[t_row[i] + j] = sol.vec_[j];
        }
    }

    free_host(&I);
    free_host(&buffer);

    // Only the values are exchanged; the transposed structure already matches new_val. The closing
    // Transpose turns the stored columns of the inverse back into rows.
    free_host(&this->mat_.val);
    this->mat_.val = new_val;

    this->Transpose();

    return true;
}

// Support of the distributed matrix

template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractBoundaryRowNnz(BaseVector<int>* row_nnz,
                                                     const BaseVector<int>& boundary_index,
                                                     const BaseMatrix<ValueType>& gst) const
{
    velquin_assert(row_nnz != NULL);

    HostVector<int>* cast_vec = dynamic_cast<HostVector<int>*>(row_nnz);
    const HostVector<int>* cast_idx = dynamic_cast<const HostVector<int>*>(&boundary_index);
    const HostMatrixCSR<ValueType>* cast_gst = dynamic_cast<const HostMatrixCSR<ValueType>*>(&gst);

    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_idx != NULL);
    velquin_assert(cast_gst != NULL);
    // The output may be longer than the index list; elements past the list are left as they are.
    velquin_assert(cast_vec->size_ >= cast_idx->size_);

    for(int64_t i = 0; i < cast_idx->size_; ++i)
    {
        const int row = cast_idx->vec_[i];
        velquin_assert(row >= 0 && row < this->nrow_ && row < cast_gst->nrow_);

        // Adds the lengths of the interior and ghost parts of the row. With interior offsets 10 to
        // 14 and ghost offsets 2 to 3 this is (14 + 3) - (10 + 2) = 5.
        cast_vec->vec_[i] = (this->mat_.row_offset[row + 1] + cast_gst->mat_.row_offset[row + 1]) -
                            (this->mat_.row_offset[row] + cast_gst->mat_.row_offset[row]);
    }

    return true;
}

// Packs the boundary rows with global column numbers, for each row first the interior entries and
// then the ghost ones. Row i of the list is written from bnd_csr_row_ptr[i] on, so those starts
// must leave room for the lengths that ExtractBoundaryRowNnz reports.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractBoundaryRows(const BaseVector<int>& bnd_csr_row_ptr,
                                                   BaseVector<int64_t>* bnd_csr_col_ind,
                                                   BaseVector<ValueType>* bnd_csr_val,
                                                   int64_t global_column_offset,
                                                   const BaseVector<int>& boundary_index,
                                                   const BaseVector<int64_t>& ghost_mapping,
                                                   const BaseMatrix<ValueType>& gst) const
{
    velquin_assert(bnd_csr_col_ind != NULL);
    velquin_assert(bnd_csr_val != NULL);

    const HostVector<int>* cast_ptr = dynamic_cast<const HostVector<int>*>(&bnd_csr_row_ptr);
    HostVector<int64_t>* cast_col = dynamic_cast<HostVector<int64_t>*>(bnd_csr_col_ind);
    HostVector<ValueType>* cast_val = dynamic_cast<HostVector<ValueType>*>(bnd_csr_val);
    const HostVector<int>* cast_bnd = dynamic_cast<const HostVector<int>*>(&boundary_index);
    const HostVector<int64_t>* cast_l2g = dynamic_cast<const HostVector<int64_t>*>(&ghost_mapping);
    const HostMatrixCSR<ValueType>* cast_gst = dynamic_cast<const HostMatrixCSR<ValueType>*>(&gst);

    velquin_assert(cast_ptr != NULL);
    velquin_assert(cast_col != NULL);
    velquin_assert(cast_val != NULL);
    velquin_assert(cast_bnd != NULL);
    velquin_assert(cast_l2g != NULL);
    velquin_assert(cast_gst != NULL);
    velquin_assert(cast_ptr->size_ >= cast_bnd->size_);

    for(int64_t i = 0; i < cast_bnd->size_; ++i)
    {
        const int row = cast_bnd->vec_[i];
        velquin_assert(row >= 0 && row < this->nrow_ && row < cast_gst->nrow_);

        int64_t idx = cast_ptr->vec_[i];
        const int64_t count = (this->mat_.row_offset[row + 1] - this->mat_.row_offset[row]) +
                              (cast_gst->mat_.row_offset[row + 1] - cast_gst->mat_.row_offset[row]);
        // Checks the whole row's range before writing, so the two copy loops need no bounds test
        // on idx.
        velquin_assert(idx >= 0 && idx + count <= cast_col->size_ &&
                       idx + count <= cast_val->size_);

        for(int j = this->mat_.row_offset[row]; j < this->mat_.row_offset[row + 1]; ++j, ++idx)
        {
            // Interior columns are local and become global by adding the offset; the sum is 64
            // bits wide because global_column_offset is. Ghost columns have no common offset and
            // go through ghost_mapping instead.
            cast_col->vec_[idx] = this->mat_.col[j] + global_column_offset;
            cast_val->vec_[idx] = this->mat_.val[j];
        }
        for(int j = cast_gst->mat_.row_offset[row]; j < cast_gst->mat_.row_offset[row + 1];
            ++j, ++idx)
        {
            const int g = cast_gst->mat_.col[j];
            velquin_assert(g >= 0 && g < cast_l2g->size_);
            cast_col->vec_[idx] = cast_l2g->vec_[g];
            cast_val->vec_[idx] = cast_gst->mat_.val[j];
        }
    }

    return true;
}

// Translates each stored column to its global number. Columns below ncol are shifted by
// global_offset, the rest index l2g after ncol is taken off. With ncol 100 and offset 1000, column
// 7 becomes 1007 and column 103 becomes l2g[3].
template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractGlobalColumnIndices(int ncol, int64_t global_offset,
                                                          const BaseVector<int64_t>& l2g,
                                                          BaseVector<int64_t>* global_col) const
{
    // With no entries there is nothing to translate, and the vectors are not even examined.
    if(this->nnz_ <= 0)
    {
        return true;
    }

    HostVector<int64_t>* cast_col = dynamic_cast<HostVector<int64_t>*>(global_col);
    const HostVector<int64_t>* cast_l2g = dynamic_cast<const HostVector<int64_t>*>(&l2g);

    velquin_assert(cast_col != NULL);
    velquin_assert(this->nnz_ == cast_col->size_);
    velquin_assert(cast_l2g != NULL);

    for(int64_t k = 0; k < this->nnz_; ++k)
    {
        const int c = this->mat_.col[k];
        if(c < ncol)
        {
            cast_col->vec_[k] = global_offset + c;
        }
        else
        {
            velquin_assert(static_cast<int64_t>(c) - ncol < cast_l2g->size_);
            cast_col->vec_[k] = cast_l2g->vec_[c - ncol];
        }
    }

    return true;
}

// Writes the lengths of the rows from offset to the end, with row offset at index 0. A matrix
// without entries returns early and leaves row_nnz unwritten.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::ExtractExtRowNnz(int offset, BaseVector<int>* row_nnz) const
{
    velquin_assert(row_nnz != NULL);

    if(this->nnz_ <= 0)
    {
        return true;
    }

    HostVector<int>* cast_vec = dynamic_cast<HostVector<int>*>(row_nnz);
    velquin_assert(cast_vec != NULL);

    // Zero or negative when offset lies at or past the last row; then the loop does not run and
    // the size checks are not needed.
    const int count = this->nrow_ - offset;
    if(count > 0)
    {
        velquin_assert(offset >= 0);
        velquin_assert(cast_vec->size_ >= count);
    }

    for(int i = 0; i < count; ++i)
    {
        cast_vec->vec_[i] =
            this->mat_.row_offset[offset + i + 1] - this->mat_.row_offset[offset + i];
    }

    return true;
}

// Stacks the interior rows, each extended by its ghost entries, on top of the rows of mat_ext.
// This matrix must already be allocated, as its nrow_ and nnz_ limit what is written. Columns of
// mat_ext are copied unchanged and so must already use the merged numbering.
template <typename ValueType>
bool HostMatrixCSR<ValueType>::MergeToLocal(const BaseMatrix<ValueType>& mat_int,
                                            const BaseMatrix<ValueType>& mat_gst,
                                            const BaseMatrix<ValueType>& mat_ext,
                                            const BaseVector<int>& vec_ext)
{
    // This matrix's arrays are overwritten while the inputs are still being read, so none of them
    // may be this matrix.
    velquin_assert(this != &mat_int);
    velquin_assert(this != &mat_gst);
    velquin_assert(this != &mat_ext);
    velquin_assert(&mat_int != &mat_gst);
    velquin_assert(&mat_int != &mat_ext);
    velquin_assert(&mat_gst != &mat_ext);

    const HostMatrixCSR<ValueType>* cast_int =
        dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat_int);
    const HostMatrixCSR<ValueType>* cast_gst =
        dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat_gst);
    const HostMatrixCSR<ValueType>* cast_ext =
        dynamic_cast<const HostMatrixCSR<ValueType>*>(&mat_ext);
    const HostVector<int>* cast_vec = dynamic_cast<const HostVector<int>*>(&vec_ext);

    velquin_assert(cast_int != NULL);
    velquin_assert(cast_ext != NULL);
    velquin_assert(cast_vec != NULL);
    velquin_assert(cast_gst != NULL);

    const int r_int = cast_int->nrow_;
    const int r_ext = cast_ext->nrow_;
    const int c_int = cast_int->ncol_;
    // A ghost part without entries is left out altogether, so its offsets are never read and its
    // row count does not matter.
    const bool has_gst = cast_gst->nnz_ > 0;

    if(has_gst)
    {
        velquin_assert(cast_gst->nrow_ >= std::min(r_int, this->nrow_));
        velquin_assert(cast_vec->size_ == 0 || cast_vec->size_ >= cast_gst->nnz_);
    }

    // Stores the length of row i at i + 1, so that the running sum below turns lengths into
    // offsets in place: lengths 3, 0, 2 become 0, 3, 3, 5.
    int* row_offset = this->mat_.row_offset;
    for(int i = 0; i < this->nrow_; ++i)
    {
        if(i < r_int)
        {
            int n = cast_int->mat_.row_offset[i + 1] - cast_int->mat_.row_offset[i];
            if(has_gst)
            {
                n += cast_gst->mat_.row_offset[i + 1] - cast_gst->mat_.row_offset[i];
            }
            row_offset[i + 1] = n;
        }
        else if(i - r_int < r_ext)
        {
            const int k = i - r_int;
            row_offset[i + 1] = cast_ext->mat_.row_offset[k + 1] - cast_ext->mat_.row_offset[k];
        }
        else
        {
            // Rows beyond the merged ones receive no entries.
            row_offset[i + 1] = 0;
        }
    }

    row_offset[0] = 0;
    for(int i = 0; i < this->nrow_; ++i)
    {
        row_offset[i + 1] += row_offset[i];
    }

    // The caller sized the arrays; the merged entries must fit them.
    velquin_assert(row_offset[this->nrow_] <= this->nnz_);

    for(int i = 0; i < this->nrow_; ++i)
    {
        int idx = row_offset[i];
        if(i < r_int)
        {
            for(int j = cast_int->mat_.row_offset[i]; j < cast_int->mat_.row_offset[i + 1];
                ++j, ++idx)
            {
                this->mat_.col[idx] = cast_int->mat_.col[j];
                this->mat_.val[idx] = cast_int->mat_.val[j];
            }
            if(has_gst)
            {
                for(int j = cast_gst->mat_.row_offset[i]; j < cast_gst->mat_.row_offset[i + 1];
                    ++j, ++idx)
                {
                    // vec_ext is indexed by entry and not by column: it gives the new ghost column
                    // of the j-th ghost entry. If it is empty, the ghost part keeps its own
                    // numbering. Either way the columns are moved behind the c_int interior ones.
                    const int g = (cast_vec->size_ > 0) ? cast_vec->vec_[j] : cast_gst->mat_.col[j];
                    this->mat_.col[idx] = g + c_int;
                    this->mat_.val[idx] = cast_gst->mat_.val[j];
                }
            }
        }
        else if(i - r_int < r_ext)
        {
            const int k = i - r_int;
            for(int j = cast_ext->mat_.row_offset[k]; j < cast_ext->mat_.row_offset[k + 1];
                ++j, ++idx)
            {
                this->mat_.col[idx] = cast_ext->mat_.col[j];
                this->mat_.val[idx] = cast_ext->mat_.val[j];
            }
        }
    }

    return true;
}

// The templates are defined in this source, so other sources can link only to what is instantiated
// here. A new member template defined above needs its line in this list.
#define VELQUIN_INSTANTIATE(T)                                                                     \
    template bool HostMatrixCSR<T>::ItILU0Factorize(ItILU0Algorithm, int, int, double, int*,       \
                                                    double*);                                      \
    template bool HostMatrixCSR<T>::ILUpFactorizeNumeric(int, const BaseMatrix<T>&);               \
    template bool HostMatrixCSR<T>::ILUTFactorize(double, int);                                    \
    template bool HostMatrixCSR<T>::FSAI(int, const BaseMatrix<T>*);                               \
    template bool HostMatrixCSR<T>::SPAI();                                                        \
    template bool HostMatrixCSR<T>::ExtractBoundaryRowNnz(                                         \
        BaseVector<int>*, const BaseVector<int>&, const BaseMatrix<T>&) const;                     \
    template bool HostMatrixCSR<T>::ExtractBoundaryRows(                                           \
        const BaseVector<int>&, BaseVector<int64_t>*, BaseVector<T>*, int64_t,                     \
        const BaseVector<int>&, const BaseVector<int64_t>&, const BaseMatrix<T>&) const;           \
    template bool HostMatrixCSR<T>::ExtractGlobalColumnIndices(                                    \
        int, int64_t, const BaseVector<int64_t>&, BaseVector<int64_t>*) const;                     \
    template bool HostMatrixCSR<T>::ExtractExtRowNnz(int, BaseVector<int>*) const;                 \
    template bool HostMatrixCSR<T>::MergeToLocal(const BaseMatrix<T>&, const BaseMatrix<T>&,       \
                                                 const BaseMatrix<T>&, const BaseVector<int>&);

VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE)
#undef VELQUIN_INSTANTIATE
} // namespace velquin
