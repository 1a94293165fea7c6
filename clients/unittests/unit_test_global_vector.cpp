// The distributed vector: its refusals without a valid layout, sizes from the
// layout, the forwarding to the interior part, the information line and the
// per-rank files, on groups of ranks in this process.
#include "unit_test_distributed.hpp"
#include "unit_test_local.hpp"

#include "base/global_vector.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace velquin_unit;
using velquin::GlobalVector;
using velquin::LocalVector;
using velquin::ParallelManager;

// A layout of global rows x cols without neighbours.
void plain_layout(ParallelManager* pm, const void* comm, const Cuts& rows, const Cuts& cols, int r)
{
    set_layout(pm, comm, rows, cols, RankPart<double>{}, r);
}

std::vector<double> sample(int64_t n, double shift)
{
    std::vector<double> v;
    for(int64_t i = 0; i < n; ++i)
    {
        v.push_back(shift + static_cast<double>((i * 7) % 5) - 1.5);
    }
    return v;
}

TEST(global_vector, refusals_without_a_valid_layout)
{
    EXPECT_EXIT(violation(
                    []
                    {
                        stdout_to_stderr();
                        GlobalVector<double> v;
                    }),
                testing::ExitedWithCode(1), "Multinode support disabled");

    ParallelManager unbound;
    int handle = 0;
    unbound.SetMPICommunicator(&handle);
    EXPECT_EXIT(violation([&] { GlobalVector<float> v(unbound); }), testing::ExitedWithCode(1),
                "pm.Status\\(\\) == true");
}

TEST(global_vector, sizes_from_the_layout)
{
    struct Case
    {
        int64_t size;
        int64_t local;
        const char* why;
    };
    // Global 7 x 5 on two ranks: rows {0, 4, 7}, columns {0, 1, 5}.
    const Cuts rows = {0, 4, 7};
    const Cuts cols = {0, 1, 5};
    LoopbackGroup group(2);
    group.Run(
        [&](int r)
        {
            ParallelManager pm;
            plain_layout(&pm, group.comm(r), rows, cols, r);
            for(const Case& c : {Case{7, rows[r + 1] - rows[r], "the global row count"},
                                 Case{5, cols[r + 1] - cols[r], "the global column count"}})
            {
                SCOPED_TRACE(c.why);
                GlobalVector<double> v(pm);
                EXPECT_EQ(v.GetSize(), 0);
                v.Allocate("x", c.size);
                EXPECT_EQ(v.GetLocalSize(), c.local);
                EXPECT_EQ(v.GetSize(), c.size);
                EXPECT_EQ(v.GetInterior().GetSize(), c.local);
            }

            // Square layouts size by the columns; the row test comes first on the way back.
            ParallelManager square;
            plain_layout(&square, group.comm(r), rows, rows, r);
            GlobalVector<double> v(square);
            v.Allocate("x", 7);
            EXPECT_EQ(v.GetSize(), 7);

            double* data = nullptr;
            v.LeaveDataPtr(&data);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(v.GetLocalSize(), 0);
            v.SetDataPtr(&data, "y", 7);
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(v.GetLocalSize(), rows[r + 1] - rows[r]);
        });

    EXPECT_EXIT(violation(
                    [&]
                    {
                        LoopbackGroup one(1);
                        one.Run(
                            [&](int)
                            {
                                ParallelManager pm;
                                plain_layout(&pm, one.comm(0), {0, 7}, {0, 5}, 0);
                                GlobalVector<double> v(pm);
                                v.Allocate("x", 6);
                            });
                    }),
                testing::ExitedWithCode(1),
                "this->pm_->global_nrow_ == size \\|\\| this->pm_->global_ncol_ == size");
    EXPECT_EXIT(violation(
                    [&]
                    {
                        LoopbackGroup one(1);
                        one.Run(
                            [&](int)
                            {
                                ParallelManager pm;
                                plain_layout(&pm, one.comm(0), {0, 7}, {0, 7}, 0);
                                GlobalVector<double> v(pm);
                                v.Allocate("x", 7);
                                v[7];
                            });
                    }),
                testing::ExitedWithCode(1), "\\(i >= 0\\) && \\(i < this->GetLocalSize\\(\\)\\)");
    EXPECT_EXIT(violation(
                    [&]
                    {
                        LoopbackGroup one(1);
                        one.Run(
                            [&](int)
                            {
                                ParallelManager pm;
                                plain_layout(&pm, one.comm(0), {0, 7}, {0, 7}, 0);
                                GlobalVector<double> v(pm);
                                v.Allocate("x", 7);
                                v.LeaveDataPtr(nullptr);
                            });
                    }),
                testing::ExitedWithCode(1), "ptr != NULL");
    EXPECT_EXIT(violation(
                    [&]
                    {
                        LoopbackGroup one(1);
                        one.Run(
                            [&](int)
                            {
                                ParallelManager pm, other;
                                plain_layout(&pm, one.comm(0), {0, 3}, {0, 3}, 0);
                                plain_layout(&other, one.comm(0), {0, 3}, {0, 3}, 0);
                                GlobalVector<double> a(pm), b(other);
                                a.Allocate("a", 3);
                                b.Allocate("b", 3);
                                a.CopyFrom(b);
                            });
                    }),
                testing::ExitedWithCode(1), "this->pm_ == src.pm_");
}

