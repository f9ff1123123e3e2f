// The settings file: value conversions, the file a first run writes, write
// failures, and where the file lives.
#include "engine/settings_file.h"

#include "engine/errors.h"
#include "engine/installation.h"
#include "engine/path_text.h"
#include "platform/os.h"
#include "platform/temporary_name.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

struct IntCase {
    std::string text;
    std::optional<std::int32_t> expected;
};

const std::vector<IntCase> kIntCases = {
    {"0", 0},
    {"1", 1},
    {"0001", 1},
    {"-1", -1},
    {"+5", 5},
    {" 7", 7},
    {"   -12", -12},
    {"2147483647", 2147483647},
    {"2147483648", std::nullopt},
    {"-2147483648", INT32_MIN},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"00000000000000000001", 1},
    {"0x0", 0},
    {"$0", 0},
    {"X1F", 31},
    {"x1f", 31},
    {"x0", 0},
    {"0X10", 16},
    {"0x1F", 31},
    {"$ff", 255},
    {"$7FFFFFFF", 2147483647},
    {"$FFFFFFFF", -1},
    {"$100000000", std::nullopt},
    {"$000000000001", 1},
    {" $10", 16},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"abc", std::nullopt},
    {"1 ", std::nullopt},
    {"0 ", std::nullopt},
    {"1a", std::nullopt},
    {"1e3", std::nullopt},
    {"\t1", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"- 1", std::nullopt},
    {"-$1", std::nullopt},
    {"+$1", std::nullopt},
    {"-0x1", std::nullopt},
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"0x", std::nullopt},
    {"00x1", std::nullopt},
    {"$g", std::nullopt},
    {"0b1", std::nullopt},
    {"true", std::nullopt},
};

TEST(SettingsParse, Int32Table)
{
    for (const IntCase& c : kIntCases)
        EXPECT_EQ(dpr::ParseInt32(c.text), c.expected) << '"' << c.text << '"';
}

// The same texts as stored values (in quotes, so that their blanks stay):
// true when the number is not zero, the default otherwise.
TEST(SettingsParse, ReadBoolTable)
{
    TempDir dir;
    const std::string file = dir / "s.ini";
    const dpr::SettingsFile ini(file);
    for (const IntCase& c : kIntCases) {
        dir.Write("s.ini", "[Open]\r\nRadioBtn=\"" + c.text + "\"\r\n");
        for (bool def : {true, false}) {
            bool expected = c.expected ? *c.expected != 0 : def;
            EXPECT_EQ(ini.ReadBool("Open", "RadioBtn", def), expected) << '"' << c.text << "\" default " << def;
        }
    }
    dir.Write("s.ini", "[Open]\r\nRadioBtn=0x0\r\n[Save]\r\nRadioBtn=abc\r\n");
    EXPECT_FALSE(ini.ReadBool("Open", "RadioBtn", true));
    EXPECT_TRUE(ini.ReadBool("Save", "RadioBtn", true));
    EXPECT_TRUE(ini.ReadBool("Save", "Missing", true));
    EXPECT_FALSE(ini.ReadBool("Save", "Missing", false));
}

TEST(SettingsFile, FirstRunWritesTheFourValuesInOrder)
{
    TempDir dir;
    const dpr::SettingsFile ini(dir / "dprbackup.ini");
    EXPECT_EQ(ini.ReadString("Open", "Edit1", "not found"), "not found");
    EXPECT_TRUE(ini.ReadBool("Open", "RadioBtn", true));

    ini.WriteString("Open", "Edit1", "not found");
    ini.WriteString("Save", "Edit2", "not found");
    ini.WriteBool("Open", "RadioBtn", true);
    ini.WriteBool("Save", "RadioBtn", true);
    EXPECT_EQ(ReadFile(ini.Path()),
              "[Open]\r\nEdit1=not found\r\nRadioBtn=1\r\n[Save]\r\nEdit2=not found\r\nRadioBtn=1\r\n");

    // The next run's values replace them in place.
    ini.WriteString("Open", "Edit1", "C:\\work\\");
    ini.WriteString("Save", "Edit2", "D:\\save");
    ini.WriteBool("Open", "RadioBtn", false);
    ini.WriteBool("Save", "RadioBtn", false);
    EXPECT_EQ(ReadFile(ini.Path()),
              "[Open]\r\nEdit1=C:\\work\\\r\nRadioBtn=0\r\n[Save]\r\nEdit2=D:\\save\r\nRadioBtn=0\r\n");
    EXPECT_EQ(ini.ReadString("Open", "Edit1", "not found"), "C:\\work\\");
    EXPECT_FALSE(ini.ReadBool("Open", "RadioBtn", true));
    EXPECT_FALSE(ini.ReadBool("Save", "RadioBtn", true));
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u);
}

