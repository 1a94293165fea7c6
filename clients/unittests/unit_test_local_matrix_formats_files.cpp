// The per-format suite of the front-end matrix: Matrix Market, binary CSR and
// lattixio round trips.
#include "unit_test_files.hpp"
#include "unit_test_local_matrix_formats.hpp"

#include "base/local_matrix.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velquin_unit
{
namespace local_matrix_data
{
namespace
{
TEST_P(local_matrix_formats, writes_and_reads_matrix_market_and_csr_files)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);

        const std::string mtx = temp_file("mtx");
        this->make(ref)->WriteFileMTX(mtx);
        auto B = this->template empty<T>();
        B->ReadFileMTX(mtx);
        this->expect_kept(*B, ref, 0);
        std::remove(mtx.c_str());

        const std::string csr = temp_file("csr");
        this->make(ref)->WriteFileCSR(csr);
        auto C = this->make(spd<T>(4));
        C->ReadFileCSR(csr);
        this->expect_kept(*C, ref, 0);
        std::remove(csr.c_str());
    });
}

TEST_P(local_matrix_formats, writes_and_reads_lattixio_files)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        const std::string file = temp_file("lxio");

        std::string log = logged([&] { this->make(ref)->WriteFileLXIO(file); });
        EXPECT_NE(log.find("WriteFileLXIO: filename=" + file + "; done"), std::string::npos) << log;

        auto B = make_local_matrix<T>(this->backend(), spd<T>(4), csr_format);
        log = logged([&] { B->ReadFileLXIO(file, false); });
        EXPECT_EQ(backend_of(*B), backend_name(this->backend()));
        expect_entries(csr_of(*B), ref, 0);

        auto C = make_local_matrix<T>(this->backend(), spd<T>(4), csr_format);
        C->ReadFileLXIO(file, true);
        expect_matrix(*C, ref, csr_format, this->backend(), 0);

        if(this->is(velquin::BCSR))
        {
            const Format other{velquin::BCSR, this->format().blockdim == 2 ? 3 : 2};
            auto D = make_local_matrix<T>(this->backend(), spd<T>(6), other);
            D->ReadFileLXIO(file, true);
            expect_matrix(*D, ref, other, this->backend(), 0);
        }
        std::remove(file.c_str());

        if((this->backend() == Backend::Accelerator) && !this->is(velquin::CSR) && !run_known_bugs())
        {
            GTEST_SKIP() << "known bug: WriteFileLXIO of an accelerator matrix rewrites the file in CSR";
        }
        EXPECT_EQ(log.find("conversion from CSR to") != std::string::npos, !this->is(velquin::CSR))
            << log;
        this->expect_kept(*B, ref, 0);
    });
}
// Input that can be read only once (a named pipe, as from <(zcat A.lxio.gz))
// reads as the file on disk does, in every format and on either side. The
// lattixio reader goes through a temporary copy, gone when the read returns.
TEST_P(local_matrix_formats, reads_files_through_a_pipe)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const Csr<T> ref = banded<T>(12);
        const std::string file = temp_file("file");
        const std::string pipe = temp_file("pipe");

        make_local_matrix<T>(Backend::Host, ref, this->format())->WriteFileLXIO(file);
        {
            temp_dir_scope scratch(temp_file("tmp"));
            fifo_file fifo(pipe, read_bytes(file));
            ASSERT_TRUE(fifo.made()) << pipe;
            auto B = make_local_matrix<T>(this->backend(), spd<T>(4), this->format());
            B->ReadFileLXIO(pipe, true);
            this->expect_kept(*B, ref, 0);
            EXPECT_TRUE(scratch.touched()) << "no temporary copy was made";
            EXPECT_TRUE(scratch.empty()) << "the temporary copy outlives the read";
        }

        this->make(ref)->WriteFileMTX(file);
        {
            fifo_file fifo(pipe, read_bytes(file));
            ASSERT_TRUE(fifo.made()) << pipe;
            auto B = this->template empty<T>();
            B->ReadFileMTX(pipe);
            this->expect_kept(*B, ref, 0);
        }

        this->make(ref)->WriteFileCSR(file);
        {
            fifo_file fifo(pipe, read_bytes(file));
            ASSERT_TRUE(fifo.made()) << pipe;
            auto B = this->make(spd<T>(4));
            B->ReadFileCSR(pipe);
            this->expect_kept(*B, ref, 0);
        }
        std::remove(file.c_str());
    });
}

