// The listing of a large folder into the folder tree, on the offscreen
// platform, against find listing the same folder in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "engine/path_text.h"
#include "forms/Unit4.h"

namespace {

constexpr int kFolders = 10000;
constexpr int kProjects = 5000;
constexpr int kOtherFiles = 5000;  // not shown in the tree
constexpr int kShown = kFolders + kProjects;

struct Fixture {
    bench::ScratchDir dir{"dprbackup-bench-tree"};
    std::string big = dir.Path() + "/big";
    std::unique_ptr<TFrame4> frame;

    Fixture()
    {
        bench::MakeDirs(big);
        char name[32];
        for (int i = 0; i < kFolders; ++i) {
            std::snprintf(name, sizeof name, "/Folder%05d", i);
            bench::MakeDirs(big + name);
        }
        for (int i = 0; i < kProjects; ++i) {
            std::snprintf(name, sizeof name, "/Project%05d.dpr", i);
            bench::WriteTextFile(big + name, 64);
        }
        for (int i = 0; i < kOtherFiles; ++i) {
            std::snprintf(name, sizeof name, "/Unit%05d.pas", i);
            bench::WriteTextFile(big + name, 64);
        }
        frame = std::make_unique<TFrame4>();
        frame->resize(320, 240);
        frame->show();
        QApplication::processEvents();
    }

    static Fixture& Get()
    {
        static Fixture f;
        return f;
    }

    // What the user waits for after the tree changed: pending sorting and
    // layout, and one paint of the view.
    void Settle()
    {
        QApplication::processEvents();
        frame->TreeView1->viewport()->repaint();
    }

    int Shown() const
    {
        QTreeWidgetItem* node = frame->Selected();
        return node ? node->childCount() : -1;
    }
};

// ShowCurrentDir with the large folder as the working directory, into an empty tree.
void BM_ShowCurrentDir(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    for (auto _ : state) {
        state.PauseTiming();
        f.frame->Clear();
        QApplication::processEvents();
        dpr::SetWorkDir(f.big);
        state.ResumeTiming();
        f.frame->ShowCurrentDir();
        f.Settle();
    }
    if (f.Shown() != kShown)
        state.SkipWithError("the tree did not show every folder and project");
}
BENCHMARK(BM_ShowCurrentDir)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// The double-click on the listed folder itself: its children are removed and
// listed afresh.
void BM_Refresh(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    dpr::SetWorkDir(f.big);
    f.frame->ShowCurrentDir();
    f.Settle();
    for (auto _ : state) {
        f.frame->TreeView1DblClick();
        f.Settle();
    }
    if (f.Shown() != kShown)
        state.SkipWithError("the tree did not show every folder and project");
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_FindBaseline(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    for (auto _ : state) {
        if (bench::RunChild({"find", f.big, "-maxdepth", "1", "-printf", "%y %f\\n"}).status != 0)
            state.SkipWithError("find failed");
    }
}
BENCHMARK(BM_FindBaseline)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    // The windows of a benchmark never need a screen.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::CollectingReporter r;
    bench::RunBenchmarks(argc, argv, r);

    const double find = r.Seconds("BM_FindBaseline") * 1e3;
    const std::string what = "find -maxdepth 1 of the folder";
    std::vector<bench::Row> rows{
        {"Tree: ShowCurrentDir of 20000 entries", r.Seconds("BM_ShowCurrentDir") * 1e3, "ms", what, find, 3.0},
        {"Tree: double-click refresh of that folder", r.Seconds("BM_Refresh") * 1e3, "ms", what, find, 3.0},
    };
    const int missed = bench::PrintTable("Folder tree: times and ratios (medians)", rows);
    std::printf("\n%d tree figure(s) missed their target\n", missed);
    Fixture::Get().frame.reset();
    return 0;
}
