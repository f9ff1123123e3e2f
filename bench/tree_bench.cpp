// The listing of a large folder into the folder tree, on the offscreen
// platform, against find listing the same folder, interleaved round by round
// (see bench::Interleave); and the cost per entry of a folder five times larger.
//   dprbackup_bench_tree [--quick] [--rounds N]
// --quick: 3 rounds.
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "forms/Unit4.h"

namespace {

// A folder of 10,000 folders, 5,000 project sources and 5,000 other files (not
// shown in the tree), times the scale.
struct BigFolder {
    std::string path;
    int shown = 0;
    int entries = 0;

    BigFolder(const std::string& root, const std::string& name, int scale) : path(root + "/" + name)
    {
        const int folders = 10000 * scale;
        const int projects = 5000 * scale;
        const int others = 5000 * scale;
        bench::MakeDirs(path);
        char buf[32];
        for (int i = 0; i < folders; ++i) {
            std::snprintf(buf, sizeof buf, "/Folder%06d", i);
            bench::MakeDirs(path + buf);
        }
        for (int i = 0; i < projects; ++i) {
            std::snprintf(buf, sizeof buf, "/Project%06d.dpr", i);
            bench::WriteTextFile(path + buf, 64);
        }
        for (int i = 0; i < others; ++i) {
            std::snprintf(buf, sizeof buf, "/Unit%06d.pas", i);
            bench::WriteTextFile(path + buf, 64);
        }
        shown = folders + projects;
        entries = folders + projects + others;
    }
};

struct Tree {
    std::unique_ptr<TFrame4> frame = std::make_unique<TFrame4>();

    Tree()
    {
        frame->resize(320, 240);
        frame->show();
        QApplication::processEvents();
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
    // The seconds of work until the view has settled; negative when the tree
    // does not show every folder and project of f.
    template <typename Work>
    double Timed(const BigFolder& f, Work work)
    {
        QElapsedTimer t;
        t.start();
        work();
        Settle();
        const double s = t.nsecsElapsed() / 1e9;
        return Shown() == f.shown ? s : -1;
    }
    // ShowCurrentDir of the folder into an empty tree.
    bench::Step Show(const std::string& name, const BigFolder& f)
    {
        return {name,
                [this, &f] {
                    frame->Clear();
                    QApplication::processEvents();
                    dpr::SetWorkDir(f.path);
                },
                [this, &f] { return Timed(f, [this] { frame->ShowCurrentDir(); }); }};
    }
    // The double-click on the listed folder itself: its children are removed and listed afresh.
    bench::Step Refresh(const std::string& name, const BigFolder& f)
    {
        return {name,
                [this, &f] {
                    if (Shown() != f.shown || dpr::WorkDir() != f.path) {
                        dpr::SetWorkDir(f.path);
                        frame->ShowCurrentDir();
                        Settle();
                    }
                },
                [this, &f] { return Timed(f, [this] { frame->TreeView1DblClick(); }); }};
    }
};

bench::Step Find(const std::string& name, const BigFolder& f)
{
    return {name, nullptr, [&f] {
                return bench::TimeChildren({{"find", f.path, "-maxdepth", "1", "-printf", "%y %f\\n"}});
            }};
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::ParseOptions(argc, argv, 7, 3).rounds;
    // The windows of a benchmark never need a screen (the platform is set in the build).
    ::setenv("QT_QPA_PLATFORM", DPRBACKUP_QPA_PLATFORM, 0);
    QApplication app(argc, argv);
    bench::ScratchDir dir("dprbackup-bench-tree");
    const BigFolder big(dir.Path(), "big", 1);
    const BigFolder huge(dir.Path(), "huge", 5);
    int missed = 0;
    {
        Tree tree;
        const auto t = bench::Interleave("tree, 20000 entries",
                                         {tree.Show("ShowCurrentDir", big), Find("find", big),
                                          tree.Refresh("refresh", big), Find("find", big)},
                                         rounds);
        const auto n = bench::Interleave("tree, 100000 entries against 20000",
                                         {tree.Show("ShowCurrentDir 100000", huge), tree.Show("ShowCurrentDir 20000", big),
                                          Find("find 100000", huge), Find("find 20000", big)},
                                         rounds);
        const double perBig = 1.0 / big.entries;
        const double perHuge = 1.0 / huge.entries;
        missed += bench::PrintRatios(
            "Folder tree",
            {{"Tree: ShowCurrentDir of 20000 entries", "find -maxdepth 1 of the folder", &t[0], &t[1], 2.0},
             {"Tree: double-click refresh of that folder", "find -maxdepth 1 of the folder", &t[2], &t[3], 2.0},
             {"Tree: ShowCurrentDir per entry at 100000", "per entry at 20000", &n[0], &n[1], 1.2, perHuge, perBig},
             {"find per entry at 100000 (the disk's share)", "per entry at 20000", &n[2], &n[3], 0, perHuge,
              perBig}});
    }
    std::printf("\n%d tree figure(s) missed their target\n", missed);
    return 0;
}