TEST(SettingsFile, LongValueComesBackCutTo2047Bytes)
{
    TempDir dir;
    const dpr::SettingsFile ini(dir / "dprbackup.ini");
    const std::string folder = "/" + std::string(3000, 'a');
    ini.WriteString("Open", "Edit1", folder);
    EXPECT_EQ(ini.ReadString("Open", "Edit1", "not found"), folder.substr(0, 2047));
}

TEST(SettingsFile, CorruptFileReadsDefaultsAndKeepsItsBytes)
{
    TempDir dir;
    std::mt19937 gen(11);
    std::string junk;
    for (int i = 0; i < 100000; ++i)
        junk += static_cast<char>(gen() & 0xFF);
    const std::string file = dir.Write("dprbackup.ini", junk);
    const dpr::SettingsFile ini(file);
    EXPECT_EQ(ini.ReadString("Open", "Edit1", "not found"), "not found");
    EXPECT_TRUE(ini.ReadBool("Open", "RadioBtn", true));
    ini.WriteBool("Save", "RadioBtn", false);
    const std::string after = ReadFile(file);
    // Wine's profile functions rewrite the whole file as text of their own.
    if (!testing_support::RunningUnderWine()) {
        EXPECT_EQ(after.substr(0, junk.size()), junk);
    }
    EXPECT_FALSE(ini.ReadBool("Save", "RadioBtn", true));
}

TEST(SettingsFile, MissingFoldersAreMadeOnTheFirstWrite)
{
    TempDir dir;
    const dpr::SettingsFile ini(dir / "home/.config/dprbackup/dprbackup.ini");
    ini.WriteBool("Open", "RadioBtn", true);
    EXPECT_EQ(ReadFile(ini.Path()), "[Open]\r\nRadioBtn=1\r\n");
}

// A program killed while it wrote the settings left its temporary beside the
// file: the next write of the settings takes it away, also one that changes no
// byte, and leaves a running program's and every other file.
TEST(SettingsFile, AWriteRemovesTheTemporariesThatEndedProgramsLeftBesideTheFile)
{
    TempDir dir;
    const dpr::SettingsFile ini(dir / "dprbackup.ini");
    ini.WriteBool("Open", "RadioBtn", true);
    const std::vector<std::string> dead = {"~dprbackup.ini.dprtmp-999999999-5-0",
                                           "~dprbackup.ini.dprtmp-999999998-7-3"};
    const std::vector<std::string> kept = {
        "dprbackup.ini",
        "~dprbackup.ini.dprtmp-" + os::detail::own_stamp() + "-1", // this running program's
        "~Unit1.pas.dprtmp-999999999-5-0",                         // not the settings file's
        "~dprbackup.ini.dprtmp-x",                                 // no temporary's name
        "notes.txt",
    };
    for (const std::string& name : dead)
        dir.Write(name, "[Open]\r\nRadio");
    for (const std::string& name : kept)
        if (name != "dprbackup.ini")
            dir.Write(name, "x");
    for (const bool changes : {false, true}) {
        SCOPED_TRACE(changes ? "a write that changes the file" : "a write that changes no byte");
        for (const std::string& name : dead)
            dir.Write(name, "[Open]\r\nRadio");
        ini.WriteBool("Open", "RadioBtn", changes ? false : true);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = kept;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
    EXPECT_EQ(ReadFile(ini.Path()), "[Open]\r\nRadioBtn=0\r\n");
}

// At the end the four values are written whether they changed or not: a
// value already there as the write would put it leaves the file alone.
TEST(SettingsFile, AValueStoredAsItWouldBeWrittenIsNotWrittenAgain)
{
    TempDir dir;
    const dpr::SettingsFile ini(dir / "dprbackup.ini");
    const auto writeAll = [&](const std::string& openDir) {
        ini.WriteString("Open", "Edit1", openDir);
        ini.WriteString("Save", "Edit2", "not found");
        ini.WriteBool("Open", "RadioBtn", false);
        ini.WriteBool("Save", "RadioBtn", true);
    };
    writeAll("C:\\work\\");
    const std::string bytes = ReadFile(ini.Path());
    const auto id = os::file_id(ini.Path());
    const auto time = fs::last_write_time(ini.Path());
    ASSERT_TRUE(id.has_value());

    writeAll("C:\\work\\");
    EXPECT_EQ(os::file_id(ini.Path()), id) << "the file was replaced";
    EXPECT_EQ(fs::last_write_time(ini.Path()), time);
    EXPECT_EQ(ReadFile(ini.Path()), bytes);

    // A value that changed is written.
    writeAll("D:\\other\\");
    EXPECT_NE(os::file_id(ini.Path()), id);
    EXPECT_EQ(ini.ReadString("Open", "Edit1", "not found"), "D:\\other\\");

    // So is one that reads the same but is stored otherwise than it would be written.
    dir.Write("dprbackup.ini", "[Open]\r\nEdit1=\"x\"\r\n");
    const auto quoted = os::file_id(ini.Path());
    ini.WriteString("Open", "Edit1", "x");
    EXPECT_NE(os::file_id(ini.Path()), quoted);
    EXPECT_EQ(ini.ReadString("Open", "Edit1", "not found"), "x");
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u);
}

