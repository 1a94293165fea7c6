// velquin_bench: runs every case, then prints (and optionally writes) the
// summary table: median time per call over the repetitions, GB/s, ratio of
// medians to Eigen and fraction of the triad bandwidth.
#include "bench_common.hpp"

#include "base/backend_manager.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#ifdef VELQUIN_BENCH_HYPRE
#include <HYPRE_utilities.h>
#endif

namespace velquin_bench
{
// Five-point stencil on an n x n grid, numbered row by row. Neighbours outside the grid are left
// out and the diagonal stays 4. For n = 3, row 4 (the centre) has columns 1, 3, 4, 5, 7, and the
// matrix has 5 * 9 - 4 * 3 = 33 entries.
template <typename T>
CsrArrays<T> laplace2d(int n)
{
    CsrArrays<T> A;
    A.nrow = A.ncol = n * n;
    A.row_offset.reserve(A.nrow + 1);
    A.row_offset.push_back(0);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            const int r = i * n + j;
            auto put    = [&](int c, T v) {
                A.col.push_back(c);
                A.val.push_back(v);
            };
            // The calls go from the lowest column to the highest, so each row comes out sorted
            // without a sort; keep this order when changing the stencil.
            if(i > 0) put(r - n, T(-1));
            if(j > 0) put(r - 1, T(-1));
            put(r, T(4));
            // Without this test the last point of a grid line would be coupled to the first point
            // of the next one, since their row numbers are adjacent.
            if(j < n - 1) put(r + 1, T(-1));
            if(i < n - 1) put(r + n, T(-1));
            // Closes row r: its entries are those from the previous offset up to this one.
            A.row_offset.push_back(static_cast<int>(A.col.size()));
        }
    }
    return A;
}

// Seven-point stencil on an n x n x n grid, with k the slowest index and j the fastest. With
// neumann the diagonal is the number of neighbours, so every row sums to zero and the matrix is
// singular; otherwise it is 6 everywhere. For n = 100 there are 7,000,000 - 60,000 = 6,940,000
// entries.
template <typename T>
CsrArrays<T> laplace3d(int n, bool neumann)
{
    CsrArrays<T> A;
    A.nrow = A.ncol = n * n * n;
    A.row_offset.reserve(A.nrow + 1);
    A.row_offset.push_back(0);
    const int nn = n * n;
    for(int k = 0; k < n; ++k)
    {
        for(int i = 0; i < n; ++i)
        {
            for(int j = 0; j < n; ++j)
            {
                const int r = k * nn + i * n + j;
                auto put    = [&](int c, T v) {
                    A.col.push_back(c);
                    A.val.push_back(v);
                };
                if(k > 0) put(r - nn, T(-1));
                if(i > 0) put(r - n, T(-1));
                if(j > 0) put(r - 1, T(-1));
                // Each comparison counts as 0 or 1: for n > 2 a corner has 3 neighbours, an inner
                // point 6.
                const int neighbours = (k > 0) + (i > 0) + (j > 0) + (j < n - 1) + (i < n - 1)
                                       + (k < n - 1);
                put(r, neumann ? T(neighbours) : T(6));
                if(j < n - 1) put(r + 1, T(-1));
                if(i < n - 1) put(r + n, T(-1));
                if(k < n - 1) put(r + nn, T(-1));
                A.row_offset.push_back(static_cast<int>(A.col.size()));
            }
        }
    }
    return A;
}

// A square matrix with irregular rows. A row gets 5 to 50 column draws, but repeated columns are
// merged, so it can end up shorter than its draw count. Nothing puts an entry on the diagonal.
// nrow must be at least 1, or the column range is empty.
template <typename T>
CsrArrays<T> random_rows(int nrow)
{
    CsrArrays<T> A;
    A.nrow = A.ncol = nrow;
    // The constant seed makes repeated runs with the same standard library work on the same
    // matrix.
    std::mt19937                       gen(20261218);
    std::uniform_int_distribution<int> len(5, 50);
    std::uniform_int_distribution<int> column(0, nrow - 1);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    A.row_offset.push_back(0);
    std::vector<int> cols;
    for(int r = 0; r < nrow; ++r)
    {
        cols.clear();
        const int l = len(gen);
        for(int k = 0; k < l; ++k)
        {
            cols.push_back(column(gen));
        }
        // unique drops only equal neighbours, so the sort has to come first: 7, 3, 7 becomes 3, 7,
        // 7 and then 3, 7. It also leaves the columns ascending.
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        for(int c : cols)
        {
            A.col.push_back(c);
            // The value is drawn as a double for either T, so the float matrix has the pattern of
            // the double one and its values rounded.
            A.val.push_back(static_cast<T>(value(gen)));
        }
        A.row_offset.push_back(static_cast<int>(A.col.size()));
    }
    return A;
}

