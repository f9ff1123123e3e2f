// BackUp against plain copies of the same files, each figure and its baselines
// interleaved round by round (see bench::Interleave). Every BackUp and every
// baseline is a process of its own: the program's command runs in
// dprbackup_bench_once, and each baseline that copies ends with a
// "sync -f DEST", since a backup's copies are meant to be on the disk.
//   dprbackup_bench_copy [--quick] [--rounds N]
// --quick: 1,000 units only and 3 rounds.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/command_runner.h"
#include "bench/bench_support.h"
#include "engine/path_text.h"

namespace fs = std::filesystem;

namespace {

// Unit sources and form files of about 20 KB each.
constexpr std::size_t kUnitBytes = 20 * 1024;
constexpr std::size_t kFormBytes = 20 * 1024;

std::string SelfFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// The backup folder RunCommand(1) makes for a project in its own folder.
std::string BackupFolderOf(const std::string& project)
{
    return dpr::WithDelimiter(dpr::FolderOf(project)) + dpr::NameOf(dpr::FolderOf(project)) + "_" +
           dpr::WithExt(dpr::NameOf(project), "") + "_backup";
}

struct Project {
    std::string source;
    std::string backup;
    std::vector<std::string> files;  // what a scan lists, full paths
    std::vector<std::string> units;  // the unit sources and form files among them
};

Project MakeProject(const std::string& root, std::size_t units)
{
    Project p;
    p.source = bench::GenerateProject(root + "/backup" + std::to_string(units),
                                      {units, kUnitBytes, kFormBytes, 0, "Main"});
    p.backup = BackupFolderOf(p.source);
    testing_support::CommandRunner c;
    c.selected = p.source;
    c.FProjectFile = p.source;
    c.CollectFiles();
    p.files = c.FileList();
    for (const std::string& f : p.files) {
        const std::string ext = dpr::ExtOf(f);
        if (ext == ".pas" || ext == ".dfm")
            p.units.push_back(f);
    }
    return p;
}

// A new byte at the start of each file: its contents and its time change, its size does not.
void ChangeEvery(const std::vector<std::string>& files, int round)
{
    const char byte = static_cast<char>('a' + round % 26);
    for (const std::string& f : files) {
        const int fd = ::open(f.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::pwrite(fd, &byte, 1, 0) != 1)
            std::fprintf(stderr, "cannot change %s\n", f.c_str());
        if (fd >= 0)
            ::close(fd);
    }
}

std::vector<std::string> CopyArgs(std::vector<std::string> argv, const std::vector<std::string>& files,
                                  const std::string& dest)
{
    argv.insert(argv.end(), files.begin(), files.end());
    argv.push_back(dest + "/");
    return argv;
}

void FreshFolder(const std::string& dir)
{
    bench::RemoveAll(dir);
    bench::MakeDirs(dir);
}

// The steps every case draws on, for one project.
struct Steps {
    const Project& p;
    std::string scratch;  // folders of the baselines
    std::string once = SelfFolder() + "/dprbackup_bench_once";
    std::string loop = SelfFolder() + "/dprbackup_copy_loop";

    double BackUp() const { return bench::TimeChildren({{once, "backup", p.source}}); }
    // A BackUp with history, kept snapshots enough that none is removed (as
    // rsync removes none); the first one made untimed by Interleave.
    bench::Step Snapshot(const std::string& name) const
    {
        return {name, nullptr, [this] { return bench::TimeChildren({{once, "history", p.source, "999"}}); }};
    }
    // rsync -a --link-dest=<the folder of the round before> into a new folder, then sync -f.
    bench::Step RsyncLinkDest() const
    {
        auto round = std::make_shared<int>(0);
        const std::string base = scratch + "/linkdest";
        bench::MakeDirs(base);
        auto run = [this, round, base] {
            const std::string previous = base + "/" + std::to_string(*round);
            const std::string dest = base + "/" + std::to_string(++*round);
            std::vector<std::string> rsync{"rsync", "-a"};
            if (*round > 1)
                rsync.push_back("--link-dest=" + previous);
            return bench::TimeChildren({CopyArgs(rsync, p.files, dest), {"sync", "-f", dest}});
        };
        return {"rsync -a --link-dest + sync -f", nullptr, run};
    }
    bench::Step BackUpNew() const
    {
        return {"BackUp, new folder", [this] { bench::RemoveAll(p.backup); }, [this] { return BackUp(); }};
    }
    bench::Step BackUpAgain(const std::string& name) const
    {
        return {name, nullptr, [this] { return BackUp(); }};
    }
    // cp with the given options into a fresh folder (or over the files of the last round), then sync -f.
    bench::Step Cp(const std::string& name, const std::vector<std::string>& cp, const std::string& folder,
                   bool fresh) const
    {
        const std::string dest = scratch + "/" + folder;
        bench::MakeDirs(dest);
        auto prepare = [dest, fresh] {
            if (fresh)
                FreshFolder(dest);
        };
        auto run = [this, cp, dest] {
            return bench::TimeChildren({CopyArgs(cp, p.files, dest), {"sync", "-f", dest}});
        };
        return {name, prepare, run};
    }
    bench::Step Loop() const
    {
        const std::string dest = scratch + "/loop";
        std::vector<std::string> argv{loop, dest};
        argv.insert(argv.end(), p.files.begin(), p.files.end());
        return {"minimal loop + syncfs", [dest] { FreshFolder(dest); },
                [argv] { return bench::TimeChildren({argv}); }};
    }
};

const std::vector<std::string> kCpPreserve{"cp", "--preserve=mode,timestamps"};
const std::vector<std::string> kCpPlain{"cp"};
const std::vector<std::string> kRsync{"rsync", "-a", "-I"};

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::ParseOptions(argc, argv, 7, 3);
    const bool quick = options.quick;
    const int rounds = options.rounds;
    std::vector<std::size_t> sizes{1000};
    if (!quick)
        sizes.push_back(10000);

