// BackUps with history: a snapshot per BackUp in the backup folder, its
// unchanged files second names of the snapshot's before it, the oldest beyond
// the number kept removed, and nothing of the user's ever touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/snapshots.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "tests/support/temp_dir.h"

#ifdef __linux__
#include <cstdlib>
#include <unistd.h>
#endif

namespace {

using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;
using Files = std::map<std::string, std::string>;

// 2027-01-02 11:08:30 UTC, a day's worth of seconds, and an hour's.
constexpr std::int64_t kStart = 1798888110;
constexpr std::int64_t kDay = 24 * 60 * 60;

// The backup name => the project file it copies.
const std::map<std::string, std::string> kSources = {
    {"Main.dpr", "Main.dpr"},   {"Main.res", "Main.res"},   {"Unit1.pas", "Unit1.pas"},
    {"Unit1.dfm", "Unit1.dfm"}, {"Unit2.pas", "Unit2.pas"}, {"Unit5.pas", "sub/Unit5.pas"},
};

std::string NameAt(std::int64_t t, int n = 1)
{
    return dpr::SnapshotName(os::local_time(t), n);
}

// The names of the entries of folder.
std::set<std::string> EntriesOf(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

struct HistoryProject {
    HistoryProject()
    {
        dir.Write("Calc/Main.dpr", "program Main;\r\nuses\r\n  Unit1 in 'Unit1.pas' {Form1},\r\n  Unit2,\r\n"
                                   "  Unit5 in 'sub\\Unit5.pas';\r\nbegin\r\nend.\r\n");
        for (const auto& [name, from] : kSources)
            if (name != "Main.dpr")
                dir.Write("Calc/" + from, "content of " + from);
        backup = dir / "Calc/Calc_Main_backup";
    }

    dpr::CommandRequest Request(std::int64_t started, int kept, int mode = dpr::kBackUp) const
    {
        dpr::CommandRequest request;
        request.mode = mode;
        request.selectedPath = dir / "Calc/Main.dpr";
        request.options.history = kept;
        request.started = started;
        return request;
    }

    // A BackUp that must copy everything without a failure.
    dpr::CommandOutcome BackUp(std::int64_t started, int kept)
    {
        dpr::CommandOutcome outcome = dpr::RunRequest(Request(started, kept));
        EXPECT_FALSE(outcome.raised);
        EXPECT_FALSE(outcome.notice);
        EXPECT_EQ(outcome.failedCount, 0u);
        return outcome;
    }

    // What the sources hold now, by backup name.
    Files Sources() const
    {
        Files files;
        for (const auto& [name, from] : kSources)
            files[name] = ReadFile(dir / ("Calc/" + from));
        return files;
    }

    os::FileId IdOf(const std::string& snapshot, const std::string& name) const
    {
        return os::file_id(backup + "/" + snapshot + "/" + name).value_or(os::FileId{});
    }

    TempDir dir;
    std::string backup;
};

TEST(SnapshotNames, OnlyARealDateAndTimeWithAnOptionalCountIsASnapshotsName)
{
    struct Case {
        const char* name;
        bool snapshot;
        int n;
    };
    const Case cases[] = {
        {"2027-01-02_110830", true, 1},     {"2027-01-02_110830_2", true, 2},  {"2027-01-02_110830_12", true, 12},
        {"2028-02-29_235959", true, 1},     {"2000-02-29_000000", true, 1},    {"2027-01-02_110830.txt", false, 0},
        {"2027-13-45_999999", false, 0},    {"2027-02-29_120000", false, 0},   {"1900-02-29_120000", false, 0},
        {"2027-04-31_120000", false, 0},    {"2027-01-02_240000", false, 0},   {"2027-01-02_116000", false, 0},
        {"2027-01-02_110860", false, 0},    {"2027-00-02_110830", false, 0},   {"2027-01-00_110830", false, 0},
        {"2027-01-02_110830_1", false, 0},  {"2027-01-02_110830_02", false, 0}, {"2027-01-02_110830_", false, 0},
        {"2027-01-02_110830_2x", false, 0}, {"2027-1-2_110830", false, 0},     {"x2027-01-02_110830", false, 0},
        {"2027-01-02 110830", false, 0},    {"２027-01-02_110830", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stamp = dpr::ParseSnapshotName(c.name);
        ASSERT_EQ(stamp.has_value(), c.snapshot);
        if (stamp) {
            EXPECT_EQ(stamp->n, c.n);
            EXPECT_EQ(dpr::SnapshotName(stamp->time, stamp->n), c.name) << "the name made back";
        }
    }
    EXPECT_EQ(dpr::SnapshotName({2027, 1, 2, 11, 8, 30}), "2027-01-02_110830");
    // By time, then by count: "_10" after "_9".
    EXPECT_TRUE(dpr::SnapshotBefore(*dpr::ParseSnapshotName("2027-01-02_110830_9"),
                                    *dpr::ParseSnapshotName("2027-01-02_110830_10")));
    EXPECT_TRUE(dpr::SnapshotBefore(*dpr::ParseSnapshotName("2027-01-02_110830_10"),
                                    *dpr::ParseSnapshotName("2027-01-02_110831")));
}

// Three BackUps with a change between each, two kept: the two newest are
// left, each file as its source was at its BackUp, an unchanged file one
// file in both, a changed one a file of its own.
TEST(History, ThreeBackUpsKeepTheTwoNewestAndShareTheUnchangedFiles)
{
    HistoryProject p;
    const std::int64_t t1 = kStart, t2 = kStart + kDay, t3 = kStart + 2 * kDay;
    p.BackUp(t1, 2);
    p.dir.Write("Calc/Unit1.pas", "changed before the second");
    const Files second = p.Sources();
    p.BackUp(t2, 2);
    p.dir.Write("Calc/sub/Unit5.pas", "changed before the third, and longer");
    const Files third = p.Sources();
    const dpr::CommandOutcome outcome = p.BackUp(t3, 2);

    EXPECT_EQ(EntriesOf(p.backup), (std::set<std::string>{NameAt(t2), NameAt(t3)}));
    EXPECT_EQ(Snapshot(p.backup + "/" + NameAt(t2)), second);
    EXPECT_EQ(Snapshot(p.backup + "/" + NameAt(t3)), third);
    for (const auto& [name, from] : kSources) {
        SCOPED_TRACE(name);
        EXPECT_EQ(p.IdOf(NameAt(t2), name) == p.IdOf(NameAt(t3), name), name != "Unit5.pas");
    }
    // The list of a first BackUp.
    ASSERT_TRUE(outcome.files);
    EXPECT_EQ(*outcome.files,
              (dpr::FileList{"Main.dpr", "Main.res", "Unit1.pas", "Unit1.dfm", "Unit2.pas", "Unit5.pas"}));
    EXPECT_EQ(EntriesOf(p.dir / "Calc").count("Calc_Main_backup"), 1u);

    // UnitFiles makes its snapshots in its own folder.
    const dpr::CommandOutcome units = dpr::RunRequest(p.Request(t3, 2, dpr::kUnitFiles));
    EXPECT_FALSE(units.raised);
    EXPECT_EQ(EntriesOf(p.dir / "Calc/Calc_Main_Units"), (std::set<std::string>{NameAt(t3)}));
    EXPECT_EQ(EntriesOf(p.dir / ("Calc/Calc_Main_Units/" + NameAt(t3))),
              (std::set<std::string>{"Unit1.pas", "Unit2.pas", "Unit5.pas"}));
}

// With the folders kept, each snapshot keeps them too, and shares its
// unchanged files with the one before at their places.
TEST(History, ASnapshotKeepsTheFoldersWhenTheyAreKept)
{
    HistoryProject p;
    for (int i = 0; i < 2; ++i) {
        dpr::CommandRequest request = p.Request(kStart + i * kDay, 2);
        request.options.folders = true;
        const dpr::CommandOutcome outcome = dpr::RunRequest(request);
        EXPECT_FALSE(outcome.raised);
        EXPECT_EQ(outcome.failedCount, 0u);
    }
    Files expected;
    for (const auto& [name, from] : kSources)
        expected[from] = ReadFile(p.dir / ("Calc/" + from));
    EXPECT_EQ(Snapshot(p.backup + "/" + NameAt(kStart + kDay)), expected);
    EXPECT_EQ(p.IdOf(NameAt(kStart), "sub/Unit5.pas"), p.IdOf(NameAt(kStart + kDay), "sub/Unit5.pas"));
    EXPECT_TRUE(p.IdOf(NameAt(kStart), "sub/Unit5.pas") != os::FileId{});
}

// Where no second name can be made (the fault seam, as FAT or the most names
// a file may have), every file is copied and nothing fails.
TEST(History, AFileThatCannotBeLinkedIsCopiedAndNothingFails)
{
    HistoryProject p;
    p.BackUp(kStart, 5);
    int links = 0;
    {
        const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string&) {
            if (operation != os::testing::Operation::kLink)
                return 0;
            ++links;
            return static_cast<int>(os::error::kNotSupported);
        });
        p.BackUp(kStart + 1, 5);
    }
    EXPECT_EQ(links, static_cast<int>(kSources.size())) << "every file was the same as its earlier copy";
    EXPECT_EQ(Snapshot(p.backup + "/" + NameAt(kStart + 1)), p.Sources());
    for (const auto& [name, from] : kSources)
        EXPECT_NE(p.IdOf(NameAt(kStart), name), p.IdOf(NameAt(kStart + 1), name)) << name;
}

#ifdef __linux__
// A save folder on a real FAT file system, which has no hard links: each
// snapshot's files are copies, and nothing fails. It needs root, loop devices
// and mkfs.vfat (dosfstools); without them it is skipped.
TEST(History, OnAFatFileSystemEverySnapshotIsCopiedAndNothingFails)
{
    if (::geteuid() != 0 || ::access("/dev/loop-control", F_OK) != 0)
        GTEST_SKIP() << "needs root and loop devices to mount a FAT image";
    HistoryProject p;
    const std::string image = p.dir / "fat.img";
    const std::string mnt = p.dir.Mkdir("fat");
    const auto run = [](const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; };
    if (!run("truncate -s 16M '" + image + "'") || !run("mkfs.vfat '" + image + "'"))
        GTEST_SKIP() << "no mkfs.vfat (dosfstools)";
    if (!run("mount -t vfat -o loop '" + image + "' '" + mnt + "'"))
        GTEST_SKIP() << "cannot mount a FAT image here";
    struct Unmount {
        std::string mnt;
        ~Unmount()
        {
            if (::chdir("/") != 0 || std::system(("umount '" + mnt + "' || umount -l '" + mnt + "'").c_str()) != 0)
                ADD_FAILURE() << "the FAT image stays mounted at " << mnt;
        }
    } unmount{mnt};
    for (int i = 0; i < 2; ++i) {
        dpr::CommandRequest request = p.Request(kStart + i * kDay, 5);
        request.saveOther = true;
        request.saveText = mnt;
        const dpr::CommandOutcome outcome = dpr::RunRequest(request);
        EXPECT_FALSE(outcome.raised);
        EXPECT_FALSE(outcome.notice);
        EXPECT_EQ(outcome.failedCount, 0u);
    }
    const std::string backup = mnt + "/Calc_Main_backup";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Snapshot(backup + "/" + NameAt(kStart + i * kDay)), p.Sources());
}
#endif

