// The backup that keeps the project's folders ("Folders"): each file's place
// under the deepest folder that holds them all (a table of layouts in both
// path styles), and the commands with it: the list, a first BackUp made in
// private and put in place whole, a replacing one, UnitFiles, a file listed
// twice, and nothing written outside the backup folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/kept_places.h"
#include "engine/path_text.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using dpr::kBackUp;
using dpr::kShowFiles;
using dpr::kUnitFiles;
using dpr::Style;
using testing_support::CommandRunner;
using testing_support::Native;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;
using List = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

TEST(KeptPlaces, EachFileUnderTheDeepestFolderThatHoldsThemAll)
{
    const os::CodePage ansi = os::CodePage::SingleByte();
    const os::CodePage sjis = os::CodePage::Cp932();
    const struct {
        const char* what;
        Style style;
        List files;
        List expected;
        const os::CodePage* cp = nullptr;
    } cases[] = {
        {"one folder", Style::windows, {"C:\\w\\app\\Main.dpr", "C:\\w\\app\\Unit1.pas"}, {"Main.dpr", "Unit1.pas"}},
        {"one file", Style::windows, {"C:\\w\\app\\Main.dpr"}, {"Main.dpr"}},
        {"in-clause sub-folders", Style::windows,
         {"C:\\w\\app\\Main.dpr", "C:\\w\\app\\sub\\U1.pas", "C:\\w\\app\\sub\\deeper\\U2.pas"},
         {"Main.dpr", "sub\\U1.pas", "sub\\deeper\\U2.pas"}},
        {"..\\common beside the project's folder", Style::windows,
         {"C:\\w\\app\\Main.dpr", "C:\\w\\app\\Unit1.pas", "C:\\w\\common\\C.pas"},
         {"app\\Main.dpr", "app\\Unit1.pas", "common\\C.pas"}},
        {"folders that differ in case are one", Style::windows,
         {"C:\\Work\\app\\Main.dpr", "c:\\WORK\\Common\\C.pas"}, {"app\\Main.dpr", "Common\\C.pas"}},
        {"another drive: every file under its drive's folder", Style::windows,
         {"C:\\w\\app\\Main.dpr", "C:\\w\\app\\Unit1.pas", "d:\\lib\\L.pas"},
         {"C\\w\\app\\Main.dpr", "C\\w\\app\\Unit1.pas", "D\\lib\\L.pas"}},
        {"no common folder short of the drive's root", Style::windows, {"C:\\a\\Main.dpr", "C:\\b\\U.pas"},
         {"C\\a\\Main.dpr", "C\\b\\U.pas"}},
        {"a share and a drive", Style::windows, {"\\\\srv\\share\\app\\Main.dpr", "C:\\lib\\L.pas"},
         {"srv_share\\app\\Main.dpr", "C\\lib\\L.pas"}},
        {"on one share", Style::windows, {"\\\\srv\\share\\app\\Main.dpr", "\\\\srv\\share\\app\\sub\\U.pas"},
         {"Main.dpr", "sub\\U.pas"}},
        {"a file listed twice, in another case: once", Style::windows,
         {"C:\\w\\Main.dpr", "C:\\w\\sub\\U1.pas", "C:\\W\\SUB\\u1.PAS"}, {"Main.dpr", "sub\\U1.pas", ""}},
        {"dots resolved: nothing leads out", Style::windows,
         {"C:\\w\\app\\Main.dpr", "C:\\w\\app\\.\\sub\\..\\..\\common\\C.pas", "C:\\w\\..\\..\\app\\x.pas"},
         {"C\\w\\app\\Main.dpr", "C\\w\\common\\C.pas", "C\\app\\x.pas"}},
        {"a CP932 folder whose trail byte is a backslash", Style::windows,
         {"C:\\w\\\x95\x5C\\Main.dpr", "C:\\w\\\x95\x5C\\sub\\U.pas"}, {"Main.dpr", "sub\\U.pas"}, &sjis},
        {"posix: ../common", Style::posix, {"/home/a/app/Main.dpr", "/home/a/common/C.pas"},
         {"app/Main.dpr", "common/C.pas"}},
        {"posix: no common folder short of the root", Style::posix, {"/home/a/Main.dpr", "/opt/lib/L.pas"},
         {"_root/home/a/Main.dpr", "_root/opt/lib/L.pas"}},
        {"posix: names that differ in case are two files", Style::posix, {"/p/Unit1.pas", "/p/unit1.pas", "/p/Unit1.pas"},
         {"Unit1.pas", "unit1.pas", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dpr::KeptPlaces(c.files, c.style, c.cp ? *c.cp : ansi), c.expected);
    }
}

List Natives(List list)
{
    for (std::string& p : list)
        p = Native(p);
    return list;
}

// The project w/app/Main.dpr with units in a sub-folder, one in ../common,
// and one listed twice; the window with Folders on and its node selected.
struct Project {
    Project()
    {
        project = dir.Write("w/app/Main.dpr", "program Main;\r\nuses\r\n"
                                              "  Unit1 in 'Unit1.pas' {Form1},\r\n"
                                              "  U2 in 'sub\\U2.pas',\r\n"
                                              "  C in '..\\common\\C.pas',\r\n"
                                              "  Again in 'sub\\U2.pas';\r\n"
                                              "{$R *.res}\r\nbegin\r\nend.\r\n");
        for (const char* f : {"app/Main.res", "app/Unit1.pas", "app/Unit1.dfm", "app/sub/U2.pas", "common/C.pas"})
            dir.Write(std::string("w/") + f, std::string("content of ") + f);
        w.selected = project;
        w.FOptions.folders = true;
    }

    // The sources under w by their place in the backup, name => content.
    Files Copies(const List& places) const
    {
        Files files;
        for (const std::string& place : places)
            files[place] = ReadFile(dir / ("w/" + place));
        return files;
    }
    // The entries of w/app that begin with "~": private folders and temporaries.
    List Leftovers() const
    {
        List found;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir / "w/app")))
            if (e.path().filename().string()[0] == '~')
                found.push_back(e.path().filename().string());
        return found;
    }

    TempDir dir;
    CommandRunner w;
    std::string project;
};

