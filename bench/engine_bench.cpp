// The engine's share of what the user waits for: the scan of a project and the
// unique names of a long file list (the backup against plain copies is
// copy_bench.cpp). Ends with the table of ratios and the peak memory of the
// largest runs, each measured in a child process of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/command_runner.h"
#include "bench/bench_support.h"
#include "engine/path_text.h"

namespace fs = std::filesystem;

namespace {

// Sizes of the files of the backup projects.
constexpr std::size_t kUnitBytes = 20 * 1024;
constexpr std::size_t kFormBytes = 20 * 1024;
// The project source whose "begin" comes early, and the size of its body after it.
constexpr std::size_t kBigBodyBytes = 100u * 1024 * 1024;

// The generated projects, made the first time a benchmark asks and kept for the
// whole run (the memory measurements at the end use them again).
class Workspace {
public:
    static Workspace& Get()
    {
        static Workspace w;
        return w;
    }

    // A project with small unit files, for the scan.
    const std::string& ScanProject(std::size_t units)
    {
        return Make("scan" + std::to_string(units), {units, 512, 512, 0, "Main"});
    }
    // A project with files of about 20 KB, for the backup.
    const std::string& BackupProject(std::size_t units)
    {
        return Make("backup" + std::to_string(units), {units, kUnitBytes, kFormBytes, 0, "Main"});
    }
    // The 100 MB project source and the same head alone, in the same folder.
    const std::string& BigSource() { return Make("big", {10, 512, 512, kBigBodyBytes, "Big"}); }
    const std::string& HeadSource() { return Make("big", {10, 512, 512, 0, "Head"}, "Head"); }

    const std::string& Root() const { return dir_.Path(); }

private:
    Workspace() : dir_("dprbackup-bench") {}

    const std::string& Make(const std::string& folder, const bench::ProjectShape& shape, const std::string& key = "")
    {
        const std::string k = key.empty() ? folder : key;
        auto it = projects_.find(k);
        if (it != projects_.end())
            return it->second;
        return projects_[k] = bench::GenerateProject(dir_.Path() + "/" + folder, shape);
    }

