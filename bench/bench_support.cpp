/*
 * Builds the inputs of the benchmark programs, runs commands as child processes and turns the
 * measured times into tables of ratios. Programs that compare whole commands pass steps to
 * Interleave, whose run functions can time children through TimeChildren and RunChild; the seconds
 * per round then go to PrintRatios. In-process benchmarks go through RunBenchmarks into a
 * CollectingReporter, whose medians and means can fill the rows of PrintTable. A negative number
 * stands for a failed or absent measurement throughout, and the table functions test for it before
 * they divide.
 */
#include "bench/bench_support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; RunChild passes it on so that children inherit the
// environment.
extern char** environ;

namespace fs = std::filesystem;

namespace bench {

// An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X's in place, hence the
// writable, null-terminated copy of the pattern.
ScratchDir::ScratchDir(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("cannot make a scratch folder under " + pattern);
    // Symbolic links are resolved, so paths built from Path() have one canonical form.
    path_ = fs::canonical(buf.data()).string();
}

ScratchDir::~ScratchDir()
{
    // The working directory may lie inside the folder, so the process leaves it before the
    // removal. The error codes keep a failure from throwing out of the destructor.
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(path_, ec);
}

void MakeDirs(const std::string& path)
{
    fs::create_directories(path);
}

void RemoveAll(const std::string& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

void WriteTextFile(const std::string& path, std::size_t size, const std::string& line)
{
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    // A block built from an empty line would never grow, so an empty argument selects the default
    // text.
    const std::string text = line.empty() ? std::string("  Caption := 'dprbackup benchmark filler text';\n") : line;
    std::string block;
    while (block.size() < 64 * 1024)
        block += text;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    // Whole blocks are written until the rest is shorter than one, and the last write is cut to
    // fit, even in the middle of a line. With the default 48-byte line the block is 65,568 bytes,
    // so a size of 100,000 takes one write of 65,568 and one of 34,432. A size of 0 leaves an
    // empty file.
    std::size_t left = size;
    while (left > 0) {
        std::size_t n = std::min(left, block.size());
        if (std::fwrite(block.data(), 1, n, f) != n) {
            std::fclose(f);
            throw std::runtime_error("cannot write " + path);
        }
        left -= n;
    }
    std::fclose(f);
}

std::string GenerateProject(const std::string& folder, const ProjectShape& shape)
{
    const std::string dir = folder + "/Calc";
    fs::create_directories(dir);
    std::string dpr = "program " + shape.name + ";\n\nuses\n  QForms,\n";
    for (std::size_t i = 1; i <= shape.units; ++i) {
        const std::string n = std::to_string(i);
        dpr += "  Unit" + n + " in 'Unit" + n + ".pas' {Form" + n + "}";
        // The last unit closes the uses clause: with two units, Unit1's line ends in a comma and
        // Unit2's in a semicolon.
        dpr += i == shape.units ? ";\n" : ",\n";
        WriteTextFile(dir + "/Unit" + n + ".pas", shape.unitBytes, "  Form" + n + ".Caption := 'unit text';\n");
        WriteTextFile(dir + "/Unit" + n + ".dfm", shape.formBytes, "  object Label" + n + ": TLabel end\n");
    }
    dpr += "\n{$R *.res}\n\nbegin\n  Application.Initialize;\n";
    const std::string path = dir + "/" + shape.name + ".dpr";
    {
        std::ofstream out(path, std::ios::binary);
        out << dpr;
        // The program body: plain statements, none of which matters to the scan.
        const std::string stmt = "  Application.ProcessMessages; Writeln('statement of the program body');\n";
        std::string block;
        while (block.size() < 1024 * 1024)
            block += stmt;
        // The body is cut to exactly bodyBytes, so its last statement may be incomplete; 0 writes
        // none. The closing lines that follow are not counted in it.
        std::size_t left = shape.bodyBytes;
        while (left > 0) {
            std::size_t n = std::min(left, block.size());
            out.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        out << "  Application.Run;\nend.\n";
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }
    WriteTextFile(dir + "/" + shape.name + ".res", 2048, "resource\n");
    return path;
}

ChildResult RunChild(const std::vector<std::string>& argv, bool keepOutput)
{
    ChildResult result;
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the spawn. The cast only meets the
    // signature, as posix_spawnp does not modify the arguments.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The value -1 marks an end that was not opened, which the later closes and the read loop
    // test. If the pipe cannot be made, stdout goes to /dev/null and output stays empty.
    int fds[2] = {-1, -1};
    // Close-on-exec keeps the child from holding the pipe's own descriptors; the duplicate made as
    // descriptor 1 does not carry that flag and stays open.
    if (keepOutput && ::pipe2(fds, O_CLOEXEC) == 0)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before reading, or the read loop would never see the
    // end of the output.
    if (fds[1] >= 0)
        ::close(fds[1]);
    // A command that could not be spawned returns the defaults: status -1 and 0 seconds.
    if (rc != 0) {
        if (fds[0] >= 0)
            ::close(fds[0]);
        return result;
    }
    // The output is drained before the wait, since a child that fills the pipe would block and
    // never exit. A read interrupted by a signal is repeated.
    if (fds[0] >= 0) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                result.output.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
    }
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also returns the resource use of this one child.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxRssKiB = usage.ru_maxrss;
    return result;
}

namespace {
// Only the function name and its arguments form the key, so all repetitions of "BM_Scan" with
// argument 1000 gather under "BM_Scan/1000".
std::string KeyOf(const benchmark::BenchmarkReporter::Run& run)
{
    std::string key = run.run_name.function_name;
    if (!run.run_name.args.empty())
        key += "/" + run.run_name.args;
    return key;
}

// Takes a copy because it sorts. An even count averages the middle two: {4, 1, 2, 3} gives 2.5. An
// empty list gives -1.
double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}
} // namespace

void CollectingReporter::ReportRuns(const std::vector<Run>& reports)
{
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
        // Aggregate rows such as the library's own means would be counted as extra samples, and
        // zero iterations would divide by zero below.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
            continue;
        const std::string key = KeyOf(run);
        // The accumulated time covers all iterations of the run, so each repetition adds one
        // sample of seconds per iteration.
        seconds_[key].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        for (const auto& [name, counter] : run.counters)
            counters_[key][name].push_back(counter.value);
    }
}