TEST(global_vector, operations_forward_to_the_interior_part)
{
    const Cuts cuts = {0, 5, 9, 12};
    LoopbackGroup group(3);
    group.Run(
        [&](int r)
        {
            ParallelManager pm;
            plain_layout(&pm, group.comm(r), cuts, cuts, r);
            const int64_t n = cuts[r + 1] - cuts[r];

            GlobalVector<double> x(pm), y(pm);
            x.Allocate("x", 12);
            y.Allocate("y", 12);
            const std::vector<double> xs = sample(n, r), ys = sample(n, 2.0 - r);
            x.GetInterior().CopyFromHostData(xs.data());
            y.GetInterior().CopyFromHostData(ys.data());

            LocalVector<double> lx, ly;
            lx.Allocate("lx", n);
            ly.Allocate("ly", n);
            lx.CopyFromHostData(xs.data());
            ly.CopyFromHostData(ys.data());

            // Reductions are interior-only.
            EXPECT_EQ(x.Dot(y), lx.Dot(ly));
            EXPECT_EQ(x.Norm(), lx.Norm());
            EXPECT_EQ(x.Asum(), lx.Asum());
            EXPECT_EQ(x.Reduce(), lx.Reduce());

            x.ScaleAdd2(2.0, y, -1.0, y, 0.5);
            lx.ScaleAdd2(2.0, ly, -1.0, ly, 0.5);
            x.PointWiseMult(y);
            lx.PointWiseMult(ly);
            x.AddScale(y, 3.0);
            lx.AddScale(ly, 3.0);
            for(int64_t i = 0; i < n; ++i)
            {
                EXPECT_EQ(x[i], lx[i]) << "entry " << i;
            }

            // Transfers leave everything as it was.
            LocalVector<int> map;
            x.Restriction(y, map);
            x.Prolongation(y, map);
            for(int64_t i = 0; i < n; ++i)
            {
                EXPECT_EQ(x[i], lx[i]) << "entry " << i;
            }

            x.CopyFrom(y);
            for(int64_t i = 0; i < n; ++i)
            {
                EXPECT_EQ(x[i], ys[static_cast<size_t>(i)]) << "entry " << i;
            }

            const std::string line = logged([&] { x.Info(); });
            if(r == 0)
            {
                EXPECT_EQ(line, "GlobalVector name=x; size=12; prec=64bit; subdomains=3; host "
                                "backend={CPU}; accelerator backend={TORQ}; current=CPU\n");
            }
            else
            {
                EXPECT_EQ(line, "") << "only rank 0 prints";
            }
        });
}