// The templates are defined in this source file, so other sources can link only to the types
// instantiated here; a new value type needs its lines added.
template CsrArrays<double> laplace2d<double>(int);
template CsrArrays<float>  laplace2d<float>(int);
template CsrArrays<double> laplace3d<double>(int, bool);
template CsrArrays<float>  laplace3d<float>(int, bool);
template CsrArrays<double> random_rows<double>(int);
template CsrArrays<float>  random_rows<float>(int);

std::string case_name(const std::string& kernel,
                      const std::string& type,
                      const std::string& problem,
                      const std::string& impl)
{
    // The summary cuts names at the slashes, so the parts should contain none themselves:
    // "LUSolve/double/laplace2d/eigen".
    return kernel + "/" + type + "/" + problem + "/" + impl;
}

template <>
const char* type_label<double>()
{
    return "double";
}
template <>
const char* type_label<float>()
{
    return "float";
}
} // namespace velquin_bench

namespace
{
// Forwards to the console and keeps every repetition of every case for the
// summary. Run with repetitions and random interleaving, the repetitions of
// the cases that are compared alternate in time, so load that comes and goes
// on the machine falls on all of them alike.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    struct Entry
    {
        std::vector<double> seconds; // per call, one value per repetition
        // Overwritten by each repetition, unlike the vectors, so a case has to report the same
        // amount every time.
        double              bytes = 0.0; // per call
        // Other measurements (iterations, solver set-up ...), one value per repetition.
        std::map<std::string, std::vector<double>> counters;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for(const Run& r : runs)
        {
            // Aggregate runs (mean, median, deviation) would otherwise be counted as further
            // repetitions, and failed runs have no valid time.
            if(r.run_type != Run::RT_Iteration || r.error_occurred)
            {
                continue;
            }
            // A case with its own iteration or repetition count carries it in its name.
            std::string name = r.benchmark_name();
            // find gives npos, the largest size_t, for a missing suffix, so min picks the suffix
            // that comes first, or the whole name if there is none.
            // "CG/double/laplace3d-IC0/local/repeats:3" becomes "CG/double/laplace3d-IC0/local".
            name = name.substr(0, std::min(name.find("/iterations:"), name.find("/repeats:")));
            Entry& e         = entries[name];
            // The adjusted time is per iteration in the unit of the case. Dividing by units per
            // second makes cases in different units comparable: 2.5 ms / 1000 = 0.0025 s.
            e.seconds.push_back(r.GetAdjustedRealTime()
                                / benchmark::GetTimeUnitMultiplier(r.time_unit));
            for(const auto& c : r.counters)
            {
                if(c.first == "bytes")
                {
                    e.bytes = c.second.value;
                }
                else
                {
                    e.counters[c.first].push_back(c.second.value);
                }
            }
        }
    }

    // The map is ordered by name, so the rows of one group normally print next to each other.
    std::map<std::string, Entry> entries;
};

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// 4, 1, 3, 2 gives 2.5. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Half the distance between the quartiles, relative to the median: how far a
// single repetition typically strays.
double spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // With fewer than four values the quartile positions say little, so the spread is given as 0.
    if(n < 4)
    {
        return 0.0;
    }
    // For 10, 11, 12, 13, 14 the quartiles are v[1] = 11 and v[3] = 13, and the result is 0.5 * 2
    // / 12, about 8%.
    const double q1 = v[n / 4];
    const double q3 = v[(3 * n) / 4];
    return 0.5 * (q3 - q1) / median(v);
}

