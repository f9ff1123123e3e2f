// The three commands against real files: the destination and the backup
// folder, what lands in it under which names, the list and the notice
// afterwards, the tree node, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/commands.h"
#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/temporary_name.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using dpr::kBackUp;
using dpr::kShowFiles;
using dpr::kUnitFiles;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::CommandRunner;
using testing_support::TempDir;
using List = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

// A relative path written with "/" in the native style.
std::string Native(std::string p)
{
    for (char& c : p)
        if (c == '/')
            c = dpr::Delimiter();
    return p;
}

const char* const kSource =
    "program Main;\r\n"
    "uses\r\n"
    "  Unit1 in 'Unit1.pas' {Form1},\r\n"
    "  Unit2,\r\n"
    "  Unit5 in 'sub\\Unit5.pas';\r\n"
    "begin\r\n"
    "end.\r\n";

// The project Calc/Main.dpr with its files, the window with its node selected,
// and an empty save folder beside the project's folder.
struct Project {
    Project()
    {
        project = dir.Write("Calc/Main.dpr", kSource);
        for (const char* f : {"Main.res", "Unit1.pas", "Unit1.dfm", "Unit1.xfm", "Unit2.pas", "sub/Unit5.pas"})
            dir.Write(std::string("Calc/") + f, std::string("content of ") + f);
        calc = dir / "Calc";
        save = dir.Mkdir("save");
        w.selected = project;
    }

    // What a backup of the given sources (relative to Calc) holds, name => content.
    Files Copies(const std::map<std::string, std::string>& nameToSource) const
    {
        Files files;
        for (const auto& [name, source] : nameToSource)
            files[name] = ReadFile(dir / ("Calc/" + source));
        return files;
    }

    TempDir dir;
    CommandRunner w;
    std::string project, calc, save;
};

// The files of a folder and its subfolders, relative name => content.
Files In(const std::string& folder)
{
    return Snapshot(folder);
}

const List kAllNames = {"Main.dpr", "Main.res", "Unit1.pas", "Unit1.dfm", "Unit1.xfm", "Unit2.pas", "Unit5.pas"};
const std::map<std::string, std::string> kAllCopies = {
    {"Main.dpr", "Main.dpr"},   {"Main.res", "Main.res"},   {"Unit1.pas", "Unit1.pas"}, {"Unit1.dfm", "Unit1.dfm"},
    {"Unit1.xfm", "Unit1.xfm"}, {"Unit2.pas", "Unit2.pas"}, {"Unit5.pas", "sub/Unit5.pas"},
};
const std::map<std::string, std::string> kUnitCopies = {
    {"Unit1.pas", "Unit1.pas"}, {"Unit2.pas", "Unit2.pas"}, {"Unit5.pas", "sub/Unit5.pas"}};

