// Platform state, settings, information output, streams, architecture, and the
// ways misuse of the platform and of the backend factories ends the program.
#include "unit_test_common.hpp"

#include "base/base_matrix.hpp"
#include "base/local_matrix.hpp"
#include "base/local_vector.hpp"
#include "base/matrix_formats.hpp"
#include "utils/allocate_free.hpp"
#include "utils/log.hpp"
#include "utils/time_functions.hpp"

#include <complex>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin_unit;

namespace
{
// googletest builds a new fixture object for each TEST_F, so guard_ is constructed before a test
// body runs and destroyed after it. The bodies write to the one descriptor behind
// _get_backend_descriptor() and do not undo their own changes.
class backend_manager : public testing::Test
{
protected:
    DescriptorGuard guard_;
};
} // namespace

TEST_F(backend_manager, set_omp_threads)
{
    // Asking for 2 threads still leaves 1, which fits the "No OpenMP support" line that
    // info_of_initialized_platform expects from the same build.
    set_omp_threads_velquin(2);
    EXPECT_EQ(_get_backend_descriptor()->OpenMP_threads, 1);
}

TEST_F(backend_manager, omp_threshold_selects_single_thread_for_small_sizes)
{
    set_omp_threshold_velquin(100);
    EXPECT_EQ(_get_backend_descriptor()->OpenMP_threshold, 100);
}

TEST_F(backend_manager, omp_threshold_zero_disables_the_threshold)
{
    // The zero must replace a threshold that is in force.
    ASSERT_NE(descriptor().OpenMP_threshold, 0);

    set_omp_threads_velquin(2);
    set_omp_threshold_velquin(0);
    // The size 10 goes in after the threshold is already 0. The thread count is expected to stay
    // at 1, as after any request in a build without OpenMP.
    _set_omp_backend_threads(descriptor(), 10);

    EXPECT_EQ(_get_backend_descriptor()->OpenMP_threshold, 0);
    EXPECT_EQ(_get_backend_descriptor()->OpenMP_threads, 1);
}

TEST_F(backend_manager, info_of_initialized_platform)
{
    // Capturing has to start before the call, because the information goes to standard output.
    // GetCapturedStdout() ends the capture and hands back the text.
    testing::internal::CaptureStdout();
    info_velquin();
    const std::string out = testing::internal::GetCapturedStdout();

    // Each text is looked up as a substring, so the version number and the order of the lines are
    // left open. A miss prints the whole output.
    for(const char* text : {"Velquin ver",
                            "Velquin platform is initialized",
                            "Accelerator backend: TORQ",
                            "No OpenMP support"})
    {
        EXPECT_NE(out.find(text), std::string::npos) << out;
    }
}

TEST_F(backend_manager, info_of_given_descriptor)
{
    // This is a copy, so the global platform stays initialized. The "NOT initialized" texts below
    // can therefore only come from the argument and not from the global descriptor.
    Velquin_Backend_Descriptor d = descriptor();
    d.init                       = false;
    d.accelerator                = false;
    d.disable_accelerator        = true;

    testing::internal::CaptureStdout();
    info_velquin(d);
    const std::string out = testing::internal::GetCapturedStdout();

    for(const char* text : {"Velquin platform is NOT initialized",
                            "The accelerator is disabled",
                            "TORQ is not initialized"})
    {
        EXPECT_NE(out.find(text), std::string::npos) << out;
    }
}

TEST_F(backend_manager, set_backend_descriptor)
{
    // Change a copy and hand it back whole. The new threshold must then be visible through the
    // global pointer.
    Velquin_Backend_Descriptor modified = descriptor();
    modified.OpenMP_threshold           = 12345;
    _set_backend_descriptor(modified);
    EXPECT_EQ(_get_backend_descriptor()->OpenMP_threshold, 12345);
}

TEST_F(backend_manager, compute_switches_streams)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    // Both handles are read before any switch, so the checks compare with values that the compute
    // calls had no chance to alter.
    void* interior = descriptor().TORQ_stream_interior;
    void* ghost    = descriptor().TORQ_stream_ghost;

    _velquin_compute_interior();
    EXPECT_EQ(descriptor().TORQ_stream_current, interior);

    _velquin_compute_ghost();
    EXPECT_EQ(descriptor().TORQ_stream_current, ghost);

    _velquin_compute_default();
    EXPECT_EQ(descriptor().TORQ_stream_current, descriptor().TORQ_stream_default);

    // The sync calls have no result to check: the test only requires that they return with real
    // streams in place.
    _velquin_sync();
    _velquin_sync_default();
    _velquin_sync_interior();
    _velquin_sync_ghost();
}