// Builds up to three Markdown tables: ordinary cases, solver cases and AMG cases. The counter
// "setup_s" sends a case to one of the last two, and the prefix "AMG-CG/" decides which.
std::string summary(const std::map<std::string, CollectingReporter::Entry>& entries)
{
    // Median time per call of every case.
    std::map<std::string, double> med;
    // All medians are needed before any row is written, because a row refers to others that can
    // come later in the map.
    for(const auto& e : entries)
    {
        med[e.first] = median(e.second.seconds);
    }

    // The machine limit of a case: the triad of its type whose working set
    // is closest to the bytes the case moves.
    struct Triad
    {
        double bytes;
        double gbs;
    };
    std::map<std::string, std::vector<Triad>> triads;
    for(const auto& e : entries)
    {
        // rfind from position 0 can match only at the start, so this is a prefix test.
        if(e.first.rfind("triad/", 0) == 0)
        {
            // Skips the six characters of "triad/" and takes the text up to the next slash, such
            // as "double".
            std::string type = e.first.substr(6, e.first.find('/', 6) - 6);
            triads[type].push_back({e.second.bytes, e.second.bytes / med[e.first] / 1e9});
        }
    }
    auto triad_for = [&](const std::string& type, double bytes) {
        // A negative distance means no triad seen yet. Without a triad of this type the result
        // stays 0, and the caller leaves the column blank.
        double best = 0.0, distance = -1.0;
        for(const Triad& t : triads[type])
        {
            // The logarithm compares sizes by factor: for a case of 2 MB, triads of 1 MB and 4 MB
            // are equally far away. On a tie the first one stays.
            const double d = std::abs(std::log(t.bytes / bytes));
            if(distance < 0.0 || d < distance)
            {
                distance = d;
                best     = t.gbs;
            }
        }
        return best;
    };

    std::ostringstream os;
    os << "| case | implementation | repetitions | median time per call (us) | spread | GB/s | "
          "time / Eigen time | time / backend time | of triad bandwidth |\n";
    os << "|---|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for(const auto& e : entries)
    {
        if(e.second.counters.count("setup_s") != 0)
        {
            continue; // solver cases have their own table
        }
        const std::string& name    = e.first;
        // "LUSolve/double/laplace3d/eigen" gives the group "LUSolve/double/laplace3d", the
        // implementation "eigen" and the type "double".
        const size_t       slash   = name.rfind('/');
        const std::string  group   = name.substr(0, slash);
        const std::string  impl    = name.substr(slash + 1);
        const size_t       first   = group.find('/');
        const std::string  type    = group.substr(first + 1, group.find('/', first + 1) - first - 1);
        const double       seconds = med[name];
        const double       gbs     = e.second.bytes / seconds / 1e9;

        // Ratios of medians.
        std::string ratio = "";
        // find rather than [], which would add an empty median for a missing case. Groups without
        // an Eigen row keep a blank ratio.
        auto        eig   = med.find(group + "/eigen");
        if(eig != med.end() && impl != "eigen")
        {
            std::ostringstream r;
            r << std::fixed << std::setprecision(2) << seconds / eig->second;
            ratio = r.str();
        }
        // Front-end calls against the backend call they wrap.
        std::string overhead = "";
        auto        backend  = med.find(group + "/velquin");
        if(impl == "local" && backend != med.end())
        {
            std::ostringstream r;
            r << std::fixed << std::setprecision(3) << seconds / backend->second;
            overhead = r.str();
        }
        std::string frac = "";
        // A case that reports no bytes must not reach triad_for, which divides by them.
        const double limit = e.second.bytes > 0 ? triad_for(type, e.second.bytes) : 0.0;
        if(limit > 0.0)
        {
            std::ostringstream f;
            // A case at 6 GB/s against a triad of 20 GB/s shows 30%.
            f << std::fixed << std::setprecision(0) << 100.0 * gbs / limit << "%";
            frac = f.str();
        }
        auto              its   = e.second.counters.find("iterations");
        const std::string label = its != e.second.counters.end()
                                      ? impl + " (" + std::to_string(std::lround(median(its->second)))
                                            + " iterations)"
                                      : impl;
        os << "| " << group << " | " << label << " | " << e.second.seconds.size() << " | "
           << std::fixed << std::setprecision(1) << seconds * 1e6 << " | " << std::setprecision(0)
           << 100.0 * spread(e.second.seconds) << "% | " << std::setprecision(2) << gbs << " | "
           << ratio << " | " << overhead << " | " << frac << " |\n";
    }

    // Solver cases: medians of the setup and solve times, iteration counts
    // and operator complexities over the repetitions.
    auto amg_case = [](const std::string& name) { return name.rfind("AMG-CG/", 0) == 0; };
    // The header is written with the first matching case, so a run without solver cases prints no
    // empty table.
    bool solvers  = false;
    for(const auto& e : entries)
    {
        if(e.second.counters.count("setup_s") == 0 || amg_case(e.first))
        {
            continue;
        }
        if(!solvers)
        {
            os << "\n| solver case | repetitions | setup (s) | solve (s) | iterations | levels | "
                  "operator complexity |\n";
            os << "|---|---:|---:|---:|---:|---:|---:|\n";
            solvers = true;
        }
        // A counter the case didn't report prints as 0 here; the AMG table leaves such cells
        // blank.
        auto med_of = [&](const char* name) {
            auto it = e.second.counters.find(name);
            return it == e.second.counters.end() ? 0.0 : median(it->second);
        };
        // The case name without the run options the framework appends.
        const std::string name = e.first.substr(0, e.first.find("/iterations:"));
        os << "| " << name << " | " << e.second.seconds.size() << " | " << std::fixed
           << std::setprecision(3) << med_of("setup_s") << " | " << med_of("solve_s") << " | "
           << std::setprecision(0) << med_of("iterations") << " | " << med_of("levels") << " | "
           << std::setprecision(2) << med_of("complexity") << " |\n";
    }

    // AMG cases: as the solver cases, with the total time (setup and solve
    // of each repetition) and the peak memory of setup, and every Velquin row
    // against the hypre row of its settings ("hypre_" and its name) and
    // against hypre's fastest row of the same problem, as ratios of medians.
    bool amg = false;
    for(const auto& e : entries)
    {
        if(e.second.counters.count("setup_s") == 0 || !amg_case(e.first))
        {
            continue;
        }
        if(!amg)
        {
            os << "\n| AMG case | repetitions | setup (s) | solve (s) | total (s) | iterations | "
                  "levels | operator complexity | setup peak (MB) | total / hypre same settings | "
                  "total / hypre best | setup peak / hypre same settings |\n";
            os << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
            amg = true;
        }
        // -1 stands for a missing case or counter; fixed and ratio turn it into a blank cell.
        auto counter = [&](const std::string& name, const char* key) {
            auto it = entries.find(name);
            if(it == entries.end())
            {
                return -1.0;
            }
            auto c = it->second.counters.find(key);
            return c == it->second.counters.end() ? -1.0 : median(c->second);
        };
        auto fixed = [](double v, int digits) {
            std::ostringstream f;
            if(v >= 0.0)
            {
                f << std::fixed << std::setprecision(digits) << v;
            }
            return f.str();
        };
        // Blank unless the first value is known and the divisor is positive, so a missing peer
        // never gives a number.
        auto ratio = [&](double a, double b) { return a >= 0.0 && b > 0.0 ? fixed(a / b, 2) : ""; };

        const std::string& name  = e.first;
        const size_t       slash = name.rfind('/');
        const std::string  group = name.substr(0, slash);
        const std::string  impl  = name.substr(slash + 1);
        // The median of the measured time per call, so it can differ from the sum of the setup and
        // solve medians beside it.
        const double       total = med[name];
        const double       peak  = counter(name, "setup_peak_mb");

        std::string same_time, best_time, same_peak;
        // The hypre rows are the reference and get no ratios of their own.
        if(impl.rfind("hypre_", 0) != 0)
        {
            const std::string peer = group + "/hypre_" + impl;
            // The test comes before med[peer], which would otherwise insert a zero time for a
            // missing peer, and the search for the best row below would then pick it up.
            if(med.count(peer) != 0)
            {
                same_time = ratio(total, med[peer]);
                same_peak = ratio(peak, counter(peer, "setup_peak_mb"));
            }
            double best = -1.0;
            for(const auto& m : med)
            {
                if(m.first.rfind(group + "/hypre_", 0) == 0 && (best < 0.0 || m.second < best))
                {
                    best = m.second;
                }
            }
            best_time = ratio(total, best);
        }
        os << "| " << name << " | " << e.second.seconds.size() << " | "
           << fixed(counter(name, "setup_s"), 3) << " | " << fixed(counter(name, "solve_s"), 3)
           << " | " << fixed(total, 3) << " | " << fixed(counter(name, "iterations"), 0) << " | "
           << fixed(counter(name, "levels"), 0) << " | " << fixed(counter(name, "complexity"), 2)
           << " | " << fixed(peak, 0) << " | " << same_time << " | " << best_time << " | "
           << same_peak << " |\n";
    }
    return os.str();
}
} // namespace