    bench::ScratchDir dir_;
    std::map<std::string, std::string> projects_;
};

// The backup folder RunCommand(1) makes for a project in its own folder.
std::string BackupFolderOf(const std::string& project)
{
    return dpr::WithDelimiter(dpr::FolderOf(project)) + dpr::NameOf(dpr::FolderOf(project)) + "_" +
           dpr::WithExt(dpr::NameOf(project), "") + "_backup";
}

// The scan of a project of range(0) units; with allOptions, with every option
// on: four form extensions, the companion files, and each unit opened and read
// for its directives up to its first begin.
void Scan(benchmark::State& state, bool allOptions)
{
    const auto units = static_cast<std::size_t>(state.range(0));
    const std::string project = Workspace::Get().ScanProject(units);
    testing_support::CommandRunner c;
    c.selected = project;
    c.FProjectFile = project;
    if (allOptions) {
        c.SetOptions({.forms = true, .companions = true, .includes = true});
    }
    for (auto _ : state) {
        c.CollectFiles();
        benchmark::DoNotOptimize(c.FileList().data());
    }
    // Project source, resource, and each unit with its form file.
    if (c.FileList().size() != 2 + 2 * units)
        state.SkipWithError("the scan listed an unexpected number of files");
    state.counters["units"] = static_cast<double>(units);
    state.counters["per_unit"] = benchmark::Counter(static_cast<double>(units),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
void BM_Scan(benchmark::State& state)
{
    Scan(state, false);
}
void BM_ScanWithOptions(benchmark::State& state)
{
    Scan(state, true);
}
BENCHMARK(BM_Scan)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ScanWithOptions)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);

void ScanSource(benchmark::State& state, const std::string& project)
{
    testing_support::CommandRunner c;
    c.selected = project;
    c.FProjectFile = project;
    for (auto _ : state) {
        c.CollectFiles();
        benchmark::DoNotOptimize(c.FileList().data());
    }
    if (c.FileList().size() != 2 + 2 * 10)
        state.SkipWithError("the scan listed an unexpected number of files");
}
void BM_ScanBigSource(benchmark::State& state)
{
    ScanSource(state, Workspace::Get().BigSource());
}
void BM_ScanHeadOnly(benchmark::State& state)
{
    ScanSource(state, Workspace::Get().HeadSource());
}
BENCHMARK(BM_ScanHeadOnly)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_ScanBigSource)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// UniqueName for every entry, from the last to the first, each entry replaced by
// its name as CopyFiles does: the public function called in a loop, with
// range(1) files of each name spread over folders.
void BM_UniqueName(benchmark::State& state)
{
    const auto entries = static_cast<std::size_t>(state.range(0));
    const auto perName = static_cast<std::size_t>(state.range(1));
    const std::size_t names = entries / perName;
    std::vector<std::string> list;
    for (std::size_t e = 0; e < entries; ++e)
        list.push_back("/work/p/dir" + std::to_string(e / names) + "/Unit" + std::to_string(e % names) + ".pas");
    testing_support::CommandRunner c;
    for (auto _ : state) {
        state.PauseTiming();
        c.MutableFileList() = list;
        state.ResumeTiming();
        for (std::size_t k = entries; k-- > 0;)
            c.MutableFileList()[k] = c.UniqueName(k);
    }
    std::size_t tildes = 0;
    for (const std::string& n : c.MutableFileList())
        tildes += static_cast<std::size_t>(std::count(n.begin(), n.end(), '~'));
    // Each name's files get 0, 1, ..., perName - 1 tildes.
    if (tildes != names * perName * (perName - 1) / 2)
        state.SkipWithError("UniqueName gave unexpected names");
}
BENCHMARK(BM_UniqueName)->Args({1000, 10})->Args({2000, 10})->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The unique names as a backup makes them: CopyFiles of 10,000 small files,
// range(0) of each name (1: all names distinct, the baseline), into a new folder.
class EqualNames {
public:
    static EqualNames& Get(std::size_t perName)
    {
        static std::map<std::size_t, std::unique_ptr<EqualNames>> sets;
        auto& p = sets[perName];
        if (!p)
            p.reset(new EqualNames(perName));
        return *p;
    }
    std::vector<std::string> files;
    std::string project;

private:
    explicit EqualNames(std::size_t perName)
    {
        constexpr std::size_t kEntries = 10000;
        const std::size_t names = kEntries / perName;
        const std::string root = Workspace::Get().Root() + "/names" + std::to_string(perName);
        project = root + "/Calc/Main.dpr";
        bench::WriteTextFile(project, 256);
        for (std::size_t e = 0; e < kEntries; ++e) {
            files.push_back(root + "/Calc/dir" + std::to_string(e / names) + "/Unit" + std::to_string(e % names) +
                            ".pas");
            bench::WriteTextFile(files.back(), 256);
        }
    }
};
void BM_CopyFilesNames(benchmark::State& state)
{
    const auto perName = static_cast<std::size_t>(state.range(0));
    EqualNames& set = EqualNames::Get(perName);
    testing_support::CommandRunner c;
    c.selected = set.project;
    c.FProjectFile = set.project;
    c.FDestDir = dpr::FolderOf(set.project);
    c.FMode = dpr::kBackUp;
    const std::string folder = BackupFolderOf(set.project);
    for (auto _ : state) {
        state.PauseTiming();
        bench::RemoveAll(folder);
        c.MutableFileList() = set.files;
        state.ResumeTiming();
        c.CopyFiles();
    }
    std::size_t tildes = 0;
    for (const std::string& n : c.MutableFileList())
        tildes += static_cast<std::size_t>(std::count(n.begin(), n.end(), '~'));
    if (c.NoticeVisible() || c.MutableFileList().size() != set.files.size() ||
        tildes != set.files.size() / perName * perName * (perName - 1) / 2)
        state.SkipWithError("CopyFiles gave unexpected names");
    bench::RemoveAll(folder);
}
BENCHMARK(BM_CopyFilesNames)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