// The message names the file: "<path> に書き込めません".
void ExpectWriteError(const dpr::SettingsFile& ini)
{
    try {
        ini.WriteString("Open", "Edit1", "x");
        ADD_FAILURE() << "no error for " << ini.Path();
    } catch (const dpr::EWriteError& e) {
        EXPECT_EQ(std::string(e.what()), ini.Path() + " に書き込めません");
    }
}

TEST(SettingsFile, FolderInPlaceOfTheFileRaises)
{
    TempDir dir;
    dir.Write("dprbackup.ini/inside.txt", "kept");
    const dpr::SettingsFile ini(dir / "dprbackup.ini");
    ExpectWriteError(ini);
    EXPECT_EQ(Snapshot(dir.Path()), (std::map<std::string, std::string>{{"dprbackup.ini/inside.txt", "kept"}}));
}

#ifndef _WIN32

TEST(SettingsFile, UnwritableFolderRaisesAndLeavesTheFile)
{
    TempDir dir;
    const std::string before = "[Open]\r\nEdit1=old\r\nRadioBtn=0\r\n";
    const std::string file = dir.Write("app/dprbackup.ini", before);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir / "app").c_str(), 0555), 0);
    const dpr::SettingsFile ini(file);
    // The unwritable folder also keeps a missing folder below it from being made.
    const dpr::SettingsFile deeper(dir / "app/cfg/dprbackup/dprbackup.ini");
    int status = testing_support::RunAsUnprivileged([&] {
        for (const dpr::SettingsFile* f : {&ini, &deeper}) {
            try {
                f->WriteString("Open", "Edit1", "new");
                return false;
            } catch (const dpr::EWriteError& e) {
                if (std::string(e.what()) != f->Path() + " に書き込めません")
                    return false;
            }
        }
        return true;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Snapshot(dir.Path()), (std::map<std::string, std::string>{{"app/dprbackup.ini", before}}));
}

// A settings file that is a symbolic link is written through the link only
// where the kernel's protected_symlinks rule would follow it: a link that
// another user planted in a sticky folder everybody may write must not make
// root's write land on root's own file.
TEST(SettingsFile, ALinkIsWrittenThroughOnlyWhereTheKernelWouldFollowIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links and folders of another user can only be made by root";
    const uid_t other = 65534; // nobody
    struct Case {
        const char* what;
        mode_t folderMode;   // the folder that holds the link
        uid_t folderOwner;
        uid_t linkOwner;
        bool viaOwnLink;     // reached through a link of the user's own in a private folder first
        bool writtenThrough;
    };
    const Case cases[] = {
        {"another user's link in a sticky folder everybody may write", 01777, 0, other, false, false},
        {"the same link reached through a link of the user's own", 01777, 0, other, true, false},
        {"the user's own link in that folder", 01777, 0, 0, false, true},
        {"a link of the folder's owner in that folder", 01777, other, other, false, true},
        {"another user's link in a folder everybody may write that is not sticky", 0777, 0, other, false, true},
        {"another user's link in a sticky folder only its owner may write", 01755, 0, other, false, true},
    };
    const std::string before = "[Open]\r\nEdit1=old\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target = dir.Write("root/dprbackup.ini", before);
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        const std::string shared = dir.Mkdir("shared");
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string link = shared + "/dprbackup.ini";
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        std::string settings = link;
        if (c.viaOwnLink) {
            settings = dir / "app/dprbackup.ini";
            dir.Mkdir("app");
            ASSERT_EQ(::symlink(link.c_str(), settings.c_str()), 0);
        }
        const dpr::SettingsFile ini(settings);
        if (c.writtenThrough) {
            ini.WriteString("Open", "Edit1", "new");
            EXPECT_EQ(ReadFile(target), "[Open]\r\nEdit1=new\r\n");
            struct stat st;
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_uid, 0u);
        } else {
            ExpectWriteError(ini);
            EXPECT_EQ(ReadFile(target), before);
        }
        EXPECT_TRUE(fs::is_symlink(link)) << "the link is kept";
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1)
            << "no temporary beside the link";
    }
}

struct PathCase {
    const char* exe;
    bool writable;
    const char* xdg;
    const char* home;
    const char* expected;
};