const List kAllPlaces = {"app/Main.dpr",      "app/Main.res",  "app/Unit1.pas", "app/Unit1.dfm",
                         "app/sub/U2.pas",    "common/C.pas"};
const List kUnitPlaces = {"app/Unit1.pas", "app/sub/U2.pas", "common/C.pas"};

TEST(KeptFolders, EachModeListsAndCopiesEveryFileAtItsPlace)
{
    Project p;
    p.w.RunCommand(kShowFiles);
    EXPECT_EQ(p.w.FileList(), Natives(kAllPlaces));

    p.w.RunCommand(kBackUp);
    EXPECT_FALSE(p.w.NoticeVisible());
    EXPECT_EQ(p.w.FileList(), Natives(kAllPlaces));
    EXPECT_EQ(Snapshot(p.dir / "w/app/app_Main_backup"), p.Copies(kAllPlaces)) << "each file once, at its place";
    // The project source sits at its place, so its names resolve in the backup.
    EXPECT_EQ(ReadFile(p.dir / "w/app/app_Main_backup/app/../common/C.pas"), "content of common/C.pas");

    p.w.RunCommand(kUnitFiles);
    EXPECT_EQ(p.w.FileList(), Natives(kUnitPlaces));
    EXPECT_EQ(Snapshot(p.dir / "w/app/app_Main_Units"), p.Copies(kUnitPlaces));
    EXPECT_EQ(p.Leftovers(), List{}) << "no private folder left";
    EXPECT_EQ(p.w.addedNodes, (List{"app_Main_backup" + std::string(1, dpr::Delimiter()),
                                    "app_Main_Units" + std::string(1, dpr::Delimiter())}));
}