    bench::ScratchDir dir("dprbackup-bench-copy");
    int missed = 0;
    for (std::size_t units : sizes) {
        const Project p = MakeProject(dir.Path(), units);
        const std::string n = std::to_string(units);
        const Steps s{p, dir.Path() + "/dest" + n};

        // The first BackUp, into a folder that does not exist yet.
        {
            const auto t = bench::Interleave("first BackUp, " + n + " units",
                                             {s.BackUpNew(), s.Cp("cp --preserve + sync -f", kCpPreserve, "cp", true),
                                              s.Cp("cp + sync -f", kCpPlain, "plain", true), s.Loop()},
                                             rounds);
            missed += bench::PrintRatios(
                "First BackUp of " + n + " units (new folder)",
                {{"BackUp " + n + " units, new folder", "cp --preserve=mode,timestamps + sync -f", &t[0], &t[1], 0.9},
                 {"BackUp " + n + " units, new folder", "plain cp + sync -f", &t[0], &t[2], 0},
                 {"BackUp " + n + " units, new folder", "minimal copy loop + syncfs", &t[0], &t[3], 1.2}});
        }
        // A second BackUp of the unchanged project into the folder of the first.
        {
            const auto t = bench::Interleave(
                "second BackUp, unchanged, " + n + " units",
                {s.BackUpAgain("BackUp, unchanged"), s.Cp("cp into new + sync -f", kCpPreserve, "cp", true),
                 s.Cp("cp over existing + sync -f", kCpPreserve, "over", false)},
                rounds);
            missed += bench::PrintRatios(
                "Second BackUp of " + n + " unchanged units",
                {{"BackUp " + n + " units again, unchanged", "cp --preserve into a new folder + sync -f", &t[0], &t[1],
                  0.3},
                 {"BackUp " + n + " units again, unchanged", "cp --preserve over the files + sync -f", &t[0], &t[2],
                  0}});
        }
        // A second BackUp after every unit source and form file changed.
        {
            int round = 0;
            auto change = [&p, &round] { ChangeEvery(p.units, ++round); };
            bench::Step backup = s.BackUpAgain("BackUp, all changed");
            backup.prepare = change;
            bench::Step rsync = s.Cp("rsync -a -I + sync -f", kRsync, "rsync", false);
            rsync.prepare = change;
            bench::Step over = s.Cp("cp over existing + sync -f", kCpPreserve, "over", false);
            over.prepare = change;
            const auto t = bench::Interleave("second BackUp, all changed, " + n + " units", {backup, rsync, over},
                                             rounds);
            missed += bench::PrintRatios(
                "Second BackUp of " + n + " units, every unit changed",
                {{"BackUp " + n + " units again, all changed", "rsync -a -I + sync -f", &t[0], &t[1], 1.1},
                 {"BackUp " + n + " units again, all changed", "cp --preserve over the files + sync -f", &t[0], &t[2],
                  0}});
        }
        bench::RemoveAll(p.backup);
        // BackUps with history: each a new snapshot, the unchanged files
        // hard links to the snapshot before.
        {
            const auto t = bench::Interleave("BackUp with history, unchanged, " + n + " units",
                                             {s.Snapshot("BackUp with history, unchanged"), s.RsyncLinkDest()},
                                             rounds);
            missed += bench::PrintRatios(
                "BackUp with history of " + n + " unchanged units",
                {{"BackUp " + n + " units with history, unchanged", "rsync -a --link-dest=<previous> + sync -f", &t[0],
                  &t[1], 0.5}});
        }
        {
            int round = 0;
            auto change = [&p, &round] { ChangeEvery(p.units, ++round); };
            bench::Step snapshot = s.Snapshot("BackUp with history, all changed");
            snapshot.prepare = change;
            bench::Step cp = s.Cp("cp --preserve + sync -f", kCpPreserve, "cp", true);
            cp.prepare = [&, prepare = cp.prepare] {
                change();
                prepare();
            };
            const auto t = bench::Interleave("BackUp with history, all changed, " + n + " units", {snapshot, cp},
                                             rounds);
            missed += bench::PrintRatios(
                "BackUp with history of " + n + " units, every unit changed",
                {{"BackUp " + n + " units with history, all changed", "cp --preserve=mode,timestamps + sync -f", &t[0],
                  &t[1], 0.9}});
        }
        bench::RemoveAll(p.backup);
    }
    std::printf("\n%d copy figure(s) missed their target\n", missed);
    return 0;
}
