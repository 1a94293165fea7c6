// The per-format suites of the front-end matrix: data pointers, clones and
// copies, the validity check, conversions and moves.
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
using velquin::LocalMatrix;

// The number after the format is the block dimension; only BCSR uses one other than 1. Matrices of
// size 12 divide evenly into blocks of 2.
const auto all_formats = testing::Values(Format{velquin::CSR, 1}, Format{velquin::MCSR, 1},
                                         Format{velquin::BCSR, 2}, Format{velquin::COO, 1},
                                         Format{velquin::ELL, 1}, Format{velquin::DIA, 1},
                                         Format{velquin::HYB, 1}, Format{velquin::DENSE, 1});

// Two backends times eight formats give 16 cases per TEST_P. Google Test binds an instantiation to
// the fixture, so the multigrid tests written on local_matrix_formats in their own source run from
// this list too. SetUp applies REQUIRE_BACKEND to the accelerator cases.
INSTANTIATE_TEST_SUITE_P(formats, local_matrix_formats,
                         testing::Combine(testing::Values(Backend::Host, Backend::Accelerator),
                                          all_formats),
                         backend_format_name);

// The derived fixture needs its own list. HYB is left out because the switches below have no case
// for it: nothing would be handed over and the final checks would fail.
INSTANTIATE_TEST_SUITE_P(
    formats, local_matrix_data_ptr,
    testing::Combine(testing::Values(Backend::Host, Backend::Accelerator),
                     testing::Values(Format{velquin::CSR, 1}, Format{velquin::MCSR, 1},
                                     Format{velquin::BCSR, 2}, Format{velquin::COO, 1},
                                     Format{velquin::ELL, 1}, Format{velquin::DIA, 1},
                                     Format{velquin::DENSE, 1})),
    backend_format_name);

// Takes the raw arrays out of A and gives the same pointers to B, with no copy in between. A must
// end up empty, the caller's pointers null, and B equal to the reference.
TEST_P(local_matrix_data_ptr, leave_and_set_data_ptr_hand_over_the_arrays)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        auto A = this->make(ref);
        // The sizes are read before the arrays leave, because A reports zero afterwards. GetM
        // counts rows here, whereas in Csr the rows are n and the columns m.
        const int64_t m = A->GetM();
        const int64_t n = A->GetN();
        const int64_t nnz = A->GetNnz();

        // B sits on the same backend as A, since the pointers it receives refer to that backend's
        // memory.
        auto B = empty_local_matrix<T>(this->backend());
        int* row = nullptr;
        int* col = nullptr;
        T* val = nullptr;

        switch(this->format().id)
        {
        case velquin::CSR:
        {
            // CSR row offsets have their own int32_t pointer, so row stays null in this case and
            // row_offset gets its own null check below.
            int32_t* row_offset = nullptr;
            A->LeaveDataPtrCSR(&row_offset, &col, &val);
            // The test reads through the pointers only on the host. Accelerator arrays are checked
            // through B at the end.
            if(this->backend() == Backend::Host)
            {
                EXPECT_EQ(std::vector<int32_t>(row_offset, row_offset + m + 1), ref.row_offset);
                EXPECT_EQ(std::vector<int32_t>(col, col + nnz), ref.col);
                EXPECT_EQ(std::vector<T>(val, val + nnz), ref.val);
            }
            B->SetDataPtrCSR(&row_offset, &col, &val, "B", nnz, m, n);
            EXPECT_EQ(row_offset, nullptr);
            break;
        }
        case velquin::MCSR:
            A->LeaveDataPtrMCSR(&row, &col, &val);
            B->SetDataPtrMCSR(&row, &col, &val, "B", nnz, m, n);
            break;
        case velquin::BCSR:
        {
            // Starts at a wrong value, 3 for blocks of 2, so the check after the call proves that
            // LeaveDataPtrBCSR writes the real dimension back.
            int blockdim = this->format().blockdim + 1;
            A->LeaveDataPtrBCSR(&row, &col, &val, blockdim);
            EXPECT_EQ(blockdim, this->format().blockdim);
            // BCSR sizes are passed in blocks, not scalars: the stored values are divided by 2 *
            // 2, and the rows are rounded up, (12 + 2 - 1) / 2 = 6.
            B->SetDataPtrBCSR(&row, &col, &val, "B", nnz / (blockdim * blockdim),
                              (m + blockdim - 1) / blockdim, (n + blockdim - 1) / blockdim,
                              blockdim);
            break;
        }
        case velquin::COO:
            A->LeaveDataPtrCOO(&row, &col, &val);
            B->SetDataPtrCOO(&row, &col, &val, "B", nnz, m, n);
            break;
        case velquin::DIA:
        {
            // num_diag is an output. The reference of size 12 occupies four distinct diagonals,
            // and row carries the one index array this format has.
            int num_diag = 0;
            A->LeaveDataPtrDIA(&row, &val, num_diag);
            EXPECT_EQ(num_diag, 4);
            B->SetDataPtrDIA(&row, &val, "B", nnz, m, n, num_diag);
            break;
        }
        case velquin::ELL:
        {
            // max_row is the common row width, four entries for this reference. ELL has no row
            // array, so row stays null.
            int max_row = 0;
            A->LeaveDataPtrELL(&col, &val, max_row);
            EXPECT_EQ(max_row, 4);
            B->SetDataPtrELL(&col, &val, "B", nnz, m, n, max_row);
            break;
        }
        case velquin::DENSE:
            A->LeaveDataPtrDENSE(&val);
            B->SetDataPtrDENSE(&val, "B", m, n);
            break;
        default: break;
        }

        // Setting the data pointers must null the caller's copies, which leaves B as the single
        // owner. Pointers a format doesn't use have been null from the start.
        EXPECT_EQ(row, nullptr);
        EXPECT_EQ(col, nullptr);
        EXPECT_EQ(val, nullptr);
        EXPECT_EQ(A->GetM(), 0);
        EXPECT_EQ(A->GetNnz(), 0);
        // With tolerance zero the comparison drops explicit zeros on both sides, so padding stored
        // by DIA, ELL, BCSR or DENSE doesn't count as a difference.
        this->expect_kept(*B, ref, 0.0);
    });
}