TEST(Commands, EachModeMakesItsFolderAndListsWhatItCopied)
{
    struct Case {
        int mode;
        const char* folder; // "" when nothing is made
        List list;
        std::map<std::string, std::string> copies;
    };
    const Case cases[] = {
        {kBackUp, "Calc_Main_backup", kAllNames, kAllCopies},
        {kUnitFiles, "Calc_Main_Units", {"Unit1.pas", "Unit2.pas", "Unit5.pas"}, kUnitCopies},
        {kShowFiles, "", kAllNames, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Project p;
        const Files before = Snapshot(p.dir.Path());
        p.w.RunCommand(c.mode);
        EXPECT_EQ(p.w.FMode, c.mode);
        EXPECT_EQ(p.w.FProjectFile, p.project);
        EXPECT_EQ(p.w.FDestDir, p.calc);
        EXPECT_EQ(p.w.FileList(), c.list);
        EXPECT_FALSE(p.w.NoticeVisible());
        EXPECT_EQ(p.w.listChanges, 1);
        if (*c.folder) {
            EXPECT_EQ(In(p.calc + dpr::Delimiter() + c.folder), p.Copies(c.copies));
            EXPECT_EQ(p.w.addedNodes, List{c.folder + std::string(1, dpr::Delimiter())});
        } else {
            EXPECT_EQ(Snapshot(p.dir.Path()), before);
            EXPECT_TRUE(p.w.addedNodes.empty());
        }
    }
}

TEST(Commands, SecondRunReplacesTheCopiesAndLeavesTheRestOfTheFolder)
{
    Project p;
    p.w.RunCommand(kBackUp);
    p.dir.Write("Calc/Calc_Main_backup/notes.txt", "mine");
    p.dir.Write("Calc/Unit1.pas", "changed since the first backup");

    p.w.RunCommand(kBackUp);
    EXPECT_EQ(p.w.FileList(), kAllNames);
    EXPECT_EQ(p.w.addedNodes.size(), 1u) << "the second run adds no node";
    Files expected = p.Copies(kAllCopies);
    expected["notes.txt"] = "mine";
    EXPECT_EQ(In(p.dir / "Calc/Calc_Main_backup"), expected);
    EXPECT_EQ(p.w.listChanges, 2);
}

// The private folders that dead programs left beside the backup folder are
// swept by the next BackUp or UnitFiles also when the backup folder exists
// already (two programs made it at once, one of them was killed); a running
// program's stay.
TEST(Commands, ABackUpIntoAnExistingFolderRemovesDeadProgramsPrivateFolders)
{
    for (const int mode : {kBackUp, kUnitFiles}) {
        SCOPED_TRACE(mode);
        Project p;
        const std::string base = mode == kBackUp ? "Calc_Main_backup" : "Calc_Main_Units";
        p.dir.Mkdir("Calc/" + base);
        const std::string dead = "Calc/~" + base + ".dprtmp-999999999-1-2";
        const std::string live = "Calc/~" + base + ".dprtmp-" + os::detail::own_stamp() + "-7";
        p.dir.Write(dead + "/Unit1.pas", "left by a killed program");
        p.dir.Write(live + "/Unit1.pas", "a copy in progress");

        p.w.RunCommand(mode);
        EXPECT_FALSE(p.w.NoticeVisible());
        EXPECT_FALSE(testing_support::Exists(p.dir / dead)) << "the dead program's folder is left";
        EXPECT_EQ(ReadFile(p.dir / (live + "/Unit1.pas")), "a copy in progress");
        EXPECT_EQ(In(p.dir / ("Calc/" + base)), p.Copies(mode == kBackUp ? kAllCopies : kUnitCopies));
    }
}

TEST(Commands, DestinationFollowsTheSaveChoice)
{
    // Paths are written relative to the temporary folder: "@" stands for it.
    struct Case {
        const char* what;
        bool other;
        std::string text;
        std::string cwd;
        std::string destDir;  // FDestDir
        std::string backupIn; // the folder that receives Calc_Main_backup
        bool node;
    };
    const Case cases[] = {
        {"same: the project's folder", false, "@/save/", "@", "@/Calc", "@/Calc", true},
        {"other, absolute with a delimiter: kept as typed", true, "@/save/", "@/Calc", "@/save/", "@/save", false},
        {"other, missing folder: the project's folder", true, "@/gone", "@", "@/Calc", "@/Calc", true},
        {"other, relative: against the working directory of the start", true, "save", "@", "@/save", "@/save",
         false},
        {"other, relative, a folder only inside the project: the project's folder", true, "sub", "@", "@/Calc",
         "@/Calc", true},
        {"other, the project's own folder: the node is added", true, "@/Calc/", "@", "@/Calc/", "@/Calc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        const auto path = [&](const std::string& t) {
            return Native(t[0] == '@' ? p.dir.Path() + t.substr(1) : t);
        };
        p.w.saveOther = c.other;
        p.w.saveText = path(c.text);
        dpr::SetWorkDir(path(c.cwd));
        p.w.RunCommand(kBackUp);
        EXPECT_EQ(p.w.FDestDir, path(c.destDir));
        EXPECT_EQ(In(path(c.backupIn + "/Calc_Main_backup")), p.Copies(kAllCopies));
        EXPECT_EQ(p.w.addedNodes.size(), c.node ? 1u : 0u);
    }
}

#ifndef _WIN32
TEST(Commands, ARelativeSaveFolderThroughALinkIsOneFolderForTheTestAndTheBackup)
{
    // "link/../out" is @/out on the text, but @/deep/out through the link.
    struct Case {
        const char* what;
        const char* made;     // the folder that exists
        std::string backupIn; // the folder that receives Calc_Main_backup
    };
    const Case cases[] = {
        {"only the folder on the text: the backup goes there", "out", "@/out"},
        {"only the folder through the link: the project's folder", "deep/out", "@/Calc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        p.dir.Mkdir("deep/inner");
        p.dir.Mkdir(c.made);
        ASSERT_EQ(::symlink((p.dir / "deep/inner").c_str(), (p.dir / "link").c_str()), 0);
        p.w.saveOther = true;
        p.w.saveText = "link/../out";
        dpr::SetWorkDir(p.dir.Path());
        p.w.RunCommand(kBackUp);
        const std::string backupIn = p.dir.Path() + c.backupIn.substr(1);
        EXPECT_EQ(p.w.FDestDir, backupIn);
        EXPECT_EQ(In(backupIn + "/Calc_Main_backup"), p.Copies(kAllCopies));
    }
}
#endif

TEST(Commands, OpenProjectRunsTheCurrentModeIntoTheProjectsFolder)
{
    Project p;
    p.w.saveOther = true;
    p.w.saveText = p.save;
    // The first double-click after start-up is a BackUp.
    p.w.OpenProject();
    EXPECT_EQ(p.w.FMode, kBackUp);
    EXPECT_EQ(In(p.dir / "Calc/Calc_Main_backup"), p.Copies(kAllCopies));

    p.w.RunCommand(kUnitFiles);
    EXPECT_EQ(In(p.dir / "save/Calc_Main_Units"), p.Copies(kUnitCopies));
    p.w.OpenProject();
    EXPECT_EQ(p.w.FMode, kUnitFiles);
    EXPECT_EQ(p.w.FDestDir, p.calc);
    EXPECT_EQ(p.w.FileList(), (List{"Unit1.pas", "Unit2.pas", "Unit5.pas"}));
    EXPECT_EQ(In(p.dir / "Calc/Calc_Main_Units"), p.Copies(kUnitCopies));
}

TEST(Commands, WithoutAProjectSelectedNothingHappensButTheNoticeHides)
{
    Project p;
    struct Case {
        const char* what;
        std::string selected;
        bool modeChanges;
    };
    const Case cases[] = {
        {"no node selected", "", false},
        {"a folder node selected", p.calc + dpr::Delimiter(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool open : {false, true}) {
            CommandRunner v;
            v.selected = c.selected;
            v.MutableFileList() = {"kept.pas"};
            v.SetNotice(true);
            const Files before = Snapshot(p.dir.Path());
            if (open)
                v.OpenProject();
            else
                v.RunCommand(kUnitFiles);
            EXPECT_FALSE(v.NoticeVisible());
            EXPECT_EQ(v.FileList(), List{"kept.pas"});
            EXPECT_EQ(v.FMode, !open && c.modeChanges ? kUnitFiles : kBackUp);
            EXPECT_EQ(Snapshot(p.dir.Path()), before);
        }
    }
}

// Projects whose units share a name: the source lists one Unit1 per folder given.
struct SameNames {
    void Make(const List& folders, const std::string& unitName)
    {
        std::string source = "uses\n";
        for (const std::string& f : folders) {
            dir.Write("P/" + f + "/" + unitName + ".pas", f + " source");
            dir.Write("P/" + f + "/" + unitName + ".dfm", f + " form");
            source += "  U in '" + f + "\\" + unitName + ".pas',\n";
        }
        source += "begin\n";
        w.selected = dir.Write("P/Main.dpr", source);
        backup = dir / "P/P_Main_backup";
    }
    TempDir dir;
    CommandRunner w;
    std::string backup;
};

TEST(SameNames, TheLastListedKeepsTheNameAndEarlierOnesGetATilde)
{
    struct Case {
        List folders;
        std::string unit;
        List list;
        Files copies;
    };
    const Case cases[] = {
        {{"A", "B"},
         "Unit1",
         {"Main.dpr", "Unit1~.pas", "Unit1~.dfm", "Unit1.pas", "Unit1.dfm"},
         {{"Unit1~.pas", "A source"}, {"Unit1~.dfm", "A form"}, {"Unit1.pas", "B source"}, {"Unit1.dfm", "B form"}}},
        {{"A", "B", "C"},
         "Unit1",
         {"Main.dpr", "Unit1~~.pas", "Unit1~~.dfm", "Unit1~.pas", "Unit1~.dfm", "Unit1.pas", "Unit1.dfm"},
         {{"Unit1~~.pas", "A source"},
          {"Unit1~~.dfm", "A form"},
          {"Unit1~.pas", "B source"},
          {"Unit1~.dfm", "B form"},
          {"Unit1.pas", "C source"},
          {"Unit1.dfm", "C form"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folders.size());
        SameNames t;
        t.Make(c.folders, c.unit);
        t.w.RunCommand(kBackUp);
        EXPECT_EQ(t.w.FileList(), c.list);
        Files expected = c.copies;
        expected["Main.dpr"] = ReadFile(t.w.FProjectFile);
        EXPECT_EQ(Snapshot(t.backup), expected);
    }
}

TEST(SameNames, NamesDifferingOnlyInCaseAreTheSameName)
{
    TempDir dir;
    CommandRunner w;
    dir.Write("P/A/UNIT1.PAS", "A");
    dir.Write("P/B/unit1.pas", "B");
    w.selected = dir.Write("P/Main.dpr", "U in 'A\\UNIT1.PAS',\nU in 'B\\unit1.pas',\n");
    w.RunCommand(kUnitFiles);
    EXPECT_EQ(w.FileList(), (List{"UNIT1~.PAS", "unit1.pas"}));
    EXPECT_EQ(Snapshot(dir / "P/P_Main_Units"), (Files{{"UNIT1~.PAS", "A"}, {"unit1.pas", "B"}}));
}

TEST(SameNames, ShowFilesShowsDuplicatesAsTheyAre)
{
    SameNames t;
    t.Make({"A", "B"}, "Unit1");
    t.w.RunCommand(kShowFiles);
    EXPECT_EQ(t.w.FileList(), (List{"Main.dpr", "Unit1.pas", "Unit1.dfm", "Unit1.pas", "Unit1.dfm"}));
}

TEST(SameNames, ManyEqualNamesGetLongerAndLongerTildes)
{
    TempDir dir;
    CommandRunner w;
    // Among other units, 150 units of one name: the i-th of them gets 149 - i "~".
    constexpr int kEqual = 150;
    std::string source;
    List expected;
    for (int i = 0; i < kEqual; ++i) {
        const std::string f = "d" + std::to_string(i);
        dir.Write("P/" + f + "/U.pas", f);
        dir.Write("P/" + f + "/Other" + std::to_string(i) + ".pas", f);
        source += "U in '" + f + "\\U.pas', X in '" + f + "\\Other" + std::to_string(i) + ".pas',\n";
        expected.push_back("U" + std::string(kEqual - 1 - i, '~') + ".pas");
        expected.push_back("Other" + std::to_string(i) + ".pas");
    }
    w.selected = dir.Write("P/Main.dpr", source);
    w.RunCommand(kUnitFiles);
    EXPECT_EQ(w.FileList(), expected);
    const Files copies = Snapshot(dir / "P/P_Main_Units");
    ASSERT_EQ(copies.size(), expected.size());
    EXPECT_EQ(copies.at("U.pas"), "d149");
    EXPECT_EQ(copies.at("U" + std::string(kEqual - 1, '~') + ".pas"), "d0");
}

TEST(UniqueName, FollowsTheFirstEqualEntryAboveTheIndex)
{
    struct Case {
        List list;
        std::size_t k;
        std::string expected;
    };
    const Case cases[] = {
        {{"x/Unit1.pas", "y/Unit1.pas", "Unit1.pas", "unit1~.pas"}, 0, "Unit1~~.pas"},
        {{"x/Unit1.pas", "y/Unit1.pas", "Unit1.pas", "unit1~.pas"}, 1, "Unit1~~.pas"},
        {{"x/Unit1.pas", "y/Unit1.pas", "Unit1.pas", "unit1~.pas"}, 2, "Unit1.pas"},
        {{"x/Unit1.pas", "y/Unit1.pas", "Unit1.pas", "unit1~.pas"}, 3, "unit1~.pas"},
        // An equal entry at or below the index stops the search.
        {{"Unit1.pas", "z/Unit1.pas", "Unit1.pas"}, 1, "Unit1.pas"},
        {{"Unit1~.pas", "z/Unit1.pas", "Unit1.pas", "Unit1~.pas"}, 1, "Unit1~.pas"},
        {{"z/Unit1.pas", "Unit1~.pas", "Unit1.pas", "Unit1~.pas"}, 0, "Unit1~~.pas"},
        // Without a dot the "~" goes first; with several, before the last.
        {{"a/README", "README", "~README"}, 0, "~~README"},
        {{"a/x.tar.gz", "x.tar.gz"}, 0, "x.tar~.gz"},
        {{"a/Unit1.pas"}, 0, "Unit1.pas"},
        {{"a/Unit1.pas"}, 1, ""},
    };
    for (const Case& c : cases) {
        CommandRunner w;
        for (const std::string& e : c.list)
            w.MutableFileList().push_back(Native(e));
        SCOPED_TRACE(testing::PrintToString(c.list) + " k=" + std::to_string(c.k));
        EXPECT_EQ(w.UniqueName(c.k), c.expected);
        EXPECT_EQ(w.FileList().size(), c.list.size()) << "the list is left as it was";
    }
}

TEST(Commands, AFailedCopyDropsItsEntryShowsTheNoticeAndKeepsTheEarlierCopy)
{
    Project p;
    CommandRunner& w = p.w;
    w.RunCommand(kBackUp);
    const std::string backup = p.calc + Native("/Calc_Main_backup");
    const Files first = In(backup);
    EXPECT_EQ(w.noticeChanges, 0);

    // Two sources vanish between the scan and the copy.
    w.FDestDir = p.calc;
    ASSERT_TRUE(w.CollectFiles());
    std::remove((p.calc + Native("/Unit1.dfm")).c_str());
    std::remove((p.calc + Native("/Unit2.pas")).c_str());
    p.dir.Write("Calc/Unit1.pas", "newer");
    w.CopyFiles();

    EXPECT_EQ(w.FileList(), (List{"Main.dpr", "Main.res", "Unit1.pas", "Unit1.xfm", "Unit5.pas"}));
    EXPECT_TRUE(w.NoticeVisible());
    EXPECT_EQ(w.noticeChanges, 1);
    Files expected = first;
    expected["Unit1.pas"] = "newer";
    EXPECT_EQ(In(backup), expected) << "the old copies of the vanished files stay, and no temporary is left";

    // The next command hides the notice again.
    p.dir.Write("Calc/Unit1.dfm", "back");
    p.dir.Write("Calc/Unit2.pas", "back");
    w.RunCommand(kBackUp);
    EXPECT_FALSE(w.NoticeVisible());
    EXPECT_EQ(w.noticeChanges, 2);
    EXPECT_EQ(w.FileList(), kAllNames);
}

// A project large enough that the copies into a new folder go two at a time,
// with sources that vanish between the scan and the copy (every seventh).
// With one copying thread the copies go one by one: both runs must
// end with the same list, notice and backup, and no private folder left.
TEST(Commands, CopiesMadeSideBySideEndAsCopiesMadeOneByOne)
{
    struct Outcome {
        List list;
        bool notice = false;
        Files backup;
        List besideProject; // the project folder's entries that are no sources
    };
    const auto run = [](bool oneByOne) {
        TempDir dir;
        std::string source = "program Main;\nuses\n";
        for (int i = 1; i <= 150; ++i) {
            const std::string n = std::to_string(i);
            source += "  Unit" + n + " in 'Unit" + n + ".pas' {Form" + n + "},\n";
            dir.Write("Calc/Unit" + n + ".pas", "unit " + n);
            dir.Write("Calc/Unit" + n + ".dfm", "form " + n);
        }
        CommandRunner w;
        w.selected = w.FProjectFile = dir.Write("Calc/Main.dpr", source + "begin\nend.\n");
        w.FMode = kBackUp;
        w.FDestDir = dir / "Calc";
        EXPECT_TRUE(w.CollectFiles());
        const List listed = w.FileList();
        for (std::size_t k = 2; k < listed.size(); k += 7)
            std::remove(listed[k].c_str());
        if (oneByOne)
            w.copyThreads = 1;
        w.CopyFiles();
        Outcome o{w.FileList(), w.NoticeVisible(), In(dir / "Calc/Calc_Main_backup"), {}};
        for (const auto& e : std::filesystem::directory_iterator(dir / "Calc"))
            if (e.is_directory())
                o.besideProject.push_back(e.path().filename().string());
        List expected;
        for (std::size_t k = 0; k < listed.size(); ++k)
            if (k < 2 || (k - 2) % 7 != 0)
                expected.push_back(dpr::NameOf(listed[k]));
        EXPECT_EQ(o.list, expected);
        EXPECT_EQ(o.backup.size(), expected.size());
        for (const std::string& name : expected)
            EXPECT_EQ(o.backup[name], ReadFile(dir / ("Calc/" + name))) << name;
        return o;
    };
    const Outcome sideBySide = run(false);
    const Outcome oneByOne = run(true);
    EXPECT_TRUE(sideBySide.notice);
    EXPECT_EQ(sideBySide.list, oneByOne.list);
    EXPECT_EQ(sideBySide.notice, oneByOne.notice);
    EXPECT_EQ(sideBySide.backup, oneByOne.backup);
    EXPECT_EQ(sideBySide.besideProject, List{"Calc_Main_backup"}) << "the private folder was put in place whole";
    EXPECT_EQ(oneByOne.besideProject, List{"Calc_Main_backup"});
}

// A hook that records the copies and renames of one command in seen, "copy
// Unit1.pas", "rename Calc_Main_backup"; the rename of refusedRename fails as
// where no rename that never replaces a folder is to be had.
os::testing::FaultHook RecordCopiesAndRenames(List& seen, const std::string& refusedRename)
{
    return [&seen, refusedRename](os::testing::Operation operation, const std::string& path) {
        using os::testing::Operation;
        if (operation != Operation::kCopy && operation != Operation::kRename)
            return 0;
        seen.push_back(os::testing::operation_name(operation) + std::string(" ") + dpr::NameOf(path));
        return path == refusedRename ? static_cast<int>(os::error::kNotSupported) : 0;
    };
}

// Into a new folder, with one copying thread, the copies are made from the
// last entry to the first, with bare names and with tildes alike; a folder that
// cannot be put in place whole has its copies put in place in that order too.
TEST(Commands, CopiesIntoANewFolderAreMadeAndPutInPlaceFromTheLastEntryToTheFirst)
{
    const List bare = {"Unit5.pas", "Unit2.pas", "Unit1.xfm", "Unit1.dfm", "Unit1.pas", "Main.res", "Main.dpr"};
    const List tildes = {"Unit2.pas", "Unit2~.pas", "Main.res", "Main.dpr"};
    const auto ops = [](const std::string& op, const List& names) {
        List seen;
        for (const std::string& name : names)
            seen.push_back(op + " " + name);
        return seen;
    };
    const auto then = [](List a, const List& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        bool sameNames;    // the project lists Unit2 twice, from two folders
        bool refuseFolder; // the private folder cannot be put in place whole
        List seen;
    };
    const Case cases[] = {
        {"bare names", false, false, then(ops("copy", bare), {"rename Calc_Main_backup"})},
        {"names with tildes", true, false, then(ops("copy", tildes), {"rename Calc_Main_backup"})},
        {"bare names, one by one into place", false, true,
         then(then(ops("copy", bare), {"rename Calc_Main_backup"}), ops("rename", bare))},
        {"names with tildes, one by one into place", true, true,
         then(then(ops("copy", tildes), {"rename Calc_Main_backup"}), ops("rename", tildes))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        if (c.sameNames) {
            p.dir.Write("Calc/Main.dpr", "uses\r\n  Unit2,\r\n  Unit2 in 'sub\\Unit2.pas';\r\n");
            p.dir.Write("Calc/sub/Unit2.pas", "content of sub/Unit2.pas");
        }
        List seen;
        {
            const os::testing::ScopedFaultHook hook(
                RecordCopiesAndRenames(seen, c.refuseFolder ? p.dir / "Calc/Calc_Main_backup" : ""));
            p.w.copyThreads = 1;
            p.w.RunCommand(kBackUp);
        }
        EXPECT_EQ(seen, c.seen);
        EXPECT_FALSE(p.w.NoticeVisible());
        EXPECT_EQ(p.w.FileList().size(), c.sameNames ? 4u : 7u);
    }
}

// A project of count units, each a .pas file, in dir/Calc.
std::string ProjectOfUnits(TempDir& dir, int count)
{
    std::string source = "program Main;\nuses\n";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        source += "  Unit" + n + " in 'Unit" + n + ".pas',\n";
        dir.Write("Calc/Unit" + n + ".pas", "unit " + n);
    }
    return dir.Write("Calc/Main.dpr", source + "begin\nend.\n");
}

TEST(Commands, ACopyStoppedOnTheSecondCopyingThreadEndsTheCommandAsACancel)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the copies never go two at a time";
    TempDir dir;
    dpr::CommandRequest request;
    request.selectedPath = ProjectOfUnits(dir, 150);
    // The first copy of this thread waits until the second thread has begun
    // one, which the hook stops as a cancel would.
    const std::thread::id ours = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable theirsBegun;
    bool begun = false;
    const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string&) {
        if (operation != os::testing::Operation::kCopy)
            return 0;
        std::unique_lock<std::mutex> lock(mutex);
        if (std::this_thread::get_id() != ours) {
            begun = true;
            theirsBegun.notify_all();
            return static_cast<int>(os::error::kRequestAborted);
        }
        theirsBegun.wait_for(lock, std::chrono::seconds(30), [&] { return begun; });
        return 0;
    });
    const dpr::CommandOutcome outcome = dpr::RunRequest(request);
    EXPECT_TRUE(begun);
    EXPECT_TRUE(outcome.cancelled);
    const auto entries = std::filesystem::directory_iterator(dir / "Calc");
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 151) << "no backup folder and no private folder";
}

TEST(Commands, TheNewBackupFoldersEntriesAreFlushedBeforeItIsPutInPlace)
{
    TempDir dir;
    CommandRunner w;
    w.selected = ProjectOfUnits(dir, 2);
    std::vector<std::pair<os::testing::Operation, std::string>> seen;
    {
        const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string& path) {
            if (operation == os::testing::Operation::kFlushFolder || operation == os::testing::Operation::kRename)
                seen.emplace_back(operation, path);
            return 0;
        });
        w.RunCommand(kBackUp);
    }
    ASSERT_EQ(In(dir / "Calc/Calc_Main_backup").size(), 3u);
    const auto bareName = [](const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); };
    const auto placed = std::find_if(seen.begin(), seen.end(), [&](const auto& s) {
        return s.first == os::testing::Operation::kRename && bareName(s.second) == "Calc_Main_backup";
    });
    ASSERT_NE(placed, seen.end());
    const auto privateFlushed = std::find_if(seen.begin(), placed, [&](const auto& s) {
        return s.first == os::testing::Operation::kFlushFolder && os::is_temporary_name(bareName(s.second));
    });
    EXPECT_NE(privateFlushed, placed) << "the private folder's entries are flushed before its rename";
}