int main(int argc, char** argv)
{
    std::string summary_file;
    std::vector<char*> args;
    for(int i = 0; i < argc; ++i)
    {
        // Ten is the length of "--summary=". The option is kept for this program, and the
        // remaining arguments, program name included, go to the benchmark library.
        if(std::strncmp(argv[i], "--summary=", 10) == 0)
        {
            summary_file = argv[i] + 10;
        }
        else
        {
            args.push_back(argv[i]);
        }
    }
    int n = static_cast<int>(args.size());

#ifdef VELQUIN_BENCH_HYPRE
    // hypre's build is the MPI one: its rows run as the only process.
    MPI_Init(&argc, &argv);
    // hypre needs MPI running, so it starts after MPI_Init and is finalized before MPI_Finalize at
    // the end.
    HYPRE_Init();
#endif
    benchmark::Initialize(&n, args.data());
    // Has to come before the cases run, since they create their matrices and vectors inside the
    // run.
    velquin::init_velquin(-1, 1);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::string table = summary(reporter.entries);
    // The table goes through %s because it contains percent signs, which printf would read as
    // conversions if it were the format.
    std::printf("\n%s", table.c_str());
    if(!summary_file.empty())
    {
        // The temporary stream is flushed and closed at the end of this statement.
        std::ofstream(summary_file) << table;
    }

    velquin::stop_velquin();
    benchmark::Shutdown();
#ifdef VELQUIN_BENCH_HYPRE
    HYPRE_Finalize();
    MPI_Finalize();
#endif
    return 0;
}