double CollectingReporter::Seconds(const std::string& name) const
{
    auto it = seconds_.find(name);
    return it == seconds_.end() ? -1 : Median(it->second);
}

double CollectingReporter::Counter(const std::string& name, const std::string& counter) const
{
    auto it = counters_.find(name);
    if (it == counters_.end())
        return -1;
    auto c = it->second.find(counter);
    if (c == it->second.end() || c->second.empty())
        return -1;
    double sum = 0;
    for (double v : c->second)
        sum += v;
    return sum / static_cast<double>(c->second.size());
}

int PrintTable(const std::string& title, const std::vector<Row>& rows)
{
    std::printf("\n== %s\n", title.c_str());
    std::printf("%-44s %12s   %-34s %12s %8s %8s\n", "figure", "value", "baseline", "value", "ratio", "target");
    int missed = 0;
    for (const Row& r : rows) {
        char value[32] = "-";
        char base[32] = "-";
        char ratio[32] = "-";
        char target[32] = "-";
        if (r.value >= 0)
            std::snprintf(value, sizeof value, "%.3f %s", r.value, r.unit.c_str());
        if (r.baselineValue >= 0)
            std::snprintf(base, sizeof base, "%.3f %s", r.baselineValue, r.unit.c_str());
        bool miss = false;
        // Without a value and a positive baseline there is no ratio; the row shows "-" and does
        // not count as missed. A value of 12 against 10 with target 1.1 shows 1.20x and is missed.
        if (r.value >= 0 && r.baselineValue > 0) {
            const double q = r.value / r.baselineValue;
            std::snprintf(ratio, sizeof ratio, "%.2fx", q);
            miss = r.target > 0 && q > r.target;
        }
        if (r.target > 0)
            std::snprintf(target, sizeof target, "%.2fx", r.target);
        std::printf("%-44s %12s   %-34s %12s %8s %8s%s\n", r.figure.c_str(), value, r.baseline.c_str(), base,
                    ratio, target, miss ? "  MISSED" : "");
        missed += miss;
    }
    std::fflush(stdout);
    return missed;
}

Rounds Interleave(const std::string& title, const std::vector<Step>& steps, int rounds)
{
    std::printf("\n-- %s: %d round(s) of", title.c_str(), rounds);
    for (const Step& s : steps)
        std::printf(" [%s]", s.name.c_str());
    std::printf("\n");
    std::fflush(stdout);
    Rounds seconds(steps.size());
    // Round -1 is the warm-up: its steps are prepared and run like the others, but their times are
    // neither kept nor printed.
    for (int r = -1; r < rounds; ++r) {
        if (r >= 0)
            std::printf("round %d:", r + 1);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // Preparation and the sync stay outside the timed call, so that writes left over from
            // them or from the previous step do not burden this one.
            if (steps[i].prepare)
                steps[i].prepare();
            ::sync();
            const double t = steps[i].run();
            if (r < 0)
                continue;
            // A failed step's negative time is stored too, which keeps the indexes of all steps
            // aligned by round.
            seconds[i].push_back(t);
            std::printf(" %.1f", t < 0 ? -1.0 : t * 1e3);
        }
        if (r >= 0) {
            std::printf(" ms\n");
            std::fflush(stdout);
        }
    }
    return seconds;
}

