// What the benchmark programs share: a scratch folder, generated projects,
// child processes with their resource use, and the table of ratios printed at
// the end of a run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents on destruction.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Writes a file of exactly size bytes of text lines (making its folders).
void WriteTextFile(const std::string& path, std::size_t size, const std::string& line = "");
// Makes a folder and its parents.
void MakeDirs(const std::string& path);
// Removes a file or a folder with its contents; nothing when it does not exist.
void RemoveAll(const std::string& path);

// The shape of a generated project: folder/Calc/Main.dpr with Main.res and the units
// Unit1..UnitN, each with a form file, listed one per line as the development
// system writes them ("Unit1 in 'Unit1.pas' {Form1},").
struct ProjectShape {
    std::size_t units = 10;
    std::size_t unitBytes = 1024;  // size of each .pas
    std::size_t formBytes = 1024;  // size of each .dfm
    std::size_t bodyBytes = 0;     // size of the program body after "begin"
    std::string name = "Main";
};
// Returns the full path of the project source.
std::string GenerateProject(const std::string& folder, const ProjectShape& shape);

// The result of a child process.
struct ChildResult {
    int status = -1;         // exit code, or -1 when it did not exit normally
    double seconds = 0;      // wall time from spawn to exit
    long maxRssKiB = 0;      // ru_maxrss: never below the parent's peak at the spawn
    std::string output;      // what it wrote to stdout, when asked for
};
// Runs argv[0] (searched in PATH) with the arguments, stdout (unless kept) and
// stderr sent to /dev/null, and waits for it.
ChildResult RunChild(const std::vector<std::string>& argv, bool keepOutput = false);

// Collects every run a benchmark program reports while printing as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& reports) override;
    // Median seconds per iteration of a benchmark (name without the repetition
    // and iteration suffixes, e.g. "BM_Scan/1000"); negative when it did not run.
    double Seconds(const std::string& name) const;
    // The mean of a user counter over the repetitions; negative when missing.
    double Counter(const std::string& name, const std::string& counter) const;

private:
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, std::map<std::string, std::vector<double>>> counters_;
};

// One line of the final table: a figure, what it is compared against, the
// ratio, and the target the ratio must not exceed (0: no target).
struct Row {
    std::string figure;
    double value = -1;
    std::string unit;         // "ms", "us", "MiB"
    std::string baseline;
    double baselineValue = -1;
    double target = 0;
};
// Prints the table; returns the number of rows that missed their target.
int PrintTable(const std::string& title, const std::vector<Row>& rows);

// One step of an interleaved comparison: prepare (untimed), then run, which
// returns the seconds it took, negative when it failed.
struct Step {
    std::string name;
    std::function<void()> prepare;
    std::function<double()> run;
};
// Seconds of each step in each round: seconds[step][round].
using Rounds = std::vector<std::vector<double>>;
// Runs every step once untimed (to fill the caches and the existing folders),
// then the steps in turn, round after round (A, B, A, B, ...), each prepared,
// then timed after a sync, so that the load of the machine changes alike for a
// figure and its baseline. Prints the steps' times as they come.
Rounds Interleave(const std::string& title, const std::vector<Step>& steps, int rounds);

// The options of the interleaving programs: --quick, and --rounds N (the
// rounds otherwise: rounds, or quickRounds with --quick).
struct Options {
    bool quick = false;
    int rounds = 0;
};
Options ParseOptions(int argc, char** argv, int rounds, int quickRounds);

// The wall time of a child process, or of several one after the other (as
// "cp ...; sync -f DEST"); negative when one failed.
double TimeChildren(const std::vector<std::vector<std::string>>& commands);

// One line of a table of interleaved ratios: the figure's and the baseline's
// seconds of each round (times the scale, e.g. 1/entries for a cost per entry),
// and the target the median ratio must not exceed (0: no target).
struct RatioRow {
    std::string figure;
    std::string baseline;
    const std::vector<double>* figureSeconds = nullptr;
    const std::vector<double>* baselineSeconds = nullptr;
    double target = 0;
    double figureScale = 1;
    double baselineScale = 1;
};
// Prints the median times and the min/median/max of the ratio of each round;
// returns the number of rows whose median ratio missed its target.
int PrintRatios(const std::string& title, const std::vector<RatioRow>& rows);

// Runs the registered benchmarks with a CollectingReporter.
void RunBenchmarks(int argc, char** argv, CollectingReporter& reporter);

} // namespace bench