// Unlike the test above, A is not yet in the requested format, so each LeaveDataPtr call has to
// convert before it releases the arrays.
TEST_P(local_matrix_data_ptr, leave_data_ptr_converts_to_the_requested_format)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        auto A = make_local_matrix(this->backend(), ref, csr_format);
        auto B = empty_local_matrix<T>(this->backend());
        int* row = nullptr;
        int* col = nullptr;
        T* val = nullptr;
        // The entry count of the reference fits CSR, MCSR and COO, which store no padding. The
        // padded formats work out their own count in their case.
        const int64_t e = ref.nnz();

        switch(this->format().id)
        {
        case velquin::CSR:
        {
            // A starts as CSR, so it is moved to COO first; otherwise this case would have nothing
            // to convert.
            A->ConvertToCOO();
            int32_t* row_offset = nullptr;
            A->LeaveDataPtrCSR(&row_offset, &col, &val);
            B->SetDataPtrCSR(&row_offset, &col, &val, "B", e, ref.n, ref.m);
            break;
        }
        case velquin::MCSR:
            A->LeaveDataPtrMCSR(&row, &col, &val);
            B->SetDataPtrMCSR(&row, &col, &val, "B", e, ref.n, ref.m);
            break;
        case velquin::BCSR:
        {
            // Here the dimension is an input as well: a CSR matrix has no blocks, so the caller
            // asks for 2 and expects it unchanged.
            int blockdim = this->format().blockdim;
            A->LeaveDataPtrBCSR(&row, &col, &val, blockdim);
            EXPECT_EQ(blockdim, this->format().blockdim);
            // The call doesn't return the number of blocks. A host matrix built from the same
            // reference in the same format supplies it, as stored values divided by 4.
            auto blocks = make_local_matrix(Backend::Host, ref, this->format());
            B->SetDataPtrBCSR(&row, &col, &val, "B", blocks->GetNnz() / (blockdim * blockdim),
                              ref.n / blockdim, ref.m / blockdim, blockdim);
            break;
        }
        case velquin::COO:
            A->LeaveDataPtrCOO(&row, &col, &val);
            B->SetDataPtrCOO(&row, &col, &val, "B", e, ref.n, ref.m);
            break;
        case velquin::DIA:
        {
            int num_diag = 0;
            A->LeaveDataPtrDIA(&row, &val, num_diag);
            // DIA stores a full column of values per diagonal, padding included: 4 diagonals times
            // 12 rows make 48.
            B->SetDataPtrDIA(&row, &val, "B", int64_t(num_diag) * ref.n, ref.n, ref.m, num_diag);
            break;
        }
        case velquin::ELL:
        {
            int max_row = 0;
            A->LeaveDataPtrELL(&col, &val, max_row);
            // ELL stores every row at full width, so the count is max_row times the rows, 4 * 12 =
            // 48.
            B->SetDataPtrELL(&col, &val, "B", int64_t(max_row) * ref.n, ref.n, ref.m, max_row);
            break;
        }
        case velquin::DENSE:
            A->LeaveDataPtrDENSE(&val);
            B->SetDataPtrDENSE(&val, "B", ref.n, ref.m);
            break;
        default: break;
        }

        EXPECT_EQ(A->GetNnz(), 0);
        this->expect_kept(*B, ref, 0.0);
    });
}

