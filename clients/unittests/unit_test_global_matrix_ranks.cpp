// The distributed matrix on one to eleven ranks in this process: the product
// against the one-matrix product, the split gathered back through the layout,
// and the per-rank files.
#include "unit_test_distributed.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace velquin_unit;
using velquin::GlobalMatrix;
using velquin::ParallelManager;

// One rank exchanges nothing; "arrow" cut {0, 3, 4, 7} gives a one-row middle
// strip that both other ranks need.
std::vector<SplitCase> product_cases()
{
    // Cuts hold the first row of each rank and then the row count, so rank r owns rows cuts[r] up
    // to but not including cuts[r + 1]. The last case, {0, 1, 6, 10}, gives strips of 1, 5 and 4
    // rows.
    return {{"tridiagonal on one rank", Tridiagonal<double>(5), {0, 5}},
            {"tridiagonal on two ranks", Tridiagonal<double>(8), {0, 5, 8}},
            {"band on three ranks", band<double>(9, 2), {0, 3, 6, 9}},
            {"arrow with a middle strip", arrow<double>(7), {0, 3, 4, 7}},
            {"gaps on three uneven ranks", banded_with_gaps<double>(10), {0, 1, 6, 10}}};
}

// The entries run through -2.5, 0.5, 3.5, -0.5, 2.5, -1.5, 1.5 and repeat after seven. None is
// zero and neighbours differ, so a value dropped or taken from the next row shows. All are exact
// in binary, which lets copies be compared without a tolerance.
std::vector<double> sample(int n)
{
    std::vector<double> x;
    for(int i = 0; i < n; ++i)
    {
        x.push_back(static_cast<double>((3 * i) % 7) - 2.5);
    }
    return x;
}