TEST(KeptFolders, ASecondBackUpReplacesFileByFileAndSweepsTheSubFolders)
{
    Project p;
    p.w.RunCommand(kBackUp);
    const std::string backup = p.dir / "w/app/app_Main_backup";
    const auto unchanged = os::file_id(backup + Native("/app/Unit1.pas"));
    p.dir.Write("w/app/sub/U2.pas", "changed");
    // What a killed command left in a sub-folder it made, and a file of the user's own.
    p.dir.Write("w/app/app_Main_backup/app/sub/~U2.pas.dprtmp-999999999-1-2", "left by a killed program");
    p.dir.Write("w/app/app_Main_backup/common/mine.txt", "the user's");
    // A folder the backup no longer needs is left as it is.
    p.dir.Write("w/app/app_Main_backup/old/Gone.pas", "an earlier layout");

    p.w.RunCommand(kBackUp);
    EXPECT_FALSE(p.w.NoticeVisible());
    EXPECT_EQ(p.w.FileList(), Natives(kAllPlaces));
    Files expected = p.Copies(kAllPlaces);
    expected["common/mine.txt"] = "the user's";
    expected["old/Gone.pas"] = "an earlier layout";
    EXPECT_EQ(Snapshot(backup), expected);
    EXPECT_EQ(os::file_id(backup + Native("/app/Unit1.pas")), unchanged) << "an unchanged copy is kept";

    // A sub-folder removed since is made again.
    std::filesystem::remove_all(std::filesystem::path(backup + Native("/app/sub")));
    p.w.RunCommand(kBackUp);
    EXPECT_EQ(ReadFile(backup + Native("/app/sub/U2.pas")), "changed");
}

// A name on the way that is no folder fails its entry alone; nothing is
// written through a link out of the backup folder.
TEST(KeptFolders, NothingIsWrittenThroughANameOnTheWayThatIsNoFolder)
{
    Project p;
    p.dir.Write("w/app/app_Main_backup/common", "a file where a folder goes");
#ifndef _WIN32
    const std::string outside = p.dir.Mkdir("outside");
    p.dir.Mkdir("w/app/app_Main_backup/app");
    ASSERT_EQ(::symlink(outside.c_str(), (p.dir / "w/app/app_Main_backup/app/sub").c_str()), 0);
#endif
    p.w.RunCommand(kBackUp);
    EXPECT_TRUE(p.w.NoticeVisible());
    List expected = {"app/Main.dpr", "app/Main.res", "app/Unit1.pas", "app/Unit1.dfm", "app/sub/U2.pas"};
#ifndef _WIN32
    expected.erase(expected.begin() + 4);
    EXPECT_EQ(Snapshot(outside), Files{}) << "written through the link";
#endif
    EXPECT_EQ(p.w.FileList(), Natives(expected));
    EXPECT_EQ(ReadFile(p.dir / "w/app/app_Main_backup/common"), "a file where a folder goes");
}

// A unit that the project lists from inside the backup folder, at another
// file's place, is a source: it is never replaced, and that file fails alone.
TEST(KeptFolders, AListedFileInsideTheBackupFolderIsNeverReplaced)
{
    Project p;
    p.dir.Write("w/app/Main.dpr", "program Main;\r\nuses\r\n  C in '..\\common\\C.pas',\r\n"
                                  "  Kept in 'app_Main_backup\\common\\C.pas';\r\nbegin\r\nend.\r\n");
    p.dir.Write("w/app/app_Main_backup/common/C.pas", "a source of the project");
    p.w.RunCommand(kBackUp);
    EXPECT_TRUE(p.w.NoticeVisible());
    EXPECT_EQ(p.w.FileList(), Natives({"app/Main.dpr", "app/Main.res", "app/app_Main_backup/common/C.pas"}));
    EXPECT_EQ(ReadFile(p.dir / "w/app/app_Main_backup/common/C.pas"), "a source of the project");
}

