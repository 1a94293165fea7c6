// Layout files: a head file naming one keyword file per rank, written and read
// back on groups of ranks in this process, and damaged files.
#include "unit_test_distributed.hpp"

#include "base/head_file.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace velquin_unit;
using velquin::ParallelManager;

std::string contents(const std::string& name)
{
    std::ifstream file(name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes rank r's layout of the split, reads it back into a new layout and
// compares what the layout tells.
void round_trip(const std::string& head, const Csr<double>& A, const Cuts& cuts)
{
    const int procs = static_cast<int>(cuts.size()) - 1;
    LoopbackGroup group(procs);
    group.Run(
        [&](int r)
        {
            const RankPart<double> p = split(A, cuts, cuts, r);
            ParallelManager pm;
            set_layout(&pm, group.comm(r), cuts, cuts, p, r);
            pm.WriteFileASCII(head);
            LoopbackGroup::sum(pm, 0); // every part is written before anyone reads

            // The head file lists this rank's part under the name it was
            // written as (a part that cannot be opened would end the program).
            std::vector<std::string> listed;
            std::string bad;
            ASSERT_TRUE(velquin::read_head_file(head, r, 1, &listed, &bad)) << bad;
            ASSERT_EQ(listed, std::vector<std::string>{head + ".rank." + std::to_string(r)});

            ParallelManager back;
            back.SetMPICommunicator(group.comm(r));
            back.ReadFileASCII(head);
            ASSERT_TRUE(back.Status());
            EXPECT_EQ(back.GetGlobalNrow(), cuts.back());
            EXPECT_EQ(back.GetLocalNrow(), cuts[r + 1] - cuts[r]);
            EXPECT_EQ(back.GetLocalNcol(), cuts[r + 1] - cuts[r]);
            ASSERT_EQ(back.GetNumReceivers(), static_cast<int>(p.ghost_cols.size()));
            ASSERT_EQ(back.GetNumSenders(), static_cast<int>(p.boundary.size()));
            for(size_t k = 0; k < p.boundary.size(); ++k)
            {
                EXPECT_EQ(back.GetBoundaryIndex()[k], p.boundary[k]) << "slot " << k;
            }
            // The layout read back exchanges like the one written.
            expect_ghost_map(back, p);
        });

    std::string expected;
    const std::string base = std::filesystem::path(head).filename().string();
    for(int r = 0; r < procs; ++r)
    {
        expected += base + ".rank." + std::to_string(r) + "\n";
    }
    EXPECT_EQ(contents(head), expected);
}

TEST(parallel_manager_files, round_trips)
{
    const std::string dir = temp_file("dir");
    std::filesystem::create_directories(dir + "/sub");
    round_trip(dir + "/pm1", Tridiagonal<double>(5), {0, 5});
    round_trip(dir + "/sub/pm2", band<double>(8, 2), {0, 3, 8});
    round_trip(dir + "/pm11", Tridiagonal<double>(22), even_cuts(22, 11));
    // a backslash is part of the name, not a directory
    round_trip(dir + "/sub/a\\b.pm", band<double>(8, 2), {0, 3, 8});
    // white space inside a name is part of it
    round_trip(dir + "/sub/my matrix.pm", band<double>(8, 2), {0, 3, 8});
    round_trip(dir + "/sub/my\tpm 3", Tridiagonal<double>(6), {0, 2, 4, 6});
    // white space at the end of a name is inside the listed line, which ends
    // with the rank; a directory's white space is never listed
    round_trip(dir + "/sub/lead.pm ", band<double>(8, 2), {0, 3, 8});
    round_trip(dir + "/sub/lead\t\r", Tridiagonal<double>(5), {0, 5});
    std::filesystem::create_directories(dir + "/ sub");
    round_trip(dir + "/ sub/lead", band<double>(8, 2), {0, 3, 8});
    // nor its line breaks: only the base name is listed
    std::filesystem::create_directories(dir + "/line\nbreak");
    round_trip(dir + "/line\nbreak/pm", Tridiagonal<double>(5), {0, 5});
    std::filesystem::remove_all(dir);
}

// A head file lists base names, and its reader drops white space at the ends
// of a line: a set whose base name begins with white space (or holds a line
// break) could not be read back. Every writer of a set refuses such a name,
// on every rank, before it writes anything.
TEST(parallel_manager_files, names_that_a_head_file_cannot_list_are_refused_before_any_write)
{
    const std::string dir = std::filesystem::absolute(temp_file("dir")).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/sub");
    const Cuts cuts = {0, 3, 6};
    const std::function<void(const std::string&)> layout = [&](const std::string& name)
    {
        LoopbackGroup group(2);
        group.Run(
            [&](int r)
            {
                ParallelManager pm;
                set_layout(&pm, group.comm(r), cuts, cuts, RankPart<double>{}, r);
                pm.WriteFileASCII(name);
            });
    };
    const auto vector = [&](bool binary)
    {
        return [&, binary](const std::string& name)
        {
            LoopbackGroup group(2);
            group.Run(
                [&](int r)
                {
                    ParallelManager pm;
                    set_layout(&pm, group.comm(r), cuts, cuts, RankPart<double>{}, r);
                    velquin::GlobalVector<double> v(pm);
                    v.Allocate("v", cuts.back());
                    binary ? v.WriteFileBinary(name) : v.WriteFileASCII(name);
                });
        };
    };
    // On two ranks the second one reaches the refusal first (the ranks meet
    // in the matrix's setup, and the group then goes on with rank 1), and only
    // rank 0 prints: that row shows that no rank writes its parts.
    using Write = void (velquin::GlobalMatrix<double>::*)(const std::string&) const;
    const auto matrix = [&](Write write, const Cuts& matrix_cuts)
    {
        return [&, write, matrix_cuts](const std::string& name)
        {
            on_split_ranks(Tridiagonal<double>(6), matrix_cuts,
                           [&](int, const ParallelManager& pm, const RankPart<double>& p)
                           { (*make_global_matrix(Backend::Host, pm, p).*write)(name); });
        };
    };
    struct Case
    {
        std::string name; // relative to dir
        const char* object;
        std::function<void(const std::string&)> write;
        std::string base;
        const char* cause; // null where no rank 0 gets to print it
    };
    const char* space = "begins with white space";
    const std::vector<Case> cases = {
        {" lead.pm", "ParallelManager", layout, " lead.pm", space},
        {"\tlead", "ParallelManager", layout, "\tlead", space},
        {"sub/ lead", "ParallelManager", layout, " lead", space},
        {"sub/\r\vlead", "ParallelManager", layout, "\r\vlead", space},
        {"sub/lead\n.pm", "ParallelManager", layout, "lead\n.pm", "holds a line break"},
        {" lead", "GlobalVector", vector(false), " lead", space},
        {"sub/\tlead", "GlobalVector", vector(true), "\tlead", space},
        {" lead", "GlobalMatrix", matrix(&velquin::GlobalMatrix<double>::WriteFileMTX, {0, 6}),
         " lead", space},
        {"sub/ lead", "GlobalMatrix",
         matrix(&velquin::GlobalMatrix<double>::WriteFileCSR, {0, 6}), " lead", space},
        {"\nlead", "GlobalMatrix", matrix(&velquin::GlobalMatrix<double>::WriteFileLXIO, {0, 6}),
         "\nlead", space},
        {"sub/ lead", "GlobalMatrix", matrix(&velquin::GlobalMatrix<double>::WriteFileMTX, cuts),
         " lead", nullptr},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.object) + " \"" + c.name + "\"");
        EXPECT_EXIT(violation(
                        [&]
                        {
                            stdout_to_stderr();
                            std::filesystem::current_path(dir);
                            c.write(c.name);
                        }),
                    testing::ExitedWithCode(1),
                    // (the names hold no pattern characters but '.')
                    c.cause == nullptr ? std::string()
                                       : std::string("Cannot write ") + c.object +
                                             " file: the name \"" + c.base + "\" " + c.cause);
        std::vector<std::string> left;
        for(const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        {
            if(!entry.is_directory())
            {
                left.push_back(entry.path().string());
            }
        }
        EXPECT_EQ(left, std::vector<std::string>{});
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/sub");
    }
    std::filesystem::remove_all(dir);
}

TEST(parallel_manager_files, per_rank_file_layout)
{
    const std::string head = temp_file("pm");
    LoopbackGroup group(1);
    group.Run(
        [&](int)
        {
            ParallelManager pm;
            pm.SetMPICommunicator(group.comm(0));
            pm.SetGlobalNrow(4);
            pm.SetGlobalNcol(4);
            pm.SetLocalNrow(4);
            pm.SetLocalNcol(4);
            pm.WriteFileASCII(head);
        });
    const std::string sep = std::string(43, '%') + "\n";
    EXPECT_EQ(contents(head + ".rank.0"),
              sep + "%% VELQUIN MPI ParallelManager output %%\n" + sep + "#RANK\n0\n" + sep +
                  "#GLOBAL_NROW\n4\n" + sep + "#GLOBAL_NCOL\n4\n" + sep + "#LOCAL_NROW\n4\n" + sep +
                  "#LOCAL_NCOL\n4\n" + sep + "#BOUNDARY_SIZE\n0\n" + sep +
                  "#NUMBER_OF_RECEIVERS\n0\n" + sep + "#NUMBER_OF_SENDERS\n0\n" + sep +
                  "#RECEIVERS_RANK\n" + sep + "#SENDERS_RANK\n" + sep +
                  "#RECEIVERS_INDEX_OFFSET\n0\n" + sep + "#SENDERS_INDEX_OFFSET\n0\n" + sep +
                  "#BOUNDARY_INDEX\n");
    std::remove(head.c_str());
    std::remove((head + ".rank.0").c_str());
}

// A valid one-rank file with 4 local columns and one neighbour each way,
// with one line replaced or added.
std::string layout_text(const std::string& from, const std::string& to)
{
    std::string text = "#RANK\n0\n#GLOBAL_SIZE\n6\n#LOCAL_SIZE\n4\n#BOUNDARY_SIZE\n2\n"
                       "#NUMBER_OF_RECEIVERS\n1\n#NUMBER_OF_SENDERS\n1\n#RECEIVERS_RANK\n1\n"
                       "#SENDERS_RANK\n1\n#RECEIVERS_INDEX_OFFSET\n0\n2\n"
                       "#SENDERS_INDEX_OFFSET\n0\n2\n#BOUNDARY_INDEX\n0\n3\n";
    if(!from.empty())
    {
        const size_t at = text.find(from);
        text.replace(at, from.size(), to);
    }
    return text;
}

// A listed name is absolute only when it begins with '/'; any other, also one
// with a colon second or a leading backslash, is a file in the head file's
// directory. A name with a NUL byte would open another file: it is refused.
// The directory ends at the head file's last '/': a backslash, in the head
// file's name or in a listed one, is an ordinary character. White space at
// the ends of a line (a carriage return too) is dropped, inside a name kept.
TEST(parallel_manager_files, head_file_names_are_relative_unless_they_begin_with_a_slash)
{
    const std::string dir = temp_file("dir") + "/";
    const std::string plain = dir + "head";
    const std::string backslashed = dir + "a\\b.head";
    std::filesystem::create_directories(dir);
    struct listed
    {
        std::string line;
        bool ok;
        std::string name; // the part's name, or what the refusal names
        std::string head;
    };
    const std::vector<listed> cases = {
        {"a:x.rank.0", true, dir + "a:x.rank.0", plain},
        {"C:\\parts\\x.rank.0", true, dir + "C:\\parts\\x.rank.0", plain},
        {"\\x.rank.0", true, dir + "\\x.rank.0", plain},
        {"..\\x.rank.0", true, dir + "..\\x.rank.0", plain},
        {" x.rank.0\t\r", true, dir + "x.rank.0", plain},
        {"\t\v\fx.rank.0 \r", true, dir + "x.rank.0", plain},
        {" my x.ra\tnk.0\t\r", true, dir + "my x.ra\tnk.0", plain},
        {"/else where/x.rank.0 \r", true, "/else where/x.rank.0", plain},
        {"/elsewhere/x.rank.0", true, "/elsewhere/x.rank.0", plain},
        {"../x.rank.0", false, "../x.rank.0", plain},
        {std::string("x\0y", 3), false, plain, plain},
        {"", false, plain, plain},
        {" \t\r", false, plain, plain},
        {"x.rank.0", true, dir + "x.rank.0", backslashed},
        {"..\\x.rank.0", true, dir + "..\\x.rank.0", backslashed},
        {"../x.rank.0", false, "../x.rank.0", backslashed},
    };
    for(const listed& c : cases)
    {
        SCOPED_TRACE(c.head + ": " + c.line);
        const std::string& head = c.head;
        std::ofstream(head, std::ios::binary | std::ios::trunc) << c.line << "\n";
        std::vector<std::string> names;
        std::string bad;
        EXPECT_EQ(velquin::read_head_file(head, 0, 1, &names, &bad), c.ok);
        if(c.ok)
        {
            EXPECT_EQ(names, std::vector<std::string>{c.name});
        }
        else
        {
            EXPECT_EQ(bad, c.name);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(parallel_manager_files, damaged_files)
{
    const std::string dir = temp_file("dir");
    std::filesystem::create_directories(dir);

    // Blanks and a carriage return around the listed name are dropped, a
    // blank inside it is kept.
    std::ofstream(dir + "/head") << "  p m.rank\t\r\n";
    std::ofstream(dir + "/p m.rank") << layout_text("", "");
    LoopbackGroup group(1);
    group.Run(
        [&](int)
        {
            ParallelManager pm;
            pm.SetMPICommunicator(group.comm(0));
            pm.ReadFileASCII(dir + "/head");
            EXPECT_EQ(pm.GetGlobalNcol(), 6);
            EXPECT_EQ(pm.GetLocalNrow(), 4);
            EXPECT_EQ(pm.GetNumReceivers(), 2);
        });

    // A head file elsewhere may list the part by its absolute name.
    std::filesystem::create_directories(dir + "/elsewhere");
    std::ofstream(dir + "/elsewhere/head")
        << std::filesystem::absolute(dir + "/p m.rank").string() << "\n";
    group.Run(
        [&](int)
        {
            ParallelManager pm;
            pm.SetMPICommunicator(group.comm(0));
            pm.ReadFileASCII(dir + "/elsewhere/head");
            EXPECT_EQ(pm.GetGlobalNcol(), 6);
            EXPECT_EQ(pm.GetLocalNrow(), 4);
        });

    struct Case
    {
        const char* why;
        std::string head;
        std::string part;
        const char* message;
    };
    const char* incomplete = "Incomplete ParallelManager file";
    const std::vector<Case> cases = {
        {"no line for the rank", "", "", "Cannot open ParallelManager file \\[read\\]: "},
        // an absolute name is read as it stands: here the part in the directory
        {"an absolute name", std::filesystem::absolute(dir).string() + "/p\n",
         layout_text("#RANK\n0", "#RANK\n1"), "rank == this->rank_"},
        {"a name climbing out", "../x\n", "", "\\[read\\]: "},
        {"text for a value", "p\n", layout_text("#LOCAL_SIZE\n4", "#LOCAL_SIZE\nfour"), incomplete},
        {"a negative count", "p\n", layout_text("RECEIVERS\n1", "RECEIVERS\n-1"), incomplete},
        {"a count beyond the file", "p\n", layout_text("SIZE\n2", "SIZE\n2000000000"), incomplete},
        {"a repeated section", "p\n", layout_text("#RANK\n0\n", "#RANK\n0\n#RANK\n0\n"),
         incomplete},
        {"missing offsets", "p\n", layout_text("#SENDERS_INDEX_OFFSET\n0\n2\n", ""), incomplete},
        {"offsets before their count", "p\n",
         layout_text("#NUMBER_OF_RECEIVERS\n1\n", "") + "#NUMBER_OF_RECEIVERS\n1\n", incomplete},
        {"offsets not from 0", "p\n", layout_text("OFFSET\n0\n2", "OFFSET\n1\n2"), incomplete},
        {"falling offsets", "p\n",
         layout_text("RECEIVERS_INDEX_OFFSET\n0\n2", "RECEIVERS_INDEX_OFFSET\n0\n-2"), incomplete},
        {"a boundary index outside the columns", "p\n", layout_text("INDEX\n0\n3", "INDEX\n0\n4"),
         incomplete},
        {"another rank's file", "p\n", layout_text("#RANK\n0", "#RANK\n1"), "rank == this->rank_"},
    };
    for(const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::ofstream(dir + "/head") << c.head;
        std::ofstream(dir + "/p") << c.part;
        EXPECT_EXIT(violation(
                        [&]
                        {
                            stdout_to_stderr();
                            LoopbackGroup one(1);
                            one.Run(
                                [&](int)
                                {
                                    ParallelManager pm;
                                    pm.SetMPICommunicator(one.comm(0));
                                    pm.ReadFileASCII(dir + "/head");
                                });
                        }),
                    testing::ExitedWithCode(1), c.message);
    }
    std::filesystem::remove_all(dir);
}
} // namespace