TEST_F(backend_manager, sync_and_compute_without_accelerator_do_nothing)
{
    // The address of a local int matches no stream. Had one of the calls below selected a stream
    // despite accelerator being false, the pointer would differ at the end.
    int sentinel                                 = 0;
    _get_backend_descriptor()->accelerator         = false;
    _get_backend_descriptor()->TORQ_stream_current = &sentinel;

    _velquin_compute_interior();
    _velquin_compute_ghost();
    _velquin_compute_default();
    _velquin_sync();
    _velquin_sync_default();
    _velquin_sync_interior();
    _velquin_sync_ghost();

    EXPECT_EQ(descriptor().TORQ_stream_current, static_cast<void*>(&sentinel));
}

TEST_F(backend_manager, get_arch)
{
    REQUIRE_BACKEND(Backend::Accelerator);

    // rfind with position 0 can match only at the very start, so this is a prefix test: "arx"
    // followed by anything passes, "xarx" does not.
    EXPECT_EQ(get_arch_velquin().rfind("arx", 0), 0u);

    _get_backend_descriptor()->backend = 0;
    EXPECT_EQ(get_arch_velquin(), "cpu");
}

TEST_F(backend_manager, info_lines_name_a_backend_outside_the_table_by_its_number)
{
    // objects copy the descriptor's backend field when they are made
    _get_backend_descriptor()->backend = 7;
    // Both objects must be created after the backend field is set to 7, or they would carry the
    // earlier value into their info lines.
    LocalVector<double> v;
    LocalMatrix<double> A;
    for(const std::string& line : {logged([&] { v.Info(); }), logged([&] { A.Info(); })})
    {
        EXPECT_NE(line.find("accelerator backend={7}; current=CPU"), std::string::npos) << line;
    }
}

TEST_F(backend_manager, object_tracking)
{
    // Tracking is compiled out: the three entry points answer with fixed values,
    // whatever they are given, while a library object is alive.
    LocalVector<double> v;
    EXPECT_TRUE(_velquin_check_if_any_obj());

    int         dummy = 0;
    // The int is no VelquinObj, so the pointer serves purely as an address. An implementation that
    // followed it would break this test.
    VelquinObj* obj   = reinterpret_cast<VelquinObj*>(&dummy);
    EXPECT_EQ(_velquin_add_obj(obj), 0u);
    EXPECT_TRUE(_velquin_del_obj(obj, 0));
}