// Two BackUps in one second: the second takes the count 2, then 3.
TEST(History, SnapshotsOfOneSecondTakeTheNextCount)
{
    HistoryProject p;
    for (int i = 0; i < 3; ++i)
        p.BackUp(kStart, 10);
    EXPECT_EQ(EntriesOf(p.backup), (std::set<std::string>{NameAt(kStart), NameAt(kStart, 2), NameAt(kStart, 3)}));
    EXPECT_EQ(Snapshot(p.backup + "/" + NameAt(kStart, 3)), p.Sources());
}

// The clock set back: the snapshots are kept by their names' order, the one
// just made counted the newest whatever its name; it shares its files with
// the newest snapshot whose name sorts before its own.
TEST(History, TheClockSetBackKeepsByNameWithTheNewSnapshotNewest)
{
    HistoryProject p;
    const std::int64_t ahead = kStart + 1000 * kDay; // a clock that ran ahead
    p.BackUp(ahead, 2);
    p.BackUp(kStart, 2);
    EXPECT_EQ(EntriesOf(p.backup), (std::set<std::string>{NameAt(ahead), NameAt(kStart)}))
        << "the new one was removed as the oldest by name";
    const os::FileId shared = p.IdOf(NameAt(kStart), "Unit2.pas");
    p.BackUp(kStart + kDay, 2);
    EXPECT_EQ(EntriesOf(p.backup), (std::set<std::string>{NameAt(ahead), NameAt(kStart + kDay)}));
    EXPECT_EQ(p.IdOf(NameAt(kStart + kDay), "Unit2.pas"), shared) << "shared with the one before by name";
}