// A matrix without entries, square or without rows or without columns, reads
// back as the same empty matrix, in its format and on its side.
TEST_P(local_matrix_formats, matrices_without_entries_round_trip_through_lattixio_files)
{
    for_each_type<float_and_double>([&](auto tag) {
        using T = typename decltype(tag)::type;
        const std::string file = temp_file("lxio");
        for(const std::pair<int, int>& size : {std::pair<int, int>{6, 6}, {0, 6}, {6, 0}})
        {
            SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
            const Csr<T> ref = without_entries<T>(size.first, size.second);
            this->make(ref)->WriteFileLXIO(file);
            auto B = this->make(spd<T>(4));
            B->ReadFileLXIO(file, true);
            EXPECT_EQ(B->GetM(), size.first);
            EXPECT_EQ(B->GetN(), size.second);
            this->expect_kept(*B, ref, 0);
        }
        std::remove(file.c_str());
    });
}

// An empty block device (an unattached loop device) when the machine has one:
// opening it reads nothing, so a reader that did copy it would copy nothing.
std::string empty_block_device()
{
    std::error_code ec;
    for(const auto& entry : std::filesystem::directory_iterator("/dev", ec))
    {
        if(!entry.is_block_file(ec))
        {
            continue;
        }
        std::ifstream sectors("/sys/class/block/" + entry.path().filename().string() + "/size");
        std::string count;
        if(sectors >> count && count == "0")
        {
            return entry.path().string();
        }
    }
    return "";
}

// Input that gives its bytes only once (a FIFO, a character device) is copied
// to a temporary file, so that its format and then its matrix can be read;
// anything else is read where it is (a block device copied would be the whole
// disk). No copy outlives the read, nor the refusal that ends the program.
// Such input that cannot be copied (here: no file can be made in TMPDIR) is
// refused: opened a second time it would give nothing, and the read would
// wait for a writer forever.
TEST(local_matrix_files, lattixio_input_is_copied_only_when_it_can_be_read_once)
{
    const Csr<double> ref = banded<double>(12);
    const std::string file = temp_file("lxio");
    const std::string pipe = temp_file("pipe");
    const std::string dir = temp_file("dir");
    const std::string scratch_dir = temp_file("tmp");
    make_local_matrix<double>(Backend::Host, ref, csr_format)->WriteFileLXIO(file);
    const Bytes good = read_bytes(file);
    const Bytes cut(good.begin(), good.end() - 8);
    std::filesystem::create_directories(dir);

    {
        temp_dir_scope scratch(scratch_dir);
        fifo_file fifo(pipe, good);
        ASSERT_TRUE(fifo.made()) << pipe;
        velquin::LocalMatrix<double> A;
        A.ReadFileLXIO(pipe);
        expect_entries(csr_of(A), ref, 0);
        EXPECT_TRUE(scratch.touched());
        EXPECT_TRUE(scratch.empty());
    }

    const std::string unwritable = unwritable_directory();
    std::string probe = unwritable + "/probe_XXXXXX";
    ASSERT_LT(::mkstemp(probe.data()), 0) << "a file can be made in " << unwritable;

    const std::string failed = "Execution of LocalMatrix::ReadFileLXIO\\(\\) failed";
    const std::string no_copy = failed + ": cannot make a temporary copy of " + pipe;
    struct refused
    {
        const char* what;
        std::string name;
        bool copied;
        std::string message;
        Bytes fifo_bytes;
        std::function<void()> setting; // made before the read, in the dying process
    };
    std::vector<refused> cases = {
        {"a FIFO holding a cut file", pipe, true, failed, cut, nullptr},
        {"a character device", "/dev/null", true, failed, {}, nullptr},
        {"a directory", dir, false, failed, {}, nullptr},
        {"a FIFO, with TMPDIR where no file can be made", pipe, false, no_copy, good,
         [&] { ::setenv("TMPDIR", unwritable.c_str(), 1); }},
    };
    // Machines without an empty block device check the rest.
    const std::string block = empty_block_device();
    if(!block.empty())
    {
        cases.push_back({"a block device", block, false, failed, {}, nullptr});
    }
    for(const refused& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + ": " + c.name);
        temp_dir_scope scratch(scratch_dir);
        EXPECT_EXIT(fatal_error_death(
                        [&]
                        {
                            std::unique_ptr<fifo_file> fifo;
                            if(c.name == pipe)
                            {
                                fifo = std::make_unique<fifo_file>(pipe, c.fifo_bytes);
                            }
                            if(c.setting)
                            {
                                c.setting();
                            }
                            velquin::LocalMatrix<double> A;
                            A.ReadFileLXIO(c.name);
                        }),
                    testing::ExitedWithCode(1), c.message);
        EXPECT_EQ(scratch.touched(), c.copied);
        EXPECT_TRUE(scratch.empty());
    }
    std::filesystem::remove_all(dir);
    std::remove(file.c_str());
}
} // namespace
} // namespace local_matrix_data
} // namespace velquin_unit