// Writes on every rank and reads back into fresh vectors.
void round_trip(const std::string& head, int procs, bool binary)
{
    const Cuts cuts = even_cuts(3 * procs + 1, procs);
    LoopbackGroup group(procs);
    group.Run(
        [&](int r)
        {
            ParallelManager pm;
            plain_layout(&pm, group.comm(r), cuts, cuts, r);
            GlobalVector<double> x(pm), back(pm);
            x.Allocate("x", cuts.back());
            const std::vector<double> xs = sample(cuts[r + 1] - cuts[r], 0.25 * r);
            x.GetInterior().CopyFromHostData(xs.data());
            binary ? x.WriteFileBinary(head) : x.WriteFileASCII(head);
            LoopbackGroup::sum(pm, 0); // every part is written before anyone reads
            binary ? back.ReadFileBinary(head) : back.ReadFileASCII(head);
            ASSERT_EQ(back.GetLocalSize(), static_cast<int64_t>(xs.size()));
            for(size_t i = 0; i < xs.size(); ++i)
            {
                EXPECT_NEAR(back[static_cast<int64_t>(i)], xs[i], 1e-5) << "entry " << i;
            }
        });

    // The head file lists names relative to itself.
    std::ifstream file(head);
    const std::string base = std::filesystem::path(head).filename().string();
    std::string line;
    for(int r = 0; r < procs; ++r)
    {
        ASSERT_TRUE(std::getline(file, line));
        EXPECT_EQ(line, base + ".rank." + std::to_string(r));
    }
    EXPECT_FALSE(std::getline(file, line));
}

TEST(global_vector, files_round_trip)
{
    const std::string dir = temp_file("dir");
    std::filesystem::create_directories(dir);
    for(int procs : {1, 2, 11})
    {
        for(bool binary : {false, true})
        {
            SCOPED_TRACE(std::to_string(procs) + (binary ? " ranks, binary" : " ranks, ASCII"));
            round_trip(dir + "/v" + std::to_string(procs), procs, binary);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(global_vector, damaged_files)
{
    const std::string dir = temp_file("dir");
    std::filesystem::create_directories(dir);
    struct Case
    {
        const char* why;
        std::string head;
        std::string part;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no head file", "", "", "Cannot open GlobalVector file \\[read\\]: .*missing"},
        {"no line for the rank", "\n", "", "Cannot open GlobalVector file \\[read\\]: "},
        // an absolute name is read as it stands: here the part in the directory
        {"an absolute name", std::filesystem::absolute(dir).string() + "/p\n", "1\n2\n3\n4\n",
         "holds 4 entries"},
        {"an empty name", " \t\r\n", "", "Cannot open GlobalVector file \\[read\\]: /[^ ]*/head\n"},
        {"a name climbing out", "../v.rank.0\n", "", "Cannot open GlobalVector file \\[read\\]: "},
        {"too many entries", "p\n", "1\n2\n3\n4\n", "holds 4 entries"},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string head = dir + "/" + (c.head.empty() ? "missing" : "head");
        if(!c.head.empty())
        {
            std::ofstream(head) << c.head;
            std::ofstream(dir + "/p") << c.part;
        }
        EXPECT_EXIT(violation(
                        [&]
                        {
                            stdout_to_stderr();
                            LoopbackGroup one(1);
                            one.Run(
                                [&](int)
                                {
                                    ParallelManager pm;
                                    plain_layout(&pm, one.comm(0), {0, 3}, {0, 3}, 0);
                                    GlobalVector<double> v(pm);
                                    v.ReadFileASCII(head);
                                });
                        }),
                    testing::ExitedWithCode(1), c.message);
    }
    std::filesystem::remove_all(dir);
}
} // namespace