// Gives path the attributes: on Windows as they stand, on POSIX read-only as
// a mode without write permission (the others have no POSIX form).
void SetAttributes(const std::string& path, std::uint32_t attributes)
{
#ifdef _WIN32
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL));
#else
    ASSERT_EQ(::chmod(path.c_str(), (attributes & os::kReadOnly) ? 0444 : 0644), 0);
#endif
}

// A read-only source (a checkout that keeps its files read-only) gives a
// read-only copy. Once the source is made writable and changed, the next
// BackUp replaces that copy all the same, and the new copy carries the
// source's attributes; so it does with a copy hidden or system on Windows.
TEST(Commands, ABackUpReplacesItsEarlierCopyWhateverItsAttributes)
{
    constexpr std::uint32_t kLocking = os::kReadOnly | os::kHidden | os::kSystem;
    struct Case {
        const char* what;
        std::uint32_t source; // the source's attributes at the first BackUp
        std::uint32_t copy;   // those given to its copy afterwards, besides what it has
    };
    const Case cases[] = {
        {"a read-only source", os::kReadOnly, 0},
#ifdef _WIN32
        {"a copy made hidden and system", 0, os::kHidden | os::kSystem},
        {"a read-only source, the copy made hidden and system", os::kReadOnly, os::kHidden | os::kSystem},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(earlier ? "the earlier copy in a folder that was there" : "the copy from a new folder");
            Project p;
            const std::string source = p.calc + dpr::Delimiter() + "Unit1.pas";
            const std::string copy = p.calc + Native("/Calc_Main_backup/Unit1.pas");
            if (earlier)
                p.dir.Mkdir("Calc/Calc_Main_backup");
            SetAttributes(source, c.source);
            p.w.RunCommand(kBackUp);
            ASSERT_EQ(ReadFile(copy), "content of Unit1.pas");
            EXPECT_EQ(*os::attributes(copy) & os::kReadOnly, c.source & os::kReadOnly) << "the copy keeps the attribute";
            SetAttributes(copy, (*os::attributes(copy) & kLocking) | c.copy);
            SetAttributes(source, 0);
            p.dir.Write("Calc/Unit1.pas", "changed since the first backup");

            p.w.RunCommand(kBackUp);
            EXPECT_EQ(p.w.FileList(), kAllNames);
            EXPECT_FALSE(p.w.NoticeVisible());
            EXPECT_EQ(ReadFile(copy), "changed since the first backup");
            EXPECT_EQ(*os::attributes(copy) & kLocking, 0u) << "the new copy carries the source's attributes";
            EXPECT_EQ(In(p.dir / "Calc/Calc_Main_backup"), p.Copies(kAllCopies)) << "and no temporary is left";
        }
    }
}