Options ParseOptions(int argc, char** argv, int rounds, int quickRounds)
{
    Options o;
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick")
            o.quick = true;
        else if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            given = std::atoi(argv[++i]);
    }
    // A positive --rounds wins over --quick, wherever it stands. atoi gives 0 for text that is not
    // a number, which falls back to the defaults, as does --rounds without a value.
    o.rounds = given > 0 ? given : o.quick ? quickRounds : rounds;
    return o;
}

// Adds up the children's own times and stops at the first one that fails, so later commands are
// not run.
double TimeChildren(const std::vector<std::vector<std::string>>& commands)
{
    double total = 0;
    for (const auto& argv : commands) {
        const ChildResult c = RunChild(argv);
        if (c.status != 0)
            return -1;
        total += c.seconds;
    }
    return total;
}

int PrintRatios(const std::string& title, const std::vector<RatioRow>& rows)
{
    std::printf("\n== %s\n", title.c_str());
    std::printf("%-50s %-44s %10s %10s  %-20s %7s\n", "figure", "baseline", "figure", "baseline",
                "ratio min/med/max", "target");
    int missed = 0;
    for (const RatioRow& r : rows) {
        std::vector<double> ratios;
        std::vector<double> f;
        std::vector<double> b;
        // A missing list gives 0 rounds, which marks the row as failed; lists of different length
        // are compared over the shorter one.
        const std::size_t n = r.figureSeconds && r.baselineSeconds
                                  ? std::min(r.figureSeconds->size(), r.baselineSeconds->size())
                                  : 0;
        bool failed = n == 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double fi = (*r.figureSeconds)[i] * r.figureScale;
            const double bi = (*r.baselineSeconds)[i] * r.baselineScale;
            // One bad round fails the whole row, even when the others are good.
            if (fi < 0 || bi <= 0) {
                failed = true;
                continue;
            }
            f.push_back(fi);
            b.push_back(bi);
            ratios.push_back(fi / bi);
        }
        char ratio[64] = "failed";
        char target[32] = "-";
        char ft[32] = "-";
        char bt[32] = "-";
        bool miss = false;
        if (!failed) {
            std::sort(ratios.begin(), ratios.end());
            // The median is taken over the ratios of each round, not as a ratio of medians.
            // Figures {1, 4, 3} against {1, 2, 3} give ratios 1, 2, 1 and a median of 1, where the
            // medians 3 and 2 would give 1.5.
            const double med = Median(ratios);
            std::snprintf(ratio, sizeof ratio, "%.2f/%.2f/%.2f", ratios.front(), med, ratios.back());
            miss = r.target > 0 && med > r.target;
            // Times in ms, or in us when scaled to a cost per entry.
            const bool perItem = r.figureScale != 1;
            // The figure's scale sets the unit of both columns: 0.2 s with a scale of 1/10000
            // prints as 20.000 us, and unscaled as 200.0 ms.
            std::snprintf(ft, sizeof ft, perItem ? "%.3f us" : "%.1f ms", Median(f) * (perItem ? 1e6 : 1e3));
            std::snprintf(bt, sizeof bt, perItem ? "%.3f us" : "%.1f ms", Median(b) * (perItem ? 1e6 : 1e3));
        }
        if (r.target > 0)
            std::snprintf(target, sizeof target, "%.2fx", r.target);
        std::printf("%-50s %-44s %10s %10s  %-20s %7s%s\n", r.figure.c_str(), r.baseline.c_str(), ft, bt, ratio,
                    target, miss ? "  MISSED" : failed ? "  FAILED" : "");
        // A failed row counts in the result as well as a missed one.
        missed += miss || failed;
    }
    std::fflush(stdout);
    return missed;
}

void RunBenchmarks(int argc, char** argv, CollectingReporter& reporter)
{
    // Initialize takes the library's own flags out of argv and lowers argc; the caller's argc is a
    // separate copy and keeps its old value.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

} // namespace bench