std::string SelfFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// Peak memory of one command run alone in a child process.
bench::ChildResult Once(const std::string& what, const std::string& project)
{
    return bench::RunChild({SelfFolder() + "/dprbackup_bench_once", what, project}, true);
}

double Ms(double seconds)
{
    return seconds < 0 ? -1 : seconds * 1e3;
}
double Us(double seconds)
{
    return seconds < 0 ? -1 : seconds * 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // With a filter only the chosen benchmarks run: no memory figures then.
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
    bench::CollectingReporter r;
    bench::RunBenchmarks(argc, argv, r);

    auto perUnit = [&](const std::string& name, double n) {
        const double s = r.Seconds(name);
        return s < 0 ? -1 : Us(s) / n;
    };
    std::vector<bench::Row> rows;
    rows.push_back({"Scan per unit at 10000 units", perUnit("BM_Scan/10000", 10000), "us", "per unit at 1000 units",
                    perUnit("BM_Scan/1000", 1000), 1.5});
    rows.push_back({"Scan per unit at 10000 units, every option on", perUnit("BM_ScanWithOptions/10000", 10000), "us",
                    "per unit, options off", perUnit("BM_Scan/10000", 10000), 0});
    rows.push_back({"Scan of a 100 MB project source", Us(r.Seconds("BM_ScanBigSource")), "us",
                    "scan of its head alone", Us(r.Seconds("BM_ScanHeadOnly")), 1.5});
    rows.push_back({"CopyFiles of 10000 files, 10 of each name", Ms(r.Seconds("BM_CopyFilesNames/10")), "ms",
                    "10000 files, names all distinct", Ms(r.Seconds("BM_CopyFilesNames/1")), 1.5});
    rows.push_back({"CopyFiles of 10000 files, 100 of each name", Ms(r.Seconds("BM_CopyFilesNames/100")), "ms",
                    "10000 files, names all distinct", Ms(r.Seconds("BM_CopyFilesNames/1")), 1.5});
    rows.push_back({"UniqueName loop per entry, 2000 entries x10", perUnit("BM_UniqueName/2000/10", 2000), "us",
                    "per entry, 1000 entries x10", perUnit("BM_UniqueName/1000/10", 1000), 0});
    int missed = bench::PrintTable("Engine: times and ratios (medians)", rows);
    if (filtered) {
        std::printf("\n%d engine figure(s) missed their target\n", missed);
        return 0;
    }

    // Peak memory, each command alone in a child process.
    Workspace& w = Workspace::Get();
    const auto small = Once("scan", w.ScanProject(10));
    const auto head = Once("scan", w.HeadSource());
    const auto big = Once("scan", w.BigSource());
    const auto scan10k = Once("scan", w.ScanProject(10000));
    const std::string largest = w.BackupProject(10000);
    bench::RemoveAll(BackupFolderOf(largest));
    const auto backup10k = Once("backup", largest);
    bench::RemoveAll(BackupFolderOf(largest));
    // The child's own peak (VmHWM), which it prints as it ends.
    auto mib = [](const bench::ChildResult& c) {
        return c.status == 0 && !c.output.empty() ? std::stol(c.output) / 1024.0 : -1.0;
    };
    std::vector<bench::Row> memory{
        {"peak memory, scan of the 100 MB source", mib(big), "MiB", "scan of its head alone", mib(head), 1.5},
        {"peak memory, scan of 10000 units", mib(scan10k), "MiB", "scan of 10 units", mib(small), 0},
        {"peak memory, BackUp of 10000 units (largest)", mib(backup10k), "MiB", "scan of 10 units", mib(small), 0},
    };
    missed += bench::PrintTable("Engine: peak memory (VmHWM of a child running one command)", memory);
    std::printf("\n%d engine figure(s) missed their target\n", missed);
    return 0;
}