TEST_P(local_matrix_formats, clone_and_copy_between_backends)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        auto A = this->make(ref);
        // Picks the opposite side where possible: host to accelerator, accelerator to host.
        // Without an accelerator, a host case copies from host to host.
        const Backend to = (this->backend() == Backend::Host && available(Backend::Accelerator))
                               ? Backend::Accelerator
                               : Backend::Host;

        auto C = empty_local_matrix<T>(to);
        // C starts on the other side, yet expect_kept compares with the fixture's backend and
        // format, so CloneFrom must bring over both along with the values.
        C->CloneFrom(*A);
        this->expect_kept(*C, ref, 0.0);
        // Scaling the clone and then checking A shows that the two share no storage.
        C->Scale(T(2));
        this->expect_kept(*A, ref, 0.0);

        auto D = empty_local_matrix<T>(to);
        // Unlike the clone, a copy target keeps its own backend. It is put in the source's format,
        // block dimension included, while still empty.
        D->ConvertTo(this->format().id, this->format().blockdim);
        D->CopyFrom(*A);
        expect_matrix(*D, ref, this->format(), to, 0.0);

        auto E = empty_local_matrix<T>(to);
        E->ConvertTo(this->format().id, this->format().blockdim);
        E->CopyFromAsync(*A);
        // The asynchronous copy may still be running until Sync returns, so E is not read before
        // that.
        E->Sync();
        expect_matrix(*E, ref, this->format(), to, 0.0);
    });
}

TEST_P(local_matrix_formats, check_accepts_valid_matrices)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        EXPECT_TRUE(this->make(banded<T>(12))->Check());
        EXPECT_TRUE(this->make(spd<T>())->Check());
        // An empty matrix in the tested format also counts as valid.
        EXPECT_TRUE(this->template empty<T>()->Check());

        if(this->is(velquin::CSR) && this->backend() == Backend::Host)
        {
            // Size 4 allows columns 0 to 3, so column 7 is out of range. The arrays are loaded
            // directly into an allocated matrix, and Check has to report the bad index.
            Csr<T> bad = banded<T>(4);
            bad.col[1] = 7;
            auto A = empty_local_matrix<T>(this->backend());
            A->AllocateCSR("A", bad.nnz(), bad.n, bad.m);
            A->CopyFromCSR(bad.row_offset.data(), bad.col.data(), bad.val.data());
            EXPECT_FALSE(A->Check());
        }
    });
}

TEST_P(local_matrix_formats, converts_between_formats_on_its_backend)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        auto A = make_local_matrix(this->backend(), ref, csr_format);

        const std::string log
            = logged([&] { A->ConvertTo(this->format().id, this->format().blockdim); });
        this->expect_kept(*A, ref, 0.0);
        // The warning may appear only on the accelerator, and only if the format has no native
        // ConvertFromCSR there. Both sides of the comparison mean "no warning expected or found".
        EXPECT_EQ(log.find("ConvertTo() is performed on the host") == std::string::npos,
                  this->backend() == Backend::Host || this->native("ConvertFromCSR"))
            << log;

        // Going through DENSE tests a source other than CSR, in both directions for the tested
        // format.
        A->ConvertToDENSE();
        expect_matrix(*A, ref, Format{velquin::DENSE, 1}, this->backend(), 0.0);
        A->ConvertTo(this->format().id, this->format().blockdim);
        this->expect_kept(*A, ref, 0.0);
        A->ConvertToCSR();
        expect_matrix(*A, ref, csr_format, this->backend(), 0.0);

        auto B = this->make(ref);
        // Each conversion starts from the result of the previous one, so a loss anywhere in the
        // chain shows in the final comparison. Blocks of 3 also divide 12 and differ from the
        // fixture's 2.
        B->ConvertToCOO();
        B->ConvertToMCSR();
        B->ConvertToELL();
        B->ConvertToDIA();
        B->ConvertToHYB();
        B->ConvertToBCSR(3);
        expect_matrix(*B, ref, Format{velquin::BCSR, 3}, this->backend(), 0.0);

        // Block dimensions 1 and 0 leave a matrix that is already BCSR as it is: the blocks must
        // still be 3 wide afterwards.
        B->ConvertTo(velquin::BCSR, 1);
        B->ConvertTo(velquin::BCSR, 0);
        B->ConvertToBCSR(1);
        expect_matrix(*B, ref, Format{velquin::BCSR, 3}, this->backend(), 0.0);

        // For the BCSR case this changes the blocks from 3 back to 2.
        B->ConvertTo(this->format().id, this->format().blockdim);
        this->expect_kept(*B, ref, 0.0);
    });
}

TEST_P(local_matrix_formats, moves_keep_the_format_and_the_values)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        auto A = this->make(ref);

        A->MoveToHost();
        expect_matrix(*A, ref, this->format(), Backend::Host, 0.0);
        // Repeating a move to the side where the matrix already is must change nothing.
        A->MoveToHost();
        expect_matrix(*A, ref, this->format(), Backend::Host, 0.0);

        if(available(Backend::Accelerator))
        {
            A->MoveToAccelerator();
            expect_matrix(*A, ref, this->format(), Backend::Accelerator, 0.0);
            A->MoveToAccelerator();
            expect_matrix(*A, ref, this->format(), Backend::Accelerator, 0.0);

            // Back to the host first, so that the asynchronous move has a real transfer to do.
            // Sync must come before the values are read.
            A->MoveToHost();
            A->MoveToAcceleratorAsync();
            A->Sync();
            expect_matrix(*A, ref, this->format(), Backend::Accelerator, 0.0);

            A->MoveToHostAsync();
            A->Sync();
            expect_matrix(*A, ref, this->format(), Backend::Host, 0.0);
        }
    });
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