namespace
{
std::string address(const void* p)
{
    // Expected addresses are printed with the stream operator, so their spelling, including that
    // of a null pointer, is the standard library's own and is not hard-coded here.
    std::ostringstream os;
    os << p;
    return os.str();
}

// The records between a start of the platform at rank 3 with the trace on and
// the stop after it, read back from the one file the start creates.
void trace_records_of_a_process()
{
    namespace fs = std::filesystem;

    // The platform writes into the working directory: give it a fresh one.
    const fs::path previous = fs::current_path();
    // The process id keeps test processes running at the same time apart. A directory left by an
    // earlier process with the same id is removed first, since one stray file would upset the
    // count below.
    const fs::path dir =
        fs::path(testing::TempDir()) / ("velquin_unit_trace_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);

    const double before = velquin_time();
    // The running platform is stopped before the variable is set, so this stop must leave no
    // record: the text is later required to begin with the record of init_velquin.
    stop_velquin();
    ::setenv("VELQUIN_LAYER", "1", 1);
    init_velquin(3, 1);
    const double after = velquin_time();

    // A char buffer is an array like any other: its records hold addresses,
    // from the null pointer of the fresh allocation on.
    char* buffer = NULL;
    char* copy = NULL;
    allocate_host(4, &buffer);
    set_to_zero_host(4, buffer);
    allocate_host(4, &copy);
    copy_h2h(4, static_cast<const char*>(buffer), copy);
    // free_host takes the address of the pointer and so may change it. The values are saved
    // beforehand to build the expected records.
    char* const buffer_at = buffer;
    char* const copy_at = copy;
    free_host(&buffer);
    free_host(&copy);

    LocalVector<double> v;
    // An object as first argument puts its address in the record's "Obj addr" field, while the 0
    // in the next call appears there as 0.
    log_debug(&v, "checks()");
    log_debug(0, "checks()", "text", std::string("string"), -7, int64_t(1) << 40, true, 0.1, 2.5f,
              std::complex<double>(1, -2), static_cast<const void*>(&v));

    // The variable is unset only after this stop, whose end record must be the last in the file.
    stop_velquin();
    ::unsetenv("VELQUIN_LAYER");

    std::vector<fs::path> files;
    for(const fs::directory_entry& e : fs::directory_iterator(dir))
    {
        files.push_back(e.path());
    }
    std::string name;
    std::string text;
    // Reading only when there is exactly one file avoids indexing an empty list. A wrong count is
    // reported further down, after the cleanup.
    if(files.size() == 1)
    {
        name = files[0].filename().string();
        std::ifstream in(files[0], std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    // Leave the directory before deleting it. This cleanup and the restart come ahead of the first
    // ASSERT, because a failing ASSERT returns from the function at once and would skip them.
    fs::current_path(previous);
    fs::remove_all(dir);
    init_velquin(-1, 1);

    ASSERT_EQ(files.size(), 1u);

    // "velquin-rank-" + rank + "-" + the start's time in whole microseconds + ".log"
    const std::string prefix = "velquin-rank-3-";
    ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
    // This guarantees at least one character between prefix and ".log", and keeps the subtraction
    // below from wrapping around. For "velquin-rank-3-1700.log" the length is 23, and 23 - 15 - 4
    // leaves the 4 digits "1700".
    ASSERT_GT(name.size(), prefix.size() + 4) << name;
    ASSERT_EQ(name.substr(name.size() - 4), ".log") << name;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    // The stamp is wall-clock time, which may step between the readings
    // around the start: a few seconds either side still tell microseconds
    // from any other unit.
    const double stamp = std::strtod(digits.c_str(), NULL);
    // In microseconds, so 5 seconds.
    const double slack = 5e6;
    EXPECT_GE(stamp, before - slack) << name;
    EXPECT_LE(stamp, after + slack) << name;

    // Each record starts a line; the last one has no newline.
    const std::string head = "\n[rank:3]# Obj addr: 0; fct: ";
    EXPECT_EQ(text.rfind(head + "init_velquin(), * begin, 3, 1", 0), 0u) << text;
    const std::string last = "[rank:3]# Obj addr: 0; fct: stop_velquin(), * end";
    EXPECT_GE(text.size(), last.size());
    // EXPECT_GE lets the function go on after a failure, so std::min keeps the start index from
    // wrapping around when the text is shorter than the expected ending.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last) << text;

    // The list follows the order of the calls above. An allocation logs the size and the old
    // pointer at its start and the new pointer at its end; copy_h2h logs the source before the
    // destination.
    const std::vector<std::string> memory_records = {
        "allocate_host(), * begin, 4, " + address(nullptr),
        "allocate_host(), * end, " + address(buffer_at),
        "set_to_zero_host(), 4, " + address(buffer_at),
        "allocate_host(), * begin, 4, " + address(nullptr),
        "allocate_host(), * end, " + address(copy_at),
        "copy_h2h(), 4, " + address(buffer_at) + ", " + address(copy_at),
        "free_host(), " + address(buffer_at),
        "free_host(), " + address(copy_at)};
    std::string memory;
    // Joined into one string, the records must appear next to each other and in this order: an
    // extra record in between makes the search fail.
    for(const std::string& record : memory_records)
    {
        memory += head + record;
    }
    EXPECT_NE(text.find(memory), std::string::npos) << text;

    // The closing newline belongs to the next record. It proves that nothing follows "checks()"
    // when no arguments are given.
    const std::string own = "\n[rank:3]# Obj addr: " + address(&v) + "; fct: checks()\n";
    EXPECT_NE(text.find(own), std::string::npos) << text;
    // Values appear as a stream prints them: int64_t(1) << 40 as 1099511627776, true as 1 and the
    // complex number as (1,-2).
    const std::string arguments =
        head + "checks(), text, string, -7, 1099511627776, 1, 0.1, 2.5, (1,-2), " + address(&v) +
        "\n";
    EXPECT_NE(text.find(arguments), std::string::npos) << text;
}
} // namespace

// The trace is switched on only in a child process, which starts afresh.
TEST(trace_log, file_of_a_process_holds_each_call_with_its_arguments)
{
    expect_in_child(trace_records_of_a_process, 60);
}

// ---------------------------------------------------------------------------

namespace
{
// A call that must end the program with status 1 and the expected text on
// standard error: assertion texts go there, and the fatal report of a backend
// factory goes to standard output, which the child sends to standard error.
struct Violation
{
    const char*           call;
    std::function<void()> statement;
    // EXPECT_EXIT treats this as a regular expression and searches for it in the child's standard
    // error.
    const char*           expected;
};

void expect_violations(const std::vector<Violation>& violations)
{
    for(const Violation& v : violations)
    {
        SCOPED_TRACE(v.call);
        // Each statement runs in a child process, so its changes reach neither the parent nor the
        // next entry. ExitedWithCode(1) rejects death by a signal, which is why the SIGABRT
        // handler is installed before the statement runs. A statement that simply returns fails
        // the check.
        EXPECT_EXIT(
            {
                death_test_watchdog();
                std::signal(SIGABRT, exit_on_abort);
                stdout_to_stderr();
                v.statement();
            },
            testing::ExitedWithCode(1),
            v.expected);
    }
}

// "[^;]*" cannot cross a semicolon, so the file name must stand in the same "File:" field and not
// somewhere later in the report.
const char* const backend_manager_fatal
    = "Fatal error - the program will be terminated.*File: [^;]*backend_manager\\.cpp;";
} // namespace

TEST(backend_manager_DeathTest, settings_that_require_an_initialized_platform)
{
    expect_violations({{"set_omp_threads_velquin(2)",
                        [] {
                            // The flag is cleared inside the lambda, hence only in the child; the
                            // parent's platform stays initialized.
                            _get_backend_descriptor()->init = false;
                            set_omp_threads_velquin(2);
                        },
                        "init == true"},
                       {"set_omp_threshold_velquin(100)",
                        [] {
                            _get_backend_descriptor()->init = false;
                            set_omp_threshold_velquin(100);
                        },
                        "init == true"}});
}

TEST(backend_manager_DeathTest, settings_that_require_an_uninitialized_platform)
{
    // No preparation is needed here: the platform is already initialized when the calls are made,
    // and that alone violates the condition.
    expect_violations(
        {{"set_device_velquin(0)", [] { set_device_velquin(0); }, "init == false"},
         {"set_omp_affinity_velquin(false)", [] { set_omp_affinity_velquin(false); }, "init == false"},
         {"disable_accelerator_velquin(true)",
          [] { disable_accelerator_velquin(true); },
          "init == false"}});
}

TEST(backend_manager_DeathTest, block_dimension_is_only_for_bcsr)
{
    // A block dimension of 2 with CSR breaks the rule in both the host and the backend factory.
    expect_violations({{"_velquin_init_base_host_matrix<double>(CSR, 2)",
                        [] { _velquin_init_base_host_matrix<double>(descriptor(), CSR, 2); },
                        "blockdim == 1"},
                       {"_velquin_init_base_backend_matrix<double>(CSR, 2)",
                        [] { _velquin_init_base_backend_matrix<double>(descriptor(), CSR, 2); },
                        "blockdim == 1"}});
}

TEST(backend_manager_DeathTest, backend_objects_without_backend_support)
{
    // The lambdas hold this copy by reference, which works because expect_violations runs them
    // before it returns.
    Velquin_Backend_Descriptor none = descriptor();
    none.backend                    = 0;

    expect_violations(
        {{"_velquin_init_base_backend_vector<double>",
          [&] { std::unique_ptr<BaseVector<double>> v(_velquin_init_base_backend_vector<double>(none)); },
          backend_manager_fatal},
         {"_velquin_init_base_backend_matrix<double>(CSR, 1)",
          [&] {
              // Block dimension 1 is valid for CSR, so the program ends because of backend 0 and
              // not because of the blockdim assertion.
              std::unique_ptr<AcceleratorMatrix<double>> m(
                  _velquin_init_base_backend_matrix<double>(none, CSR, 1));
          },
          backend_manager_fatal}});
}