// The reference product is computed once on the undivided matrix, and each rank then compares only
// its own strip of it. The scaling in between checks that the matrix can be changed and applied
// again on the same layout.
TEST(global_matrix_ranks, apply_equals_the_one_matrix_product)
{
    for(const SplitCase& c : product_cases())
    {
        for(Backend b : {Backend::Host, Backend::Accelerator})
        {
            if(!available(b))
            {
                continue;
            }
            for(Format f : {Format{velquin::CSR, 1}, Format{velquin::ELL, 1}})
            {
                SCOPED_TRACE(c.name + ", " + backend_name(b) + ", " + format_name(f));
                const std::vector<double> x = sample(c.A.n);
                const std::vector<double> ref = c.A.apply(x);
                // There is one rank fewer than there are cuts: {0, 3, 4, 7} makes three. The
                // gather lives outside the ranks' body because every rank adds its part to it.
                RowGather<double> gathered(static_cast<int>(c.cuts.size()) - 1);
                on_split_ranks(
                    c.A, c.cuts,
                    [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                    {
                        auto A = make_global_matrix(b, pm, p, f);
                        auto in = make_global_vector(b, pm, c.A.n, part_of(x, c.cuts, r));
                        // The output starts at 7.0 instead of zero, so a product that adds to the
                        // old content or skips a row does not match the reference.
                        auto out = make_global_vector(b, pm, c.A.n,
                                                      std::vector<double>(p.interior.n, 7.0));
                        if(f.id == velquin::CSR) // ELL stores padding entries
                        {
                            EXPECT_EQ(A->GetNnz(), c.A.nnz());
                        }

                        A->Apply(*in, out.get());
                        expect_near(values_of(out->GetInterior()), part_of(ref, c.cuts, r), 1e-12);

                        // The factor has to reach the ghost block as well as the interior. If one
                        // of them kept its old values, rows coupled to another rank would miss the
                        // reference scaled by -2.
                        A->Scale(-2.0);
                        A->Apply(*in, out.get());
                        std::vector<double> scaled = part_of(ref, c.cuts, r);
                        for(double& v : scaled)
                        {
                            v *= -2.0;
                        }
                        expect_near(values_of(out->GetInterior()), scaled, 1e-12);

                        // Undoes the first scaling, as -2.0 times -0.5 is 1. Both factors are
                        // powers of two, so no rounding is left and the gathered matrix can be
                        // compared with tolerance 0.
                        A->Scale(-0.5);
                        gathered.add(r, *A);
                    });
                // Must come after on_split_ranks, when all ranks have added their parts.
                expect_near(gathered.whole(), c.A, 0.0);
            }
        }
    }
}

// Each rank's local values followed by the ghost values its layout's exchange
// brings: the gather gives back the whole vector, and a ghost value that
// differs from its owner's is reported.
TEST(global_matrix_ranks, exchanged_ghost_values_gather_to_the_whole_vector)
{
    for(const SplitCase& c : product_cases())
    {
        SCOPED_TRACE(c.name);
        const std::vector<double> x = sample(c.A.n);
        const int procs = static_cast<int>(c.cuts.size()) - 1;
        LocalGhostGather<double> exchanged(procs);
        LocalGhostGather<double> damaged(procs);
        int damaged_ghosts = 0;
        on_split_ranks(c.A, c.cuts,
                       [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                       {
                           std::vector<double> v = part_of(x, c.cuts, r);
                           std::vector<double> send;
                           // The boundary list holds local row indices, and the values are packed
                           // in its order. A row that is listed twice is therefore sent twice.
                           for(int b : p.boundary)
                           {
                               send.push_back(v[static_cast<size_t>(b)]);
                           }
                           // The sample never contains -1.0, so a ghost slot the exchange leaves
                           // unfilled cannot pass for a received value.
                           std::vector<double> ghost(p.ghost_cols.size(), -1.0);
                           LoopbackGroup::communicate(pm, send.data(), ghost.data());
                           v.insert(v.end(), ghost.begin(), ghost.end());
                           // Added before the change below, so this gather sees the values exactly
                           // as the exchange delivered them.
                           exchanged.add(r, pm, v);
                           if(!ghost.empty() && damaged_ghosts == 0) // one report
                           {
                               // Ghost values were appended last, so the back of v is a ghost
                               // entry and the rank's own values stay right.
                               v.back() += 1.0;
                               ++damaged_ghosts;
                           }
                           damaged.add(r, pm, v);
                       });
        // Values are only copied on the way, never computed with, so exact equality is the right
        // test.
        EXPECT_EQ(exchanged.global(), x);
        // A single rank has no ghosts, so nothing was changed and there is no failure to expect.
        // Otherwise the macro wants exactly one failure with this text, which is why only one
        // ghost value is altered.
        if(damaged_ghosts > 0)
        {
            EXPECT_NONFATAL_FAILURE(damaged.global(), "differs from its owner's value");
        }
    }
}

// The target starts with the tridiagonal layout, in which the middle rank needs just rows 2 and 6
// from its neighbours, and then receives a matrix with a wider band. The product at the end works
// only if the layout came over together with the entries.
TEST(global_matrix_ranks, copy_takes_the_layout_of_its_source)
{
    // The copy's own layout receives less than the source's: its buffers grow.
    const Csr<double> small = Tridiagonal<double>(9);
    const Csr<double> large = band<double>(9, 2);
    const Cuts cuts = {0, 3, 6, 9};
    const auto x = sample(9);
    const auto ref = large.apply(x);
    LoopbackGroup group(3);
    group.Run(
        [&](int r)
        {
            const RankPart<double> ps = split(small, cuts, cuts, r);
            const RankPart<double> pl = split(large, cuts, cuts, r);
            ParallelManager pm_small, pm_large;
            set_layout(&pm_small, group.comm(r), cuts, cuts, ps, r);
            set_layout(&pm_large, group.comm(r), cuts, cuts, pl, r);
            auto A = make_global_matrix(Backend::Host, pm_large, pl);

            GlobalMatrix<double> B(pm_small);
            B.SetParallelManager(pm_small);
            B.ConvertToCSR();
            B.CopyFrom(*A);
            EXPECT_EQ(B.GetNnz(), large.nnz());

            // Both vectors use the source's layout, which B must have taken over by now.
            auto in = make_global_vector(Backend::Host, pm_large, 9, part_of(x, cuts, r));
            auto out = make_global_vector(Backend::Host, pm_large, 9, std::vector<double>(3, 0.0));
            B.Apply(*in, out.get());
            expect_near(values_of(out->GetInterior()), part_of(ref, cuts, r), 1e-12);
        });
}

// The statement runs in a child process, which has to end with exit code 1 and print the failed
// size condition. The parentheses are escaped because the expected text is a regular expression.
TEST(global_matrix_ranks, product_refuses_wrong_sizes)
{
    EXPECT_EXIT(
        violation(
            []
            {
                const Csr<double> T = Tridiagonal<double>(4);
                LoopbackGroup group(2);
                group.Run(
                    [&](int r)
                    {
                        const Cuts cuts = {0, 2, 4};
                        const RankPart<double> p = split(T, cuts, cuts, r);
                        ParallelManager pm, wide;
                        set_layout(&pm, group.comm(r), cuts, cuts, p, r);
                        // Same rows as pm, but five columns cut at {0, 3, 5}. The empty part means
                        // that this layout exchanges nothing.
                        set_layout(&wide, group.comm(r), cuts, {0, 3, 5}, RankPart<double>{}, r);
                        auto A = make_global_matrix(Backend::Host, pm, p);
                        // Rank 0 holds three entries and rank 1 two, hence 3 - r. The global size
                        // of 5 against the matrix's 4 columns is what the product must refuse.
                        auto in = make_global_vector(Backend::Host, wide, 5,
                                                     std::vector<double>(3 - r, 1.0));
                        auto out =
                            make_global_vector(Backend::Host, pm, 4, std::vector<double>(2, 1.0));
                        A->Apply(*in, out.get());
                    });
            }),
        testing::ExitedWithCode(1), "this->GetN\\(\\) == in.GetSize\\(\\)");
}

enum class PartFormat
{
    mtx,
    csr,
    lxio
};

// Each rank calls this with the same head name. The choice of format must match the one in
// read_parts, or the round trip would read one format as another.
void write_parts(const GlobalMatrix<double>& A, const std::string& head, PartFormat f)
{
    switch(f)
    {
    case PartFormat::mtx:
        A.WriteFileMTX(head);
        break;
    case PartFormat::csr:
        A.WriteFileCSR(head);
        break;
    case PartFormat::lxio:
        A.WriteFileLXIO(head);
        break;
    }
}

void read_parts(GlobalMatrix<double>* A, const std::string& head, PartFormat f)
{
    switch(f)
    {
    case PartFormat::mtx:
        A->ReadFileMTX(head);
        break;
    case PartFormat::csr:
        A->ReadFileCSR(head);
        break;
    case PartFormat::lxio:
        A->ReadFileLXIO(head, true);
        break;
    }
}

// The formats of a case share one head name, so each write has to replace the head file of the
// format before it. Lines left over from an earlier write would be found by the check for the end
// of the file.
TEST(global_matrix_ranks, files_round_trip)
{
    const std::string dir = temp_file("dir");
    std::filesystem::create_directories(dir + "/sub");
    struct Case
    {
        std::string head;
        Csr<double> A;
        Cuts cuts;
    };
    // The head in a subdirectory shows that part names are resolved from the head file's place and
    // not from the working directory. Eleven ranks, numbered 0 to 10, bring in a rank number of
    // two digits.
    const std::vector<Case> cases = {{dir + "/one", Tridiagonal<double>(5), {0, 5}},
                                     {dir + "/sub/two", band<double>(8, 2), {0, 3, 8}},
                                     {dir + "/eleven", Tridiagonal<double>(22), even_cuts(22, 11)}};
    for(const Case& c : cases)
    {
        for(PartFormat f : {PartFormat::mtx, PartFormat::csr, PartFormat::lxio})
        {
            SCOPED_TRACE(c.head + " format " + std::to_string(static_cast<int>(f)));
            const int procs = static_cast<int>(c.cuts.size()) - 1;
            on_split_ranks(
                c.A, c.cuts,
                [&](int r, const ParallelManager& pm, const RankPart<double>& p)
                {
                    auto A = make_global_matrix(Backend::Host, pm, p);
                    write_parts(*A, c.head, f);
                    LoopbackGroup::sum(pm, 0); // every part is written before anyone reads

                    // Starts with only the layout, so all the entries compared below come from the
                    // files.
                    GlobalMatrix<double> B(pm);
                    read_parts(&B, c.head, f);
                    EXPECT_EQ(B.GetGhost().GetFormat(), static_cast<unsigned>(velquin::COO));
                    EXPECT_EQ(B.GetNnz(), c.A.nnz());
                    expect_near(global_rows(B, pm), rows_of(c.A, c.cuts, r), 1e-12);
                });

            // Two lines per rank, relative to the head file.
            std::ifstream file(c.head);
            // The head file names its parts without the directory: for sub/two the first lines are
            // two.interior.rank.0 and two.ghost.rank.0.
            const std::string base = std::filesystem::path(c.head).filename().string();
            std::string line;
            for(int r = 0; r < procs; ++r)
            {
                for(const char* part : {".interior.rank.", ".ghost.rank."})
                {
                    ASSERT_TRUE(std::getline(file, line));
                    EXPECT_EQ(line, base + part + std::to_string(r));
                }
            }
            // Nothing may follow the last rank's ghost line.
            EXPECT_FALSE(std::getline(file, line));
        }
    }
    std::filesystem::remove_all(dir);
}

// Each case writes a head file, or none, and reads it on a single rank, which needs two names:
// interior first, then ghost. The read must end the process with code 1 and the message of that
// case.
TEST(global_matrix_ranks, damaged_head_files)
{
    const std::string dir = temp_file("dir");
    std::filesystem::create_directories(dir);
    struct Case
    {
        const char* why;
        const char* head;
        const char* message;
    };
    // An absolute name is read as it stands: the part's own reader reports
    // the missing file under that name, not under one inside the directory.
    const std::string absent = std::filesystem::absolute(dir).string() + "/absent.interior";
    // This string and absent_pattern must outlive the list of cases, which keeps only pointers
    // into them.
    const std::string absolute_head = absent + "\nA.ghost.rank.0\n";
    // (the temporary directory's name holds no pattern characters but '.')
    const std::string absent_pattern = "ReadFileCSR: cannot open file " + absent + "\n";
    // A null head means that no file is written. The second name of the third case consists of
    // blanks, a tab and a carriage return, so it counts as empty once trimmed, and the message
    // ends without a name.
    const std::vector<Case> cases = {
        {"no head file", nullptr, "Cannot open GlobalMatrix file \\[read\\]: .*/head"},
        {"one line for two names", "A.interior.rank.0\n",
         "Cannot open GlobalMatrix file \\[read\\]: .*/head"},
        {"an empty name", "A.interior.rank.0\n \t\r\n",
         "Cannot open GlobalMatrix file \\[read\\]: "},
        {"an absolute name", absolute_head.c_str(), absent_pattern.c_str()},
        {"a name climbing out", "A\n../../A\n", "\\[read\\]: \\.\\./\\.\\./A"},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string head = dir + "/head";
        // Clears the head of the case before, so that no case depends on its place in the list.
        std::filesystem::remove(head);
        if(c.head != nullptr)
        {
            // The temporary stream is closed at the end of this statement, so the text is in the
            // file before the child process reads it.
            std::ofstream(head) << c.head;
        }
        EXPECT_EXIT(violation(
                        [&]
                        {
                            // The exit check looks only at the standard error stream, so messages
                            // printed to standard output have to be sent there.
                            stdout_to_stderr();
                            const Csr<double> T = Tridiagonal<double>(3);
                            LoopbackGroup one(1);
                            one.Run(
                                [&](int)
                                {
                                    const RankPart<double> p = split(T, {0, 3}, {0, 3}, 0);
                                    ParallelManager pm;
                                    set_layout(&pm, one.comm(0), {0, 3}, {0, 3}, p, 0);
                                    GlobalMatrix<double> A(pm);
                                    A.ReadFileCSR(head);
                                });
                        }),
                    testing::ExitedWithCode(1), c.message);
    }
    std::filesystem::remove_all(dir);
}
} // namespace