// A first BackUp stopped in its copies leaves no private folder, with its
// sub-folders; one that a killed program left is swept by the next.
TEST(KeptFolders, AStoppedOrKilledFirstBackUpLeavesNothingBehind)
{
    Project p;
    {
        const os::testing::ScopedFaultHook hook([](os::testing::Operation operation, const std::string& path) {
            const bool last = path.size() >= 6 && path.compare(path.size() - 6, 6, "U2.pas") == 0;
            return operation == os::testing::Operation::kCopy && last ? static_cast<int>(os::error::kRequestAborted)
                                                                      : 0;
        });
        const dpr::CommandOutcome outcome = dpr::RunRequest(p.w.Request(kBackUp, false));
        EXPECT_TRUE(outcome.cancelled);
    }
    EXPECT_EQ(p.Leftovers(), List{});
    EXPECT_FALSE(testing_support::Exists(p.dir / "w/app/app_Main_backup"));

    const std::string dead = "w/app/~app_Main_backup.dprtree-999999999-1-2";
    p.dir.Write(dead + "/app/sub/U2.pas", "left by a killed program");
    p.dir.Write(dead + "/common/C.pas", "left by a killed program");
#ifndef _WIN32
    // A link in it is removed itself, never followed.
    const std::string outside = p.dir.Write("outside/keep.txt", "not the program's");
    ASSERT_EQ(::symlink(p.dir.Mkdir("outside").c_str(), (p.dir / (dead + "/app/link")).c_str()), 0);
#endif
    p.w.RunCommand(kBackUp);
    EXPECT_EQ(p.Leftovers(), List{});
    EXPECT_EQ(Snapshot(p.dir / "w/app/app_Main_backup"), p.Copies(kAllPlaces));
#ifndef _WIN32
    EXPECT_EQ(ReadFile(outside), "not the program's");
#endif
}

// Where the folder cannot be put in place whole, it is made and each copy is
// moved from the private folder into its sub-folder there.
TEST(KeptFolders, WithoutARenameThatNeverReplacesEachCopyIsMovedToItsPlace)
{
    Project p;
    const std::string base = p.dir / "w/app/app_Main_backup";
    const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string& path) {
        return operation == os::testing::Operation::kRename && path == base ? static_cast<int>(os::error::kNotSupported)
                                                                            : 0;
    });
    p.w.RunCommand(kBackUp);
    EXPECT_FALSE(p.w.NoticeVisible());
    EXPECT_EQ(p.w.FileList(), Natives(kAllPlaces));
    EXPECT_EQ(Snapshot(base), p.Copies(kAllPlaces));
    EXPECT_EQ(p.Leftovers(), List{}) << "the private folder is taken apart with its sub-folders";
}

// With history each snapshot holds the files at their places, and an
// unchanged one is the earlier snapshot's copy under a second name.
TEST(KeptFolders, EachSnapshotKeepsTheFolders)
{
    Project p;
    p.w.FOptions.history = 2;
    p.w.RunCommand(kBackUp);
    p.dir.Write("w/app/sub/U2.pas", "changed");
    p.w.RunCommand(kBackUp);
    EXPECT_FALSE(p.w.NoticeVisible());
    EXPECT_EQ(p.w.FileList(), Natives(kAllPlaces));
    const std::string backup = p.dir / "w/app/app_Main_backup";
    List snapshots;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(backup)))
        snapshots.push_back(backup + dpr::Delimiter() + e.path().filename().string());
    std::sort(snapshots.begin(), snapshots.end());
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(Snapshot(snapshots[1]), p.Copies(kAllPlaces));
    EXPECT_EQ(ReadFile(snapshots[0] + Native("/app/sub/U2.pas")), "content of app/sub/U2.pas");
    EXPECT_EQ(os::file_id(snapshots[0] + Native("/common/C.pas")), os::file_id(snapshots[1] + Native("/common/C.pas")));
    EXPECT_NE(os::file_id(snapshots[0] + Native("/app/sub/U2.pas")), os::file_id(snapshots[1] + Native("/app/sub/U2.pas")));
}

} // namespace