TEST(Commands, ABackupFolderThatCannotBeMadeRaisesAndKeepsTheScannedList)
{
    Project p;
    CommandRunner& w = p.w;
    // A file stands where the backup folder would be made.
    const std::string inTheWay = p.dir.Write("Calc/Calc_Main_backup", "a file");
    EXPECT_THROW(w.RunCommand(kBackUp), dpr::EInOutError);
    List full;
    for (const char* f : {"Main.dpr", "Main.res", "Unit1.pas", "Unit1.dfm", "Unit1.xfm", "Unit2.pas", "sub/Unit5.pas"})
        full.push_back(p.calc + dpr::Delimiter() + Native(f));
    EXPECT_EQ(w.FileList(), full);
    EXPECT_EQ(w.listChanges, 1) << "the window hears of the list also when the command fails";
    EXPECT_TRUE(w.addedNodes.empty());
    EXPECT_EQ(ReadFile(inTheWay), "a file");
}

// Units listed from inside the backup folder itself are never overwritten:
// a file that already lies at its place counts as copied, and a name whose file
// is another listed unit is taken.
TEST(Commands, UnitsListedFromInsideTheBackupFolderStayUntouched)
{
    struct Case {
        const char* what;
        std::string source;
        List list;
        Files newCopies; // what the backup folder gains, by name
    };
    const std::string old = "Old in 'Calc_Main_backup\\Unit1.pas',\n";
    const std::string own = "Unit1 in 'Unit1.pas',\n";
    const std::string nine = "U9 in 'Calc_Main_backup\\Unit9.pas',\n";
    const Case cases[] = {
        {"the project's unit first", own + old + nine, {"Main.dpr", "Unit1~.pas", "Unit1.pas", "Unit9.pas"},
         {{"Unit1~.pas", "outside"}}},
        {"the unit inside the backup folder first", old + own + nine,
         {"Main.dpr", "Unit1.pas", "Unit1~.pas", "Unit9.pas"}, {{"Unit1~.pas", "outside"}}},
        {"two units of the name outside, one inside first", old + "A in 'A\\Unit1.pas',\n" + own + nine,
         {"Main.dpr", "Unit1.pas", "Unit1~~.pas", "Unit1~.pas", "Unit9.pas"},
         {{"Unit1~~.pas", "A"}, {"Unit1~.pas", "outside"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        CommandRunner v;
        v.selected = t.Write("Calc/Main.dpr", c.source);
        t.Write("Calc/Unit1.pas", "outside");
        t.Write("Calc/A/Unit1.pas", "A");
        t.Write("Calc/Calc_Main_backup/Unit1.pas", "inside");
        t.Write("Calc/Calc_Main_backup/Unit9.pas", "nine");
        const Files before = Snapshot(t.Path());
        const std::string inside1 = t / "Calc/Calc_Main_backup/Unit1.pas";
        const std::string inside9 = t / "Calc/Calc_Main_backup/Unit9.pas";
        const auto id1 = os::file_id(inside1), id9 = os::file_id(inside9);
        v.RunCommand(kBackUp);
        EXPECT_EQ(v.FileList(), c.list);
        EXPECT_FALSE(v.NoticeVisible());
        EXPECT_EQ(os::file_id(inside1), id1) << "not even replaced by a copy of itself";
        EXPECT_EQ(os::file_id(inside9), id9);
        Files expected = before;
        for (const auto& [name, content] : c.newCopies)
            expected["Calc/Calc_Main_backup/" + name] = content;
        expected["Calc/Calc_Main_backup/Main.dpr"] = c.source;
        EXPECT_EQ(Snapshot(t.Path()), expected);
    }
}

#ifndef _WIN32
TEST(Commands, AnUnreadableSourceFailsAloneInTheChild)
{
    Project p;
    CommandRunner& w = p.w;
    ASSERT_EQ(::chmod(p.calc.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((p.calc + "/Unit2.pas").c_str(), 0), 0);
    const int status = testing_support::RunAsUnprivileged([&] {
        w.RunCommand(kBackUp);
        const List expected = {"Main.dpr", "Main.res", "Unit1.pas", "Unit1.dfm", "Unit1.xfm", "Unit5.pas"};
        return w.FileList() == expected && w.NoticeVisible() && w.noticeChanges == 1;
    });
    EXPECT_EQ(status, 0);
    std::map<std::string, std::string> copies = kAllCopies;
    copies.erase("Unit2.pas");
    EXPECT_EQ(In(p.calc + "/Calc_Main_backup"), p.Copies(copies)) << "no temporary is left";
}

TEST(Commands, ACopyThatCannotBePutInPlaceKeepsTheOldCopy)
{
    Project p;
    CommandRunner& w = p.w;
    // The backup folder is sticky and its old copies belong to another user:
    // the new copy can be written beside them but cannot replace them.
    w.RunCommand(kBackUp);
    const std::string backup = p.calc + "/Calc_Main_backup";
    const Files old = In(backup);
    ASSERT_EQ(::chmod(backup.c_str(), 01777), 0);
    p.dir.Write("Calc/Unit1.pas", "newer");
    // Every source is newer than its copy, so that no copy is kept as it is.
    const struct timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
    for (const auto& [name, source] : kAllCopies)
        ASSERT_EQ(::utimensat(AT_FDCWD, (p.calc + "/" + source).c_str(), later, 0), 0) << source;
    const int status = testing_support::RunAsUnprivileged([&] {
        CommandRunner v;
        v.selected = p.project;
        v.RunCommand(kBackUp);
        return v.FileList().empty() && v.NoticeVisible();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(In(backup), old) << "every old copy stays, and no temporary is left";
}

TEST(Commands, ASaveFolderThatCannotBeWrittenRaisesAccessDenied)
{
    Project p;
    CommandRunner& w = p.w;
    ASSERT_EQ(::chmod(p.save.c_str(), 0555), 0);
    const int status = testing_support::RunAsUnprivileged([&] {
        w.saveOther = true;
        w.saveText = p.save;
        try {
            w.RunCommand(kBackUp);
        } catch (const dpr::EInOutError& e) {
            return e.ErrorCode() == 5 && std::string(e.what()) == "File access denied" && w.FileList().size() == 7 &&
                   w.listChanges == 1;
        }
        return false;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(In(p.save).empty());
}
#endif


// Another program puts something at the backup folder's name while the command
// fills its new folder, just before that folder is put in place. A folder
// counts as made (it is shown in the tree, which has not seen it) and is
// filled as one that was there already; a file fails the command as the
// making of the folder would, with the list as it was and nothing left behind.
// Where the file system cannot rename a folder without replacing, the folder
// is made and filled copy by copy.
enum class AtTheName { kFolder, kFile, kNoSuchRename };
std::string g_madeMeanwhile; // the backup folder
AtTheName g_atTheName = AtTheName::kFolder;

TEST(Commands, SomethingPutAtTheBackupFoldersNameMeanwhileIsUsedOrFailsTheCommand)
{
    for (AtTheName at : {AtTheName::kFolder, AtTheName::kFile, AtTheName::kNoSuchRename}) {
        const bool asFolder = at != AtTheName::kFile;
        SCOPED_TRACE(at == AtTheName::kFolder ? "a folder" : at == AtTheName::kFile ? "a file" : "no such rename");
        Project p;
        g_madeMeanwhile = p.dir / "Calc/Calc_Main_backup";
        g_atTheName = at;
        std::optional<os::testing::ScopedFaultHook> hook;
        hook.emplace([](os::testing::Operation operation, const std::string& path) {
            if (operation == os::testing::Operation::kRename && path == g_madeMeanwhile) {
                if (g_atTheName == AtTheName::kNoSuchRename)
                    return static_cast<int>(os::error::kNotSupported);
                if (g_atTheName == AtTheName::kFolder) {
                    std::filesystem::create_directory(path);
                    std::FILE* f = std::fopen((g_madeMeanwhile + "/Theirs.txt").c_str(), "wb");
                    std::fputs("theirs", f);
                    std::fclose(f);
                } else {
                    std::FILE* f = std::fopen(path.c_str(), "wb");
                    std::fputs("a file", f);
                    std::fclose(f);
                }
            }
            return 0;
        });
        int code = 0;
        try {
            p.w.RunCommand(kBackUp);
        } catch (const dpr::EInOutError& e) {
            code = e.ErrorCode();
        }
        hook.reset();
        if (asFolder) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(p.w.FileList(), kAllNames);
            EXPECT_FALSE(p.w.NoticeVisible());
            EXPECT_EQ(p.w.addedNodes.size(), 1u) << "the tree has not seen the folder";
            Files expected = p.Copies(kAllCopies);
            if (at == AtTheName::kFolder)
                expected["Theirs.txt"] = "theirs";
            EXPECT_EQ(In(g_madeMeanwhile), expected);
        } else {
            EXPECT_EQ(code, 183);
            List full;
            for (const char* f :
                 {"Main.dpr", "Main.res", "Unit1.pas", "Unit1.dfm", "Unit1.xfm", "Unit2.pas", "sub/Unit5.pas"})
                full.push_back(p.calc + dpr::Delimiter() + Native(f));
            EXPECT_EQ(p.w.FileList(), full);
            EXPECT_FALSE(p.w.NoticeVisible());
            EXPECT_TRUE(p.w.addedNodes.empty());
            EXPECT_EQ(ReadFile(g_madeMeanwhile), "a file");
        }
        for (const auto& e : std::filesystem::directory_iterator(p.calc))
            EXPECT_EQ(e.path().filename().string().find(".dprtmp-"), std::string::npos)
                << "left: " << e.path().filename().string();
    }
}

#ifndef _WIN32
struct stat LstatOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// A second BackUp keeps a copy that is the same in size, time, mode and bytes
// (it is not written at all), and replaces one that differs in any of them.
TEST(Commands, ASecondBackUpKeepsUnchangedCopiesAndReplacesThoseThatDiffer)
{
    // Writes new bytes into path in place and sets its times back.
    const auto rewriteKeepingTime = [](const std::string& path, const std::string& content) {
        const struct stat before = LstatOf(path);
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(content.size())), 0);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    struct Case {
        const char* what;
        std::function<void(Project&, const std::string& source, const std::string& copy)> change;
        bool kept;
    };
    const Case cases[] = {
        {"unchanged", [](Project&, const std::string&, const std::string&) {}, true},
        {"the source changed in one byte, size and time kept",
         [&](Project&, const std::string& source, const std::string&) {
             rewriteKeepingTime(source, "Content of Unit1.pas");
         },
         false},
        {"the copy damaged in one byte, size and time kept",
         [&](Project&, const std::string&, const std::string& copy) {
             rewriteKeepingTime(copy, "content of Unit1.paz");
         },
         false},
        {"the copy truncated, time kept",
         [&](Project&, const std::string&, const std::string& copy) { rewriteKeepingTime(copy, "content"); },
         false},
        {"the copy's mode differs",
         [](Project&, const std::string&, const std::string& copy) { ASSERT_EQ(::chmod(copy.c_str(), 0600), 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        const std::string source = p.calc + "/Unit1.pas";
        const std::string backup = p.calc + "/Calc_Main_backup";
        ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
        p.w.RunCommand(kBackUp);
        c.change(p, source, backup + "/Unit1.pas");
        std::map<std::string, ino_t> inodes;
        for (const std::string& name : kAllNames)
            inodes[name] = LstatOf(backup + "/" + name).st_ino;

        p.w.RunCommand(kBackUp);
        EXPECT_EQ(p.w.FileList(), kAllNames);
        EXPECT_FALSE(p.w.NoticeVisible());
        EXPECT_EQ(In(backup), p.Copies(kAllCopies)) << "and no temporary is left";
        for (const std::string& name : kAllNames) {
            const bool kept = name != "Unit1.pas" || c.kept;
            EXPECT_EQ(LstatOf(backup + "/" + name).st_ino == inodes[name], kept) << name;
        }
        EXPECT_EQ(LstatOf(backup + "/Unit1.pas").st_mode & 07777, 0644u);
    }
}

// An entry at a backup name that is a link (hard or symbolic) or no regular
// file is replaced by a real copy; what a link points to is never written.
TEST(Commands, ALinkOrNoRegularFileAtABackupNameIsReplacedByARealCopy)
{
    struct Case {
        const char* what;
        std::function<int(const std::string& source, const std::string& at)> make;
    };
    const Case cases[] = {
        {"a hard link to the project's file",
         [](const std::string& source, const std::string& at) { return ::link(source.c_str(), at.c_str()); }},
        {"a symbolic link to the project's file",
         [](const std::string& source, const std::string& at) { return ::symlink(source.c_str(), at.c_str()); }},
        {"a dangling symbolic link",
         [](const std::string& source, const std::string& at) {
             return ::symlink((source + ".gone").c_str(), at.c_str());
         }},
        {"a named pipe", [](const std::string&, const std::string& at) { return ::mkfifo(at.c_str(), 0644); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        const std::string source = p.calc + "/Unit1.pas";
        const std::string at = p.calc + "/Calc_Main_backup/Unit1.pas";
        p.dir.Mkdir("Calc/Calc_Main_backup");
        ASSERT_EQ(c.make(source, at), 0);
        const struct stat sourceBefore = LstatOf(source);

        p.w.RunCommand(kBackUp);
        EXPECT_EQ(p.w.FileList(), kAllNames);
        EXPECT_FALSE(p.w.NoticeVisible());
        const struct stat copy = LstatOf(at);
        // Reading a named pipe still at the name would block: the test ends here instead.
        ASSERT_TRUE(S_ISREG(copy.st_mode));
        EXPECT_EQ(copy.st_nlink, 1u);
        EXPECT_NE(copy.st_ino, sourceBefore.st_ino) << "the backup is the live file";
        EXPECT_EQ(ReadFile(at), "content of Unit1.pas");
        EXPECT_EQ(LstatOf(source).st_ino, sourceBefore.st_ino);
        EXPECT_EQ(ReadFile(source), "content of Unit1.pas");
        EXPECT_FALSE(testing_support::Exists(source + ".gone")) << "written through the link";
        EXPECT_EQ(In(p.calc + "/Calc_Main_backup"), p.Copies(kAllCopies));
    }
}
#endif

} // namespace