TEST(SettingsPath, DecisionTable)
{
    const PathCase cases[] = {
        {"/opt/dpr/dprbackup", true, "/x/cfg", "/home/a", "/opt/dpr/dprbackup.ini"},
        {"/opt/dpr/dprbackup.bin", true, "", "", "/opt/dpr/dprbackup.ini"},
        {"/opt/my.dir/dprbackup", true, "", "", "/opt/my.dir/dprbackup.ini"},
        {"/usr/bin/dprbackup", false, "", "/home/a", "/home/a/.config/dprbackup/dprbackup.ini"},
        {"/usr/bin/dprbackup", false, "", "/home/a/", "/home/a/.config/dprbackup/dprbackup.ini"},
        {"/usr/bin/dprbackup", false, "/x/cfg", "/home/a", "/x/cfg/dprbackup/dprbackup.ini"},
        {"/usr/bin/dprbackup", false, "/x/cfg/", "/home/a", "/x/cfg/dprbackup/dprbackup.ini"},
        {"/usr/bin/dprbackup", false, "relative/cfg", "/home/a", "/home/a/.config/dprbackup/dprbackup.ini"},
        {"/usr/bin/dprbackup.exe", false, "", "/home/a", "/home/a/.config/dprbackup/dprbackup.ini"},
        {"/usr/bin/dprbackup", false, "", "", "/usr/bin/dprbackup.ini"},
        {"/usr/bin/dprbackup", false, "relative", "", "/usr/bin/dprbackup.ini"},
    };
    for (const PathCase& c : cases) {
        std::string asked;
        auto canWrite = [&](const std::string& folder) {
            asked = folder;
            return c.writable;
        };
        EXPECT_EQ(dpr::SettingsPathFor(c.exe, c.xdg, c.home, canWrite), c.expected)
            << c.exe << " writable " << c.writable << " xdg " << c.xdg << " home " << c.home;
        EXPECT_EQ(asked, dpr::FolderOf(c.exe));
    }
}

// With the real rights: root may write the test program's folder, an
// unprivileged user may not, and then the configuration folder is used.
TEST(SettingsPath, RealExecutableFolder)
{
    const std::string exe = os::executable_path();
    const std::string beside = dpr::WithExt(exe, ".ini");
    const std::string folder = dpr::FolderOf(exe);
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    if (::geteuid() == 0) {
        EXPECT_EQ(dpr::SettingsPath(), beside);
    }
    if (st.st_mode & S_IWOTH)
        GTEST_SKIP() << folder << " is writable by everybody";
    int status = testing_support::RunAsUnprivileged([&] {
        ::setenv("XDG_CONFIG_HOME", "/nonexistent/cfg", 1);
        return dpr::SettingsPath() == "/nonexistent/cfg/dprbackup/" + dpr::NameOf(beside);
    });
    EXPECT_EQ(status, 0);
}

#endif

TEST(Installation, TheMarkerTheStartFolderAndTheSettingsOfAnInstalledProgram)
{
#ifdef _WIN32
    EXPECT_EQ(dpr::InstalledMarkerFor("C:\\P\\dprbackup\\dprbackup.exe"), "C:\\P\\dprbackup\\dprbackup.installed");
    EXPECT_EQ(dpr::SettingsPathIn("C:\\P\\dprbackup\\dprbackup.exe", "C:\\U\\a\\AppData\\Roaming"),
              "C:\\U\\a\\AppData\\Roaming\\dprbackup\\dprbackup.ini");
    const std::string exe = "C:\\opt\\dpr\\dprbackup.exe", own = "C:\\opt\\dpr", home = "C:\\Users\\a";
#else
    EXPECT_EQ(dpr::InstalledMarkerFor("/usr/bin/dprbackup"), "/usr/share/dprbackup/installed");
    EXPECT_EQ(dpr::InstalledMarkerFor("/tmp/p/bin/dprbackup"), "/tmp/p/share/dprbackup/installed");
    EXPECT_EQ(dpr::SettingsPathIn("/usr/bin/dprbackup", "/home/a/.config/"), "/home/a/.config/dprbackup/dprbackup.ini");
    const std::string exe = "/opt/dpr/dprbackup", own = "/opt/dpr", home = "/home/a";
#endif
    const struct {
        std::string home;
        bool installed;
        std::string expected;
    } starts[] = {
        {home, true, home},
        {"", true, own},
        {home, false, own},
    };
    for (const auto& c : starts)
        EXPECT_EQ(dpr::CurrentDirFor(exe, c.home, c.installed), c.expected) << c.home << " installed " << c.installed;
    // The test programs are not installed: their "カレントディレクトリ" is their own folder.
    EXPECT_FALSE(dpr::Installed());
    EXPECT_EQ(dpr::CurrentDir(), dpr::FolderOf(os::executable_path()));
}

} // namespace