// The removal of old snapshots takes only folders with a snapshot's name:
// the user's own files and folders, names that only look like one, and a
// link named like one stay, as do a classic backup's copies.
TEST(History, TheRemovalTakesOnlySnapshots)
{
    HistoryProject p;
    p.dir.Write("Calc/Calc_Main_backup/Unit1.pas", "a copy of a BackUp without history");
    p.dir.Write("Calc/Calc_Main_backup/notes.txt", "mine");
    p.dir.Write("Calc/Calc_Main_backup/mine/" + NameAt(kStart - kDay) + "/Unit1.pas", "mine too");
    p.dir.Write("Calc/Calc_Main_backup/2027-01-02_110830.txt", "a file with a snapshot's name before .txt");
    p.dir.Write("Calc/Calc_Main_backup/2027-13-45_999999/Unit1.pas", "no such date");
    p.dir.Write("Calc/Calc_Main_backup/2027-01-02_110830_01/Unit1.pas", "no such count");
    const Files mine = Snapshot(p.backup);
    std::error_code linked;
    std::filesystem::create_directory_symlink(p.dir / "Calc/sub", p.backup + "/" + NameAt(kStart - 2 * kDay), linked);

    p.BackUp(kStart, 1);
    p.BackUp(kStart + kDay, 1);
    Files expected = mine;
    for (const auto& [name, content] : p.Sources())
        expected[NameAt(kStart + kDay) + "/" + name] = content;
    if (!linked) {
        EXPECT_TRUE(testing_support::Exists(p.backup + "/" + NameAt(kStart - 2 * kDay))) << "the link was removed";
        EXPECT_EQ(ReadFile(p.dir / "Calc/sub/Unit5.pas"), "content of sub/Unit5.pas");
        std::filesystem::remove(p.backup + "/" + NameAt(kStart - 2 * kDay));
    }
    EXPECT_EQ(Snapshot(p.backup), expected);
}

