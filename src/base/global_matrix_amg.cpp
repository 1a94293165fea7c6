// Distributed transposes and Galerkin products. Rows travel between ranks
// only through the layout's exchanges: lengths first, so that every receive
// area is allocated once at its exact size, then the rows.
#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/global_matrix.hpp"
#include "base/global_matrix_internal.hpp"
#include "base/matrix_formats.hpp"
#include "base/parallel_manager.hpp"
#include "utils/allocate_free.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <complex>

namespace velquin
{
using global_matrix_internal::csr_view;
using global_matrix_internal::host_copy;
using global_matrix_internal::lend_host;

// The interior block is transposed locally. The transposed ghost block holds rows that other ranks
// own, one per ghost column, so they go back to their owners against the usual direction of the
// halo exchange. What arrives here in the same way becomes the ghost block of T.
template <typename ValueType>
void GlobalMatrix<ValueType>::Transpose(GlobalMatrix<ValueType>* T) const
{
    log_debug(this, "GlobalMatrix::Transpose()", T);

    velquin_assert(T != NULL);
    velquin_assert(T != this);
    velquin_assert(this->is_host_() == T->is_host_());

    if(this->SingleProcess_())
    {
        // The interior block is the whole matrix here. The layout is set afterwards because it
        // takes its sizes from the finished block.
        this->matrix_interior_.Transpose(&T->matrix_interior_);
        T->SetSingleLayout_(this->pm_);
        return;
    }

    if(this->GetNnz() <= 0)
    {
        return;
    }

    const ParallelManager& pm = *this->pm_;
    // The first read of the offsets is an exchange of its own: it must not
    // overlap the exchanges below.
    const int64_t row_begin = pm.GetGlobalRowBegin(-1);
    const bool accel = this->is_accel_();
    // Exchanges work on host arrays, so received data has to return to the accelerator before the
    // kernels use it. For a matrix on the host this does nothing.
    const auto to_side = [accel](auto* obj)
    {
        if(accel)
        {
            obj->MoveToAccelerator();
        }
    };

    // Stays empty: the columns of T_ext are rows of this rank, so the first row offset alone makes
    // them global.
    LocalVector<int64_t> no_map;
    no_map.CloneBackend(*this);

    LocalMatrix<ValueType> T_ext;
    T_ext.CloneBackend(*this);
    this->matrix_ghost_.Transpose(&T_ext);

    velquin_assert(T_ext.GetFormat() == CSR);
    velquin_assert(T->matrix_ghost_.GetFormat() == CSR);

    const int m = static_cast<int>(T_ext.GetM());
    const int s = pm.GetNumSenders();

    LocalVector<int> row_nnz_send;
    row_nnz_send.CloneBackend(*this);
    row_nnz_send.Allocate("row nnz send", m);
    if(T_ext.matrix_->ExtractExtRowNnz(0, row_nnz_send.vector_) == false)
    {
        this->Failed_("Transpose");
    }

    LocalVector<int> row_ptr_recv;
    // The inverse exchange swaps the roles: one length arrives for each value this rank normally
    // sends. The extra entry is for the total after the sum.
    row_ptr_recv.Allocate("row ptr recv", s + 1);
    // The array itself is handed out, not a copy. The vector no longer holds it, so it has to be
    // released here or given back with SetDataPtr.
    int* send_nnz = lend_host(&row_nnz_send);
    int* recv_ptr = lend_host(&row_ptr_recv);
    pm.InverseCommunicateAsync_(send_nnz, recv_ptr);

    LocalVector<int64_t> col_send;
    col_send.CloneBackend(*this);
    col_send.Allocate("col ind send", T_ext.GetNnz());
    // Column 3 on a rank whose rows begin at 100 is sent as 103. The whole width of T_ext is
    // passed as the number of owned columns, so no lookup in the empty map is needed. This runs
    // while the lengths are travelling and touches neither of their arrays.
    if(T_ext.matrix_->ExtractGlobalColumnIndices(static_cast<int>(T_ext.GetN()),
                                                 row_begin, *no_map.vector_,
                                                 col_send.vector_)
       == false)
    {
        this->Failed_("Transpose");
    }

    pm.InverseCommunicateSync_();
    free_host(&send_nnz);

    row_ptr_recv.SetDataPtr(&recv_ptr, "row ptr recv", s + 1);
    to_side(&row_ptr_recv);
    // Received lengths 1, 2, 0 become the offsets 0, 1, 3, 3, and n_recv is 3.
    const int n_recv = row_ptr_recv.ExclusiveSum();

    LocalVector<int64_t> col_recv;
    LocalVector<ValueType> val_recv;
    col_recv.Allocate("col ind recv", n_recv);
    val_recv.Allocate("val recv", n_recv);
    int64_t* recv_col = lend_host(&col_recv);
    ValueType* recv_val = lend_host(&val_recv);

    recv_ptr = lend_host(&row_ptr_recv);
    int64_t* send_col = lend_host(&col_send);
    int* send_row = NULL;
    int* send_local_col = NULL;
    ValueType* send_val = NULL;
    // Moved first, so that the pointers taken from the matrix are host arrays that the exchange
    // can read and free_host can release.
    T_ext.MoveToHost();
    T_ext.LeaveDataPtrCSR(&send_row, &send_local_col, &send_val);

    // The global columns are sent in place of send_local_col, whose numbering means nothing on
    // another rank.
    pm.InverseCommunicateCSRAsync_(send_row, send_col, send_val, recv_ptr, recv_col, recv_val);

    // Placed between start and sync to use the waiting time; it reads only the interior block,
    // which is not part of the exchange.
    this->matrix_interior_.Transpose(&T->matrix_interior_);

    pm.InverseCommunicateCSRSync_();
    // The send arrays had to stay allocated until the sync above.
    free_host(&send_row);
    free_host(&send_local_col);
    free_host(&send_val);
    free_host(&send_col);

    T->CreateParallelManager_();
    ParallelManager* tpm = T->pm_self_;
    tpm->SetMPICommunicator(pm.comm_);
    // Rows and columns change places, globally and locally: the transpose of a 1000 by 200 matrix
    // gets a layout for 200 by 1000.
    tpm->SetGlobalNrow(pm.global_ncol_);
    tpm->SetGlobalNcol(pm.global_nrow_);
    tpm->SetLocalNrow(pm.local_ncol_);
    tpm->SetLocalNcol(pm.local_nrow_);

    col_recv.SetDataPtr(&recv_col, "col ind recv", n_recv);
    to_side(&col_recv);
    LocalVector<int64_t> sorted;
    sorted.CloneBackend(*this);
    sorted.Allocate("sorted global ghost columns", n_recv);
    // The layout needs the ghost columns in ascending order, but col_recv must keep the order of
    // arrival, in which it matches the row offsets and the values. The sort therefore writes to a
    // separate vector.
    col_recv.Sort(&sorted, NULL);
    int64_t* sorted_col = lend_host(&sorted);

    // The final argument is true because the columns of T are distributed like the rows of pm. The
    // other layouts built in this source pass false, as their ghost columns are numbered like the
    // parent's columns.
    tpm->GenerateFromGhostColumnsWithParent_(n_recv, sorted_col, pm, true);
    tpm->CommunicateGlobalOffsetAsync_();
    free_host(&sorted_col);

    row_ptr_recv.SetDataPtr(&recv_ptr, "row ptr recv", s + 1);
    val_recv.SetDataPtr(&recv_val, "val recv", n_recv);
    to_side(&row_ptr_recv);
    to_side(&val_recv);

    // Turning global boundary indices into local ones depends on the offsets, so their exchange
    // has to end first. The ghost map exchange comes third because it sends what the transformed
    // boundary selects.
    tpm->CommunicateGlobalOffsetSync_();
    tpm->BoundaryTransformGlobalToLocal_();
    tpm->CommunicateGhostToGlobalMapAsync_();

    T->matrix_ghost_.AllocateCSR("ghost", n_recv, tpm->GetLocalNrow(), tpm->GetLocalNcol());
    LocalVector<int64_t> ghost_col;
    ghost_col.CloneBackend(*this);
    // Received row k belongs to the local row in entry k of halo_. Several received rows can meet
    // in one row of T, when a column of this matrix is a ghost on more than one rank. The global
    // columns are then replaced by positions in the ascending ghost list, which is the order of
    // the layout: 40, 7, 40 becomes 1, 0, 1.
    if((T->matrix_ghost_.matrix_->CopyGhostFromGlobalReceive(*this->halo_.vector_,
                                                             *row_ptr_recv.vector_,
                                                             *col_recv.vector_, *val_recv.vector_,
                                                             ghost_col.vector_)
        == false)
       || (T->matrix_ghost_.matrix_->RenumberGlobalToLocal(*ghost_col.vector_) == false))
    {
        this->Failed_("Transpose");
    }

    tpm->CommunicateGhostToGlobalMapSync_();

    T->SetParallelManager(*T->pm_self_);
}

// Fetches the rows of P that belong to ghost columns of A, multiplies locally, sends the rows of
// coarse indices owned elsewhere to their owners and adds what arrives from them. R's ghost block
// is not read: those couplings are taken from the transpose of P's ghost block, so on several
// processes R must be the transpose of P.
template <typename ValueType>
void GlobalMatrix<ValueType>::TripleMatrixProduct(const GlobalMatrix<ValueType>& R,
                                                  const GlobalMatrix<ValueType>& A,
                                                  const GlobalMatrix<ValueType>& P)
{
    log_debug(this, "GlobalMatrix::TripleMatrixProduct()", (const void*)&R, (const void*)&A,
              (const void*)&P);

    // This matrix is converted and overwritten while the operands are still being read, so it
    // cannot be one of them.
    velquin_assert(&R != this);
    velquin_assert(&A != this);
    velquin_assert(&P != this);
    velquin_assert(R.GetN() == A.GetM());
    velquin_assert(A.GetN() == P.GetM());
    velquin_assert(this->is_host_() == R.is_host_());
    velquin_assert(this->is_host_() == A.is_host_());
    velquin_assert(this->is_host_() == P.is_host_());

    if(this->SingleProcess_())
    {
        this->matrix_interior_.TripleMatrixProduct(R.matrix_interior_, A.matrix_interior_,
                                                   P.matrix_interior_);
        this->SetSingleLayout_(A.pm_);
        return;
    }

    const char* name = "TripleMatrixProduct";
    const bool accel = this->is_accel_();
    const auto to_side = [accel](auto* obj)
    {
        if(accel)
        {
            obj->MoveToAccelerator();
        }
    };
    const auto check = [this, name](bool done)
    {
        if(!done)
        {
            this->Failed_(name);
        }
    };

    // CSR operands.
    LocalMatrix<ValueType> copies[5];
    // A copy is filled only for an operand that is not in CSR yet. The array must live as long as
    // the five references below, which may point into it.
    for(auto& c : copies)
    {
        c.CloneBackend(*this);
    }
    const LocalMatrix<ValueType>& Ri = csr_view(R.matrix_interior_, &copies[0]);
    const LocalMatrix<ValueType>& Ai = csr_view(A.matrix_interior_, &copies[1]);
    const LocalMatrix<ValueType>& Ag = csr_view(A.matrix_ghost_, &copies[2]);
    const LocalMatrix<ValueType>& Pi = csr_view(P.matrix_interior_, &copies[3]);
    const LocalMatrix<ValueType>& Pg = csr_view(P.matrix_ghost_, &copies[4]);

    // Remembered so that the result can be returned in the format this matrix had on entry.
    const unsigned int format = this->GetFormat();
    const int blockdim = this->matrix_interior_.GetBlockDimension();
    this->ConvertTo(CSR, 1);

    const ParallelManager& apm = *A.pm_;
    const ParallelManager& ppm = *P.pm_;
    const int nP = static_cast<int>(Pi.GetN());
    const int64_t col_begin = ppm.GetGlobalColumnBegin(-1);
    const int64_t col_end = ppm.GetGlobalColumnEnd(-1);

    // R's rows are the coarse rows of this rank and its columns A's rows.
    velquin_assert(Ri.GetM() == nP);
    velquin_assert(Ri.GetN() == Ai.GetM());

    // Empty arguments for kernels that accept more parts than a given call has.
    LocalMatrix<ValueType> empty;
    empty.CloneBackend(*this);
    LocalVector<int> empty_int;
    empty_int.CloneBackend(*this);
    LocalVector<int64_t> no_map;
    no_map.CloneBackend(*this);

    // P's ghost map comes first: its first read is an exchange every rank
    // joins, and it must not overlap the exchanges below.
    const int64_t* ghost_to_global = ppm.GetGhostToGlobalMap();
    LocalVector<int64_t> p_map;
    p_map.Allocate("P ghost mapping", ppm.GetNumReceivers());
    if(ppm.GetNumReceivers() > 0)
    {
        p_map.CopyFromHostData(ghost_to_global);
    }
    to_side(&p_map);

    // Rows of P for the ghost columns of A.
    const int sA = apm.GetNumSenders();
    const int rA = apm.GetNumReceivers();

    LocalVector<int> p_ptr_send;
    p_ptr_send.CloneBackend(*this);
    p_ptr_send.Allocate("P_ext_row_ptr_send", sA + 1);
    // The halo of A lists the local rows of P that neighbours need. Each length counts the entries
    // of both blocks of P, since whole rows are sent.
    check(Pi.matrix_->ExtractBoundaryRowNnz(p_ptr_send.vector_, *A.halo_.vector_, *Pg.matrix_));

    // A separate copy, because the sum below changes p_ptr_send in place while these lengths are
    // still being sent.
    int* send_len = host_copy(p_ptr_send, sA + 1);
    int* recv_ptr = NULL;
    allocate_host(rA + 1, &recv_ptr);
    apm.CommunicateAsync_(send_len, recv_ptr);

    const int nnz_send = p_ptr_send.ExclusiveSum();
    int* send_ptr = host_copy(p_ptr_send, sA + 1);

    LocalVector<int64_t> p_col_send;
    LocalVector<ValueType> p_val_send;
    p_col_send.CloneBackend(*this);
    p_val_send.CloneBackend(*this);
    p_col_send.Allocate("P_ext_col_ind_send", nnz_send);
    p_val_send.Allocate("P_ext_val_send", nnz_send);
    // Columns are written as global indices: owned ones are shifted by col_begin and ghost ones
    // are looked up in p_map, so the receiver can interpret them without knowing this rank's
    // numbering.
    check(Pi.matrix_->ExtractBoundaryRows(*p_ptr_send.vector_, p_col_send.vector_,
                                          p_val_send.vector_, col_begin, *A.halo_.vector_,
                                          *p_map.vector_, *Pg.matrix_));
    p_ptr_send.Clear();

    apm.CommunicateSync_();
    free_host(&send_len);

    LocalVector<int> p_ptr_recv;
    // The vector borrows the host array just for the sum and then gives it back. Lengths 3 and 1
    // for rA = 2 become 0, 3, 4, so nnz_recv is 4.
    p_ptr_recv.SetDataPtr(&recv_ptr, "P_ext_row_ptr_recv", rA + 1);
    const int nnz_recv = p_ptr_recv.ExclusiveSum();
    p_ptr_recv.LeaveDataPtr(&recv_ptr);

    int64_t* send_col = host_copy(p_col_send, nnz_send);
    ValueType* send_val = host_copy(p_val_send, nnz_send);
    p_col_send.Clear();
    p_val_send.Clear();
    int64_t* recv_col = NULL;
    ValueType* recv_val = NULL;
    allocate_host(nnz_recv, &recv_col);
    allocate_host(nnz_recv, &recv_val);
    apm.CommunicateCSRAsync_(send_ptr, send_col, send_val, recv_ptr, recv_col, recv_val);

    // A's interior and ghost blocks side by side.
    LocalMatrix<ValueType> A_full;
    A_full.CloneBackend(*this);
    // Ghost column j of A becomes column Ai.GetN() + j. P_full below is stacked in the same way,
    // with the received rows after the local ones, so every column meets its row.
    A_full.AllocateCSR("A full", Ai.GetNnz() + Ag.GetNnz(), Ai.GetM(), Ai.GetN() + Ag.GetN());
    check(A_full.matrix_->MergeToLocal(*Ai.matrix_, *Ag.matrix_, *empty.matrix_,
                                       *empty_int.vector_));

    apm.CommunicateCSRSync_();
    free_host(&send_ptr);
    free_host(&send_col);
    free_host(&send_val);

    // Coarse columns: owned ones locally, the others after them in ascending order.
    LocalVector<int64_t> ext_col;
    ext_col.SetDataPtr(&recv_col, "", nnz_recv);
    to_side(&ext_col);
    LocalVector<int64_t> l2g;
    LocalVector<int> merged;
    LocalVector<int> local_col;
    l2g.CloneBackend(*this);
    merged.CloneBackend(*this);
    local_col.CloneBackend(*this);
    local_col.Allocate("local col", nnz_recv);
    // Example: nP = 3, col_begin = 10, col_end = 13, p_map 20, 7 and received columns 11, 25, 20.
    // The foreign columns in order are 7, 20, 25, which is l2g, with local numbers 3, 4, 5. The
    // received columns become 1, 5, 4, and ncoarse is 6.
    check(Pg.matrix_->CombineAndRenumber(nP, nnz_recv, col_begin, col_end, *p_map.vector_,
                                         *ext_col.vector_, merged.vector_, l2g.vector_,
                                         local_col.vector_));
    ext_col.Clear();
    const int ncoarse = nP + static_cast<int>(l2g.GetSize());

    int* recv_local_col = lend_host(&local_col);
    LocalMatrix<ValueType> P_ext;
    P_ext.SetDataPtrCSR(&recv_ptr, &recv_local_col, &recv_val, "P ext", nnz_recv, rA, ncoarse);
    to_side(&P_ext);
    // The new numbering does not keep the order of the columns within a received row, so the rows
    // are sorted again before they are merged.
    P_ext.Sort();

    LocalMatrix<ValueType> P_full;
    P_full.CloneBackend(*this);
    // If Pi has 5 rows, ghost column 2 of A is column 7 of A_full, and the row received for it is
    // row 7 here. Both factors must keep this order.
    P_full.AllocateCSR("P full", Pi.GetNnz() + Pg.GetNnz() + nnz_recv, Pi.GetM() + rA, ncoarse);
    check(P_full.matrix_->MergeToLocal(*Pi.matrix_, *Pg.matrix_, *P_ext.matrix_, *merged.vector_));
    P_ext.Clear();
    merged.Clear();

    LocalMatrix<ValueType> AP;
    AP.CloneBackend(*this);
    AP.MatrixMult(A_full, P_full);
    LocalMatrix<ValueType> R_ext;
    R_ext.CloneBackend(*this);
    // One row for each ghost column of P, that is, for each coarse index that another rank owns
    // but to which local fine rows contribute.
    Pg.Transpose(&R_ext);

    // R's rows, then the rows of coarse indices other ranks own; sized from R
    // itself, so that any R fits.
    LocalMatrix<ValueType> R_full;
    R_full.CloneBackend(*this);
    R_full.AllocateCSR("R full", Ri.GetNnz() + R_ext.GetNnz(), nP + R_ext.GetM(), Ri.GetN());
    check(R_full.matrix_->MergeToLocal(*Ri.matrix_, *empty.matrix_, *R_ext.matrix_,
                                       *empty_int.vector_));
    LocalMatrix<ValueType> RAP;
    RAP.CloneBackend(*this);
    RAP.MatrixMult(R_full, AP);

    // The external rows go back to their owners.
    const int e = static_cast<int>(RAP.GetM()) - nP;
    const int sP = ppm.GetNumSenders();
    LocalVector<int> rap_len;
    rap_len.CloneBackend(*this);
    rap_len.Allocate("RAP ext row ptr send", e + 1);
    check(RAP.matrix_->ExtractExtRowNnz(nP, rap_len.vector_));
    int* send_len2 = host_copy(rap_len, e + 1);
    int* recv_ptr2 = NULL;
    allocate_host(sP + 1, &recv_ptr2);
    // The lengths land one place to the right, so that the loop after the sync can form the
    // offsets in place from a leading zero.
    ppm.InverseCommunicateAsync_(send_len2, recv_ptr2 + 1);

    LocalMatrix<ValueType> RAP_ext;
    RAP_ext.CloneBackend(*this);
    if(e > 0)
    {
        RAP.ExtractSubMatrix(nP, 0, e, RAP.GetN(), &RAP_ext);
    }
    else
    {
        // Without external rows the exchange still needs a valid matrix of the same width to take
        // its arrays from.
        RAP_ext.AllocateCSR("", 0, 0, RAP.GetN());
    }
    {
        // Cuts the external rows off without copying. They are stored last, so the first nP + 1
        // offsets and the first nnz entries already describe the remaining matrix. This must
        // follow the extraction of RAP_ext, and the sizes have to be read before the arrays are
        // taken out.
        int* row = NULL;
        int* col = NULL;
        ValueType* val = NULL;
        const int64_t ncol = RAP.GetN();
        const int64_t nnz = RAP.GetNnz() - RAP_ext.GetNnz();
        RAP.LeaveDataPtrCSR(&row, &col, &val);
        RAP.SetDataPtrCSR(&row, &col, &val, "RAP", nnz, nP, ncol);
    }

    LocalVector<int64_t> col_send;
    col_send.CloneBackend(*this);
    col_send.Allocate("col ind send", RAP_ext.GetNnz());
    // Columns below nP are shifted by col_begin and the others are looked up in l2g. With the
    // numbers used above, column 1 is sent as 11 and column 5 as 25.
    check(RAP_ext.matrix_->ExtractGlobalColumnIndices(nP, col_begin, *l2g.vector_,
                                                      col_send.vector_));
    int* ext_row = NULL;
    int* ext_local_col = NULL;
    ValueType* ext_val = NULL;
    RAP_ext.MoveToHost();
    RAP_ext.LeaveDataPtrCSR(&ext_row, &ext_local_col, &ext_val);
    int64_t* ext_global_col = lend_host(&col_send);

    ppm.InverseCommunicateSync_();
    free_host(&send_len2);
    // Received lengths 2, 0, 4 for sP = 3 give the offsets 0, 2, 2, 6, so 6 entries will arrive.
    recv_ptr2[0] = 0;
    for(int i = 1; i <= sP; ++i)
    {
        recv_ptr2[i] += recv_ptr2[i - 1];
    }
    const int nnz_recv2 = recv_ptr2[sP];

    int64_t* recv_col2 = NULL;
    ValueType* recv_val2 = NULL;
    allocate_host(nnz_recv2, &recv_col2);
    allocate_host(nnz_recv2, &recv_val2);
    ppm.InverseCommunicateCSRAsync_(ext_row, ext_global_col, ext_val, recv_ptr2, recv_col2,
                                    recv_val2);

    LocalMatrix<ValueType> RAP_interior;
    LocalMatrix<ValueType> RAP_ghost;
    RAP_interior.CloneBackend(*this);
    RAP_ghost.CloneBackend(*this);
    // Can overlap the exchange, since the rows being sent were moved into arrays of their own and
    // RAP now contains just the local rows.
    check(RAP.matrix_->SplitInteriorGhost(RAP_interior.matrix_, RAP_ghost.matrix_));

    ppm.InverseCommunicateCSRSync_();
    free_host(&ext_row);
    free_host(&ext_local_col);
    free_host(&ext_val);
    free_host(&ext_global_col);

    // Contributions of other ranks to this rank's coarse rows are added.
    LocalVector<int> recv_row_ptr;
    LocalVector<int64_t> recv_global_col;
    LocalVector<ValueType> recv_values;
    recv_row_ptr.SetDataPtr(&recv_ptr2, "", sP + 1);
    recv_global_col.SetDataPtr(&recv_col2, "", nnz_recv2);
    recv_values.SetDataPtr(&recv_val2, "", nnz_recv2);
    to_side(&recv_row_ptr);
    to_side(&recv_global_col);
    to_side(&recv_values);

    LocalMatrix<ValueType> RAP_ext_interior;
    LocalMatrix<ValueType> RAP_ext_ghost;
    LocalVector<int64_t> ext_ghost_col;
    RAP_ext_interior.CloneBackend(*this);
    RAP_ext_ghost.CloneBackend(*this);
    ext_ghost_col.CloneBackend(*this);
    // Received row k is a contribution to the coarse row in entry k of P's halo. Its columns from
    // col_begin up to col_end go to the interior part with local numbers; the rest go to the ghost
    // part, with their global indices in ext_ghost_col.
    check(RAP_ext_interior.matrix_->CopyFromGlobalReceive(
        nP, col_begin, col_end, *P.halo_.vector_, *recv_row_ptr.vector_, *recv_global_col.vector_,
        *recv_values.vector_, RAP_ext_ghost.matrix_, ext_ghost_col.vector_));

    LocalVector<int64_t> merged_col;
    merged_col.CloneBackend(*this);
    // The two ghost parts number their columns differently, so they are matched by global index,
    // through l2g on one side and ext_ghost_col on the other. merged_col receives the global
    // column of each entry of the sum. The interior parts share the local numbering and need no
    // maps.
    RAP_ghost.CompressAdd(l2g, ext_ghost_col, RAP_ext_ghost, &merged_col);
    RAP_interior.CompressAdd(no_map, no_map, RAP_ext_interior, NULL);

    // The result's own layout, from the ascending list of its ghost columns.
    this->CreateParallelManager_();
    ParallelManager* own = this->pm_self_;
    own->SetMPICommunicator(ppm.comm_);

    LocalVector<int64_t> sorted;
    sorted.CloneBackend(*this);
    sorted.Allocate("sorted global ghost columns", merged_col.GetSize());
    // merged_col stays in entry order for the renumbering below; the layout is generated from the
    // sorted copy.
    merged_col.Sort(&sorted, NULL);
    int64_t* sorted_col = lend_host(&sorted);

    const int64_t local_coarse = RAP_interior.GetM();
    // Every rank has to reach this sum, also one without coarse rows. The coarse operator is
    // square, so the total serves as both its row and its column count.
    const int64_t global_coarse = ppm.SumOverRanks_(local_coarse);
    own->SetGlobalNrow(global_coarse);
    own->SetGlobalNcol(global_coarse);
    own->SetLocalNrow(local_coarse);
    own->SetLocalNcol(RAP_interior.GetN());

    own->GenerateFromGhostColumnsWithParent_(RAP_ghost.GetNnz(), sorted_col, ppm, false);
    own->CommunicateGlobalOffsetAsync_();
    free_host(&sorted_col);
    own->CommunicateGlobalOffsetSync_();
    own->BoundaryTransformGlobalToLocal_();
    own->CommunicateGhostToGlobalMapAsync_();

    // Works on the matrix entries alone and can therefore overlap the exchange of the ghost map.
    check(RAP_ghost.matrix_->RenumberGlobalToLocal(*merged_col.vector_));
    own->CommunicateGhostToGlobalMapSync_();

    // Attached before the arrays are handed over, because SetDataPtrCSR is given entry counts but
    // no row or column counts.
    this->SetParallelManager(*own);

    int* int_row = NULL;
    int* int_col = NULL;
    ValueType* int_val = NULL;
    int* gst_row = NULL;
    int* gst_col = NULL;
    ValueType* gst_val = NULL;
    // Read before the arrays are taken, since the blocks are empty afterwards.
    const int64_t int_nnz = RAP_interior.GetNnz();
    const int64_t gst_nnz = RAP_ghost.GetNnz();
    RAP_interior.LeaveDataPtrCSR(&int_row, &int_col, &int_val);
    RAP_ghost.LeaveDataPtrCSR(&gst_row, &gst_col, &gst_val);
    this->SetDataPtrCSR(&int_row, &int_col, &int_val, &gst_row, &gst_col, &gst_val, "RAP", int_nnz,
                        gst_nnz);

    if(format != CSR || R.GetFormat() != CSR || A.GetFormat() != CSR || P.GetFormat() != CSR)
    {
        LOG_WARNING("GlobalMatrix::TripleMatrixProduct() is performed in CSR format");
        // Only the interior block returns to the earlier format.
        this->matrix_interior_.ConvertTo(format, blockdim);
    }
}

// Builds the layout that prolong owns and renumbers its ghost columns to match. ghost_col has one
// global index for each ghost entry, in entry order and possibly with duplicates. The contents of
// f2c_map are used up.
template <typename ValueType>
void GlobalMatrix<ValueType>::ProlongationLayout_(const char* name, LocalVector<int>* f2c_map,
                                                  const LocalVector<int64_t>& ghost_col,
                                                  GlobalMatrix<ValueType>* prolong) const
{
    const ParallelManager& pm = *this->pm_;

    const int64_t local_ncol = prolong->matrix_interior_.GetN();
    const int64_t global_ncol = pm.SumOverRanks_(local_ncol);

    prolong->CreateParallelManager_();
    ParallelManager* own = prolong->pm_self_;
    own->SetMPICommunicator(pm.comm_);

    LocalVector<int64_t> sorted;
    sorted.CloneBackend(*this);
    sorted.Allocate("sorted global ghost columns", ghost_col.GetSize());
    // Sorted into a copy, since the renumbering below reads ghost_col entry by entry alongside the
    // ghost block.
    ghost_col.Sort(&sorted, NULL);
    int64_t* pghost_col = lend_host(&sorted);

    // The rows are distributed like those of the fine matrix; the columns are the coarse points,
    // counted over all ranks above.
    own->SetGlobalNrow(pm.global_nrow_);
    own->SetGlobalNcol(global_ncol);
    own->SetLocalNrow(pm.local_nrow_);
    own->SetLocalNcol(local_ncol);

    own->GenerateFromGhostColumnsWithParent_(prolong->matrix_ghost_.GetNnz(), pghost_col, pm,
                                             false);

    // The boundary lists the fine indices of local coarse points; the coarse
    // layout sends their coarse columns.
    own->CommunicateGlobalOffsetAsync_();
    // Takes the array out of the caller's vector; it is released here after the translation.
    int* f2c = lend_host(f2c_map);
    free_host(&pghost_col);
    own->CommunicateGlobalOffsetSync_();
    // Example: on a rank that starts at 100, the global fine index 105 is local point 5, and with
    // f2c[5] = 2 the boundary entry becomes 2. This relies on the offsets, so it follows their
    // sync.
    own->BoundaryTransformGlobalFineToLocalCoarse_(f2c);
    free_host(&f2c);

    own->CommunicateGhostToGlobalMapAsync_();
    // Read before the block may be cleared below, which would lose the row count.
    const int64_t nrow = prolong->matrix_ghost_.GetM();
    bool renumbered = true;
    if(prolong->matrix_ghost_.GetNnz() > 0)
    {
        renumbered = prolong->matrix_ghost_.matrix_->RenumberGlobalToLocal(*ghost_col.vector_);
    }
    else
    {
        // Without entries there are no ghost columns either: the block gets
        // the layout's receive count, nothing.
        prolong->matrix_ghost_.Clear();
        prolong->matrix_ghost_.AllocateCSR("", 0, nrow, 0);
    }
    own->CommunicateGhostToGlobalMapSync_();
    // Tested only after the sync, so that a failed renumbering does not end the operation in the
    // middle of an exchange.
    if(!renumbered)
    {
        this->Failed_(name);
    }

    prolong->SetParallelManager(*own);
    prolong->object_name_ = "Prolongation Operator of " + this->object_name_;

    // Both maps built here, where every rank is, not at a later first use.
    pm.GetGhostToGlobalMap();
    own->GetGhostToGlobalMap();

    if(this->matrix_interior_.GetFormat() != CSR)
    {
        LOG_WARNING("GlobalMatrix::" << name << "() is performed in CSR format");
    }
}

// Each rank pairs its own rows without any exchange here. Ghost columns influence the pairing, but
// the aggregates contain local rows only.
template <typename ValueType>
void GlobalMatrix<ValueType>::InitialPairwiseAggregation(ValueType beta, int& nc,
                                                         LocalVector<int>* G, int& Gsize, int** rG,
                                                         int& rGsize, int ordering) const
{
    log_debug(this, "GlobalMatrix::InitialPairwiseAggregation()", beta, nc, G, Gsize, rG, rGsize,
              ordering);

    if(this->SingleProcess_())
    {
        this->matrix_interior_.InitialPairwiseAggregation(beta, nc, G, Gsize, rG, rGsize,
                                                          ordering);
        return;
    }

    // The ghost couplings enter the pairing through a CSR copy of the ghost block.
    LocalMatrix<ValueType> tmp;
    // A temporary copy is converted because this method is const and the ghost block has to keep
    // its format.
    tmp.CloneFrom(this->matrix_ghost_);
    tmp.ConvertToCSR();
    this->matrix_interior_.InitialPairwiseAggregation(tmp, beta, nc, G, Gsize, rG, rGsize,
                                                      ordering);
}

// Takes nc, G, Gsize, rG and rGsize by reference, like InitialPairwiseAggregation, so the caller
// can pass the same variables on from pass to pass.
template <typename ValueType>
void GlobalMatrix<ValueType>::FurtherPairwiseAggregation(ValueType beta, int& nc,
                                                         LocalVector<int>* G, int& Gsize, int** rG,
                                                         int& rGsize, int ordering) const
{
    log_debug(this, "GlobalMatrix::FurtherPairwiseAggregation()", beta, nc, G, Gsize, rG, rGsize,
              ordering);

    if(this->SingleProcess_())
    {
        this->matrix_interior_.FurtherPairwiseAggregation(beta, nc, G, Gsize, rG, rGsize,
                                                          ordering);
        return;
    }

    LocalMatrix<ValueType> tmp;
    // The ghost block is copied and converted anew in every call, as nothing is kept between
    // passes.
    tmp.CloneFrom(this->matrix_ghost_);
    tmp.ConvertToCSR();
    this->matrix_interior_.FurtherPairwiseAggregation(tmp, beta, nc, G, Gsize, rG, rGsize,
                                                      ordering);
}

template <typename ValueType>
void GlobalMatrix<ValueType>::CoarsenOperator(GlobalMatrix<ValueType>* Ac, int nrow, int ncol,
                                              const LocalVector<int>& G, int Gsize, const int* rG,
                                              int rGsize) const
{
    log_debug(this, "GlobalMatrix::CoarsenOperator()", Ac, nrow, ncol, (const void*)&G, Gsize, rG,
              rGsize);

    velquin_assert(Ac != NULL);
    velquin_assert(rG != NULL);

    // Aggregates hold local rows only, so the interior alone would miss the
    // couplings between processes: refused rather than wrong.
    if(!this->SingleProcess_())
    {
        this->RefusedOnSeveralProcesses_("CoarsenOperator");
    }

    this->matrix_interior_.CoarsenOperator(&Ac->matrix_interior_, nrow, ncol, G, Gsize, rG,
                                           rGsize);
    // Follows the coarsening, because the layout of Ac takes its sizes from the finished interior
    // block.
    Ac->SetSingleLayout_(this->pm_);
}

// Works on the interior blocks alone and detaches both matrices from their layouts. Anything that
// reads the layout afterwards needs one to be set first.
template <typename ValueType>
void GlobalMatrix<ValueType>::CreateFromMap(const LocalVector<int>& map, int64_t n, int64_t m,
                                            GlobalMatrix<ValueType>* pro)
{
    log_debug(this, "GlobalMatrix::CreateFromMap()", (const void*)&map, n, m, pro);

    velquin_assert(pro != NULL);

    this->pm_ = NULL;
    pro->pm_ = NULL;
    this->matrix_interior_.CreateFromMap(map, n, m, &pro->matrix_interior_);
}

// ProlongationLayout_ is private but listed, because the aggregation code in another source calls
// it and its definition is visible only here.
#define VELQUIN_INSTANTIATE_GLOBAL_MATRIX_AMG(T)                                                   \
    template void GlobalMatrix<T>::Transpose(GlobalMatrix<T>*) const;                              \
    template void GlobalMatrix<T>::TripleMatrixProduct(                                            \
        const GlobalMatrix<T>&, const GlobalMatrix<T>&, const GlobalMatrix<T>&);              \
    template void GlobalMatrix<T>::InitialPairwiseAggregation(T, int&, LocalVector<int>*, int&,   \
                                                              int**, int&, int) const;             \
    template void GlobalMatrix<T>::FurtherPairwiseAggregation(T, int&, LocalVector<int>*, int&,   \
                                                              int**, int&, int) const;             \
    template void GlobalMatrix<T>::CoarsenOperator(GlobalMatrix<T>*, int, int,                     \
                                                   const LocalVector<int>&, int, const int*, int)  \
        const;                                                                                     \
    template void GlobalMatrix<T>::ProlongationLayout_(const char*, LocalVector<int>*,           \
                                                       const LocalVector<int64_t>&,              \
                                                       GlobalMatrix<T>*) const;                   \
    template void GlobalMatrix<T>::CreateFromMap(const LocalVector<int>&, int64_t, int64_t,        \
                                                 GlobalMatrix<T>*);
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE_GLOBAL_MATRIX_AMG)
#undef VELQUIN_INSTANTIATE_GLOBAL_MATRIX_AMG
} // namespace velquin