// A snapshot that cannot be removed (here one of its files) is left for the
// next BackUp, which removes it.
TEST(History, ASnapshotThatCannotBeRemovedIsRemovedByTheNextBackUp)
{
    HistoryProject p;
    p.BackUp(kStart, 1);
    {
        const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string& path) {
            return operation == os::testing::Operation::kUnlink && path.find("Unit2.pas") != std::string::npos
                       ? static_cast<int>(os::error::kAccessDenied)
                       : 0;
        });
        p.BackUp(kStart + kDay, 1);
    }
    EXPECT_TRUE(testing_support::Exists(p.backup + "/" + NameAt(kStart)));
    p.BackUp(kStart + 2 * kDay, 1);
    EXPECT_EQ(EntriesOf(p.backup), (std::set<std::string>{NameAt(kStart + 2 * kDay)}));
}

// A full disk: a copy that fails leaves its file out of the snapshot, with
// the notice, and no older snapshot is removed (one may hold the only copy of
// it); a flush that fails puts no snapshot in place and raises. The earlier
// snapshots stay as they were either way.
TEST(History, AFullDiskLeavesTheEarlierSnapshotsAndRemovesNone)
{
    HistoryProject p;
    p.BackUp(kStart, 1);
    const Files first = Snapshot(p.backup + "/" + NameAt(kStart));
    p.dir.Write("Calc/Unit2.pas", "changed, and the disk is full");
    {
        const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string& path) {
            return operation == os::testing::Operation::kCopy && path.find("Unit2.pas") != std::string::npos
                       ? static_cast<int>(os::error::kDiskFull)
                       : 0;
        });
        const dpr::CommandOutcome outcome = dpr::RunRequest(p.Request(kStart + kDay, 1));
        EXPECT_FALSE(outcome.raised);
        EXPECT_TRUE(outcome.notice);
        EXPECT_EQ(outcome.failedCount, 1u);
    }
    EXPECT_EQ(EntriesOf(p.backup), (std::set<std::string>{NameAt(kStart), NameAt(kStart + kDay)}));
    EXPECT_EQ(Snapshot(p.backup + "/" + NameAt(kStart)), first);
    EXPECT_EQ(Snapshot(p.backup + "/" + NameAt(kStart + kDay)).count("Unit2.pas"), 0u);
    {
        const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string&) {
            return operation == os::testing::Operation::kSync ? static_cast<int>(os::error::kDiskFull) : 0;
        });
        const dpr::CommandOutcome outcome = dpr::RunRequest(p.Request(kStart + 2 * kDay, 1));
        EXPECT_TRUE(outcome.raised);
    }
    EXPECT_EQ(EntriesOf(p.backup), (std::set<std::string>{NameAt(kStart), NameAt(kStart + kDay)}));
    EXPECT_EQ(Snapshot(p.backup + "/" + NameAt(kStart)), first);
}

// A cancel in the middle of a snapshot: the earlier snapshots stay as they
// were, no part of the new one is left.
TEST(History, ACancelInTheMiddleOfASnapshotLeavesTheEarlierOnesAndNoPart)
{
    HistoryProject p;
    p.BackUp(kStart, 3);
    p.dir.Write("Calc/Unit2.pas", "changed");
    const Files before = Snapshot(p.backup);
    dpr::CommandProgress progress;
    int made = 0;
    {
        const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string&) {
            if ((operation == os::testing::Operation::kLink || operation == os::testing::Operation::kCopy) &&
                ++made == 3)
                progress.Cancel();
            return 0;
        });
        dpr::CommandRequest request = p.Request(kStart + kDay, 3);
        request.copyThreads = 1;
        const dpr::CommandOutcome outcome = dpr::RunRequest(request, &progress);
        EXPECT_TRUE(outcome.cancelled);
    }
    EXPECT_EQ(Snapshot(p.backup), before);
    EXPECT_EQ(EntriesOf(p.backup), (std::set<std::string>{NameAt(kStart)}));
}

// With the fast rule's seal: a source changed in its bytes, its size and
// time kept, is still seen by the snapshot after it.
TEST(History, ASourceChangedKeepingItsSizeAndTimeIsSeen)
{
    HistoryProject p;
    const std::string unit = p.dir / "Calc/Unit1.pas";
    p.BackUp(kStart, 3);
    const auto time = std::filesystem::last_write_time(unit);
    p.dir.Write("Calc/Unit1.pas", "CONTENT of Unit1.pas");
    std::filesystem::last_write_time(unit, time);
    p.BackUp(kStart + kDay, 3);
    EXPECT_EQ(ReadFile(p.backup + "/" + NameAt(kStart + kDay) + "/Unit1.pas"), "CONTENT of Unit1.pas");
    EXPECT_NE(p.IdOf(NameAt(kStart), "Unit1.pas"), p.IdOf(NameAt(kStart + kDay), "Unit1.pas"));
    EXPECT_EQ(p.IdOf(NameAt(kStart), "Unit2.pas"), p.IdOf(NameAt(kStart + kDay), "Unit2.pas"));
}

TEST(History, OldSnapshotsAreTheOldestByNameBeyondTheNumberKept)
{
    const std::vector<std::string> three = {"2027-01-01_090000", "2027-01-02_090000", "2027-01-02_090000_2"};
    EXPECT_EQ(dpr::OldSnapshots(three, "2027-01-03_090000", 2),
              (std::vector<std::string>{"2027-01-01_090000", "2027-01-02_090000"}));
    EXPECT_EQ(dpr::OldSnapshots(three, "2027-01-03_090000", 4), std::vector<std::string>{});
    EXPECT_EQ(dpr::OldSnapshots(three, "2027-01-03_090000", 1), three);
    EXPECT_EQ(dpr::OldSnapshots({"2030-01-01_000000"}, "2027-01-03_090000", 1),
              std::vector<std::string>{"2030-01-01_000000"});
    EXPECT_EQ(dpr::EarlierSnapshot(three, "2027-01-02_090000_3"), "2027-01-02_090000_2");
    EXPECT_EQ(dpr::EarlierSnapshot({"2030-01-01_000000"}, "2027-01-03_090000"), "2030-01-01_000000");
    EXPECT_EQ(dpr::EarlierSnapshot({}, "2027-01-03_090000"), "");
}

} // namespace
