// What only Windows has, through the OS layer and the engine: drive roots, path
// text in UTF-8 over the wide functions beside the ANSI page of the A functions,
// folders whose attributes hold more than the directory bit, files replaced
// whatever their attributes, and a cancel inside one file's copy.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/commands.h"
#include "engine/browse.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "platform/os.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::CommandRunner;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;

// "表": in path text (UTF-8), and in CP932, where its trail byte is a backslash.
const std::string kHyo = "表";
const std::string kHyo932 = "\x95\x5C";

std::wstring Wide(const std::string& utf8)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// The root of the drive that holds the Windows folder, such as "C:\".
std::string SystemRoot()
{
    char buffer[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryA(buffer, MAX_PATH);
    return n >= 3 ? std::string(buffer, 3) : std::string("C:\\");
}

std::string WindowsFolder()
{
    char buffer[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryA(buffer, MAX_PATH);
    return std::string(buffer, n);
}

// Fills a file just made at path with content and closes it.
void Fill(HANDLE file, const std::string& path, const std::string& content)
{
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << " error " << ::GetLastError();
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    ASSERT_TRUE(ok && written == content.size()) << path;
}

// Writes a file through the ANSI API, so that its name is taken as bytes of the ANSI page.
void WriteAnsiFile(const std::string& path, const std::string& content)
{
    Fill(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr), path,
         content);
}

// Writes a file through the wide API, its name path text (UTF-8).
void WriteNamedFile(const std::string& path, const std::string& content)
{
    Fill(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
         path, content);
}

std::string ReadNamedFile(const std::string& path)
{
    const HANDLE file =
        ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string content;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        content.append(buffer, n);
    ::CloseHandle(file);
    return content;
}

std::vector<std::string> EntryNames(const std::string& pattern)
{
    std::vector<std::string> names;
    // A search that fails finds no names, which the tests compare.
    std::ignore = os::find_entries(pattern, [&](const os::DirEntry& e) {
        names.push_back(e.name);
        return true;
    });
    std::sort(names.begin(), names.end());
    return names;
}

using Nodes = std::vector<std::pair<std::string, dpr::NodeImage>>;

Nodes ListedNodes(const std::string& folder, bool dirsOnly)
{
    Nodes nodes;
    dpr::ListFolderEntries(folder, dirsOnly, [&](const std::string& text, dpr::NodeImage image) {
        nodes.emplace_back(text, image);
    });
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

bool Contains(const Nodes& nodes, const std::string& text, dpr::NodeImage image)
{
    return std::find(nodes.begin(), nodes.end(), std::make_pair(text, image)) != nodes.end();
}

TEST(AnsiCodePage, PathTextIsUtf8AndTheAnsiPageIsTheSystems)
{
    EXPECT_EQ(os::PathCodePage().WindowsId(), 65001u);
    const os::CodePage& cp = os::AnsiCodePage();
    EXPECT_EQ(cp.WindowsId(), ::GetACP());
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(cp.IsLeadByte(static_cast<unsigned char>(b)), ::IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(b)) != 0)
            << "byte " << b;
}

TEST(AnsiCodePage, TextsConvertBothWays)
{
    if (::GetACP() != 932)
        GTEST_SKIP() << "needs the Japanese ANSI code page (LC_ALL=ja_JP.UTF-8 under Wine)";
    const os::CodePage& cp = os::AnsiCodePage();
    struct Case {
        std::string ansi;
        std::string utf8;
    };
    const Case cases[] = {
        {kHyo932, "表"},
        {"C:\\" + kHyo932 + "\\a.pas", "C:\\表\\a.pas"},
        {"\x83\x65\x83\x58\x83\x67", "テスト"},
        {"\xB1\xB2", "ｱｲ"},  // half-width katakana are single bytes
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::to_utf8(c.ansi, cp), c.utf8);
        EXPECT_EQ(os::from_utf8(c.utf8, cp), c.ansi);
    }
    // A character the page lacks becomes "?".
    EXPECT_EQ(os::from_utf8("a\xC3\xA4" "b", cp), "a?b");  // "aäb"
    // Upper case keeps the byte length and leaves the trail byte alone.
    EXPECT_EQ(os::upper_case(kHyo932 + "\\in", cp), kHyo932 + "\\IN");
    EXPECT_TRUE(os::equal_no_case(kHyo932 + ".PAS", kHyo932 + ".pas", cp));
    EXPECT_FALSE(os::equal_no_case(kHyo932 + ".pas", "\x95\x5D.pas", cp));
}

// The system's other texts come as path text too: an environment variable
// with a name the ANSI page lacks, and the system's message for a failure.
TEST(AnsiCodePage, TheSystemsTextsComeAsUtf8)
{
    ASSERT_TRUE(::SetEnvironmentVariableW(L"DPRBACKUP_TEST_FOLDER", Wide("C:\\한글\\表").c_str()));
    EXPECT_EQ(os::environment("DPRBACKUP_TEST_FOLDER"), "C:\\한글\\表");
    ::SetEnvironmentVariableW(L"DPRBACKUP_TEST_FOLDER", nullptr);
    EXPECT_EQ(os::environment("DPRBACKUP_TEST_FOLDER"), "");
    const std::string text = os::error_text(os::error::kDiskFull);
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(os::valid_text(text, os::CodePage::Utf8())) << text;
}

TEST(DriveRoots, PathTextOnTheEntriesOfARoot)
{
    const std::string root = SystemRoot();
    EXPECT_TRUE(dpr::IsFolder(root));
    EXPECT_FALSE(dpr::IsFile(root));
    EXPECT_EQ(dpr::NameOf(root), "");
    EXPECT_EQ(dpr::WithDelimiter(root), root);
    EXPECT_EQ(dpr::WithoutDelimiter(root), root.substr(0, 2));
    EXPECT_EQ(dpr::ChainOf(root), std::vector<std::string>{root});

    int folders = 0;
    for (const std::string& name : EntryNames(root + "*")) {
        if (name == "." || name == "..")
            continue;
        const std::string path = root + name;
        EXPECT_EQ(dpr::FolderOf(path), root) << path;
        EXPECT_EQ(dpr::NameOf(path), name) << path;
        if (dpr::IsFolder(path)) {
            ++folders;
            EXPECT_EQ(dpr::ChainOf(path), (std::vector<std::string>{root, name + "\\"})) << path;
            EXPECT_EQ(dpr::FolderOf(dpr::WithDelimiter(path) + "Main.dpr"), path);
        }
    }
    EXPECT_GT(folders, 0);
}

TEST(DriveRoots, WorkingDirectoryAndFullPathsAtARoot)
{
    TempDir restore; // puts the working directory back
    const std::string root = SystemRoot();
    dpr::SetWorkDir(root);
    EXPECT_EQ(dpr::WorkDir(), root);
    const std::string windows = dpr::NameOf(WindowsFolder());
    const std::pair<std::string, std::string> cases[] = {
        {"Unit1.pas", root + "Unit1.pas"},
        {"..\\Unit1.pas", root + "Unit1.pas"},
        {windows + "\\..\\Unit1.pas", root + "Unit1.pas"},
        {".\\", root},
        {root.substr(0, 2) + "Unit1.pas", root + "Unit1.pas"},  // drive-relative
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(dpr::UniversalPath(in), expected) << in;
    // A local drive has no universal form.
    EXPECT_FALSE(os::universal_name(root + "Unit1.pas").has_value());

    const Nodes nodes = ListedNodes(root, true);
    EXPECT_TRUE(Contains(nodes, windows + "\\", dpr::kFolderImage));
    EXPECT_EQ(dpr::WorkDir(), root);
}

// A project right in a drive root: its backup folder is "<root>_<name>_backup",
// and no tree node is added, since FolderOf keeps the root's backslash and
// WithoutDelimiter drops it.
TEST(DriveRoots, BackUpOfAProjectInARoot)
{
    TempDir restore;
    const std::string root = SystemRoot();
    const std::string name = "dprbackup-" + std::to_string(::GetCurrentProcessId());
    const std::string project = root + name + ".dpr";
    const HANDLE probe = ::CreateFileA(project.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "the drive root is not writable here";
    ::CloseHandle(probe);
    WriteNamedFile(project, "program x;\r\nbegin\r\nend.\r\n");

    CommandRunner window;
    window.selected = project;
    window.RunCommand(dpr::kBackUp);
    const std::string backup = root + "_" + name + "_backup";
    EXPECT_TRUE(dpr::IsFolder(backup));
    EXPECT_EQ(window.FileList(), std::vector<std::string>{name + ".dpr"});
    EXPECT_EQ(ReadNamedFile(backup + "\\" + name + ".dpr"), "program x;\r\nbegin\r\nend.\r\n");
    EXPECT_TRUE(window.addedNodes.empty());

    ::DeleteFileA((backup + "\\" + name + ".dpr").c_str());
    ::RemoveDirectoryA(backup.c_str());
    ::DeleteFileA(project.c_str());
}

// A folder and files named 表, whose CP932 form ends in the trail byte 0x5C,
// made through the wide functions and, to show the same names, the A ones.
class JapaneseNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::GetACP() != 932)
            GTEST_SKIP() << "needs the Japanese ANSI code page (LC_ALL=ja_JP.UTF-8 under Wine)";
        folder = dir.Path() + "\\" + kHyo;
        ASSERT_EQ(os::make_dir(folder), os::error::kSuccess);
    }

    TempDir dir;
    std::string folder;
};

TEST_F(JapaneseNames, FoundAndSplitWhereTheSystemSplits)
{
    const std::string unit = folder + "\\" + kHyo + ".pas";
    WriteNamedFile(unit, "unit x;");
    // Through the A functions the name is CP932: the same file for the program.
    WriteAnsiFile(dir.Path() + "\\" + kHyo932 + "\\" + kHyo932 + ".dpr", "program x;");
    EXPECT_EQ(ReadNamedFile(folder + "\\" + kHyo + ".dpr"), "program x;");

    EXPECT_EQ(EntryNames(folder + "\\*"), (std::vector<std::string>{".", "..", kHyo + ".dpr", kHyo + ".pas"}));
    EXPECT_EQ(EntryNames(folder + "\\" + kHyo + ".p*"), std::vector<std::string>{kHyo + ".pas"});
    EXPECT_EQ(EntryNames(dir.Path() + "\\*"), (std::vector<std::string>{".", "..", kHyo}));

    struct Case {
        std::string path;
        std::string folderOf;
        std::string nameOf;
        std::string extOf;
        bool isFile;
        bool isFolder;
    };
    const Case cases[] = {
        {folder, dir.Path(), kHyo, "", false, true},
        {folder + "\\", folder, "", "", false, true},
        {unit, folder, kHyo + ".pas", ".pas", true, false},
        {dpr::WithExt(unit, ".dfm"), folder, kHyo + ".dfm", ".dfm", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dpr::FolderOf(c.path), c.folderOf) << c.path;
        EXPECT_EQ(dpr::NameOf(c.path), c.nameOf) << c.path;
        EXPECT_EQ(dpr::ExtOf(c.path), c.extOf) << c.path;
        EXPECT_EQ(dpr::IsFile(c.path), c.isFile) << c.path;
        EXPECT_EQ(dpr::IsFolder(c.path), c.isFolder) << c.path;
    }
    // The folder name ends in 0x5C, which is no delimiter.
    EXPECT_EQ(dpr::WithDelimiter(folder), folder + "\\");
    EXPECT_EQ(dpr::WithoutDelimiter(folder), folder);
    EXPECT_EQ(dpr::ChainOf(folder).back(), kHyo + "\\");

    dpr::SetWorkDir(folder);
    EXPECT_EQ(dpr::WorkDir(), folder);
    EXPECT_EQ(dpr::UniversalPath(kHyo + ".pas"), unit);
    EXPECT_EQ(dpr::UniversalPath("..\\" + kHyo + "\\" + kHyo + ".pas"), unit);
    EXPECT_TRUE(os::file_id(unit).has_value());
    EXPECT_EQ(os::file_id(unit), os::file_id("..\\" + kHyo + "\\" + kHyo + ".pas"));
}

TEST_F(JapaneseNames, ListedByTheTree)
{
    WriteNamedFile(folder + "\\" + kHyo + ".dpr", "program x;");
    WriteNamedFile(folder + "\\" + kHyo + ".pas", "unit x;");
    ASSERT_EQ(os::make_dir(folder + "\\" + kHyo + kHyo), os::error::kSuccess);

    EXPECT_EQ(ListedNodes(dir.Path(), true), (Nodes{{kHyo + "\\", dpr::kFolderImage}}));
    EXPECT_EQ(ListedNodes(folder, false),
              (Nodes{{kHyo + ".dpr", dpr::kProjectImage}, {kHyo + kHyo + "\\", dpr::kFolderImage}}));
    EXPECT_EQ(dpr::WorkDir(), folder);
}

TEST_F(JapaneseNames, BackedUpByTheEngine)
{
    const std::string project = folder + "\\" + kHyo + ".dpr";
    WriteNamedFile(project, "program " + kHyo + ";\r\n\r\nuses\r\n  " + kHyo + " in '" + kHyo + ".pas' {Form1},\r\n"
                           "  Unit2,\r\n  QForms;\r\n\r\nbegin\r\nend.\r\n");
    WriteNamedFile(folder + "\\" + kHyo + ".res", "res");
    WriteNamedFile(folder + "\\" + kHyo + ".pas", "unit " + kHyo + ";");
    WriteNamedFile(folder + "\\" + kHyo + ".dfm", "object Form1");
    WriteNamedFile(folder + "\\Unit2.pas", "unit Unit2;");

    CommandRunner window;
    window.selected = project;
    window.RunCommand(dpr::kBackUp);

    const std::string backupName = kHyo + "_" + kHyo + "_backup";
    const std::string backup = folder + "\\" + backupName;
    const std::vector<std::string> names{kHyo + ".dpr", kHyo + ".res", kHyo + ".pas", kHyo + ".dfm", "Unit2.pas"};
    EXPECT_EQ(window.FileList(), names);
    EXPECT_FALSE(window.NoticeVisible());
    EXPECT_EQ(window.addedNodes, std::vector<std::string>{backupName + "\\"});
    for (const std::string& name : names)
        EXPECT_EQ(ReadNamedFile(backup + "\\" + name), ReadNamedFile(folder + "\\" + name)) << name;
    EXPECT_EQ(EntryNames(backup + "\\*").size(), names.size() + 2);

    // The backup folder shows in the tree beside the project.
    const Nodes nodes = ListedNodes(folder, false);
    EXPECT_TRUE(Contains(nodes, backupName + "\\", dpr::kFolderImage));
    EXPECT_TRUE(Contains(nodes, kHyo + ".dpr", dpr::kProjectImage));
}

// Folders whose attributes hold more than the directory bit are still folders
// to the tree, unless the extra bit hides them.
TEST(FolderAttributes, ListedAsFoldersWhateverElseTheyHold)
{
    TempDir dir;
    struct Case {
        const char* name;
        DWORD attributes;
        bool listed;
    };
    const Case cases[] = {
        {"readonly", FILE_ATTRIBUTE_READONLY, true},
        {"readonly-archive", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, true},
        {"hidden", FILE_ATTRIBUTE_HIDDEN, false},
        {"system", FILE_ATTRIBUTE_SYSTEM, false},
        {"hidden-readonly", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, false},
    };
    // Folders of the test with extra bits, then folders of the drive roots that
    // already have them.
    std::vector<std::pair<std::string, std::string>> extra;  // parent, name
    for (const Case& c : cases) {
        const std::string path = dir.Mkdir(c.name);
        ASSERT_TRUE(::SetFileAttributesA(path.c_str(), c.attributes)) << c.name;
        const auto attributes = os::attributes(path);
        ASSERT_TRUE(attributes.has_value()) << c.name;
        EXPECT_NE(*attributes & os::kDirectory, 0u) << c.name;
        EXPECT_TRUE(dpr::IsFolder(path)) << c.name;
        EXPECT_FALSE(dpr::IsFile(path)) << c.name;
        // Wine keeps no read-only bit on a folder; Windows does.
        if (c.listed && (*attributes & ~static_cast<DWORD>(os::kDirectory)) != 0)
            extra.emplace_back(dir.Path(), c.name);
    }
    // A read-only project file is still a project, not a folder.
    const std::string project = dir.Write("Main.dpr", "program Main;");
    ASSERT_TRUE(::SetFileAttributesA(project.c_str(), FILE_ATTRIBUTE_READONLY));

    const Nodes nodes = ListedNodes(dir.Path(), false);
    for (const Case& c : cases) {
        if (c.listed)
            EXPECT_TRUE(Contains(nodes, std::string(c.name) + "\\", dpr::kFolderImage)) << c.name;
        else
            EXPECT_FALSE(Contains(nodes, std::string(c.name) + "\\", dpr::kFolderImage)) << c.name;
    }
    EXPECT_TRUE(Contains(nodes, "Main.dpr", dpr::kProjectImage));

    // Wine keeps no such bit on a folder it makes, but shows a folder that is a
    // Unix link (such as Z:\bin) with the reparse-point bit.
    char drives[512];
    const DWORD n = ::GetLogicalDriveStringsA(sizeof drives, drives);
    for (const char* root = drives; n > 0 && n < sizeof drives && *root; root += std::strlen(root) + 1) {
        if (::GetDriveTypeA(root) != DRIVE_FIXED)
            continue;
        // A drive that cannot be read has no such folder to offer.
        std::ignore = os::find_entries(std::string(root) + "*", [&](const os::DirEntry& e) {
            const std::uint32_t hiding = os::kHidden | os::kSystem | os::kVolume;
            if ((e.attributes & os::kDirectory) && !(e.attributes & hiding) && e.attributes != os::kDirectory &&
                e.name != "." && e.name != "..")
                extra.emplace_back(root, e.name);
            return true;
        });
    }
    ASSERT_FALSE(extra.empty()) << "no folder with more than the directory bit";
    for (const auto& [parent, name] : extra)
        EXPECT_TRUE(Contains(ListedNodes(parent, true), name + "\\", dpr::kFolderImage)) << parent << name;
}

// A file is replaced whatever its attributes (an earlier copy of a read-only
// source is read-only), and the new file carries the temporary's; a rename
// that fails puts them back. A place_new never replaces it, and a temporary
// of the program's own is removed also when it is read-only.
TEST(LockedTarget, IsReplacedWhateverItsAttributes)
{
    const DWORD cases[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
    for (const DWORD attributes : cases) {
        SCOPED_TRACE(attributes);
        TempDir dir;
        const std::string target = dir.Write("target.pas", "old");
        const std::string source = dir.Write("source.pas", "new");
        ASSERT_TRUE(::SetFileAttributesA(target.c_str(), attributes));

        EXPECT_EQ(os::place_new(source, target), os::error::kAlreadyExists);
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(os::place_replacing(dir / "missing.pas", target), os::error::kFileNotFound);
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(::GetFileAttributesA(target.c_str()) & attributes, attributes) << "the attributes are put back";

        EXPECT_EQ(os::place_replacing(source, target), os::error::kSuccess);
        EXPECT_EQ(ReadFile(target), "new");
        EXPECT_FALSE(Exists(source));
        EXPECT_EQ(::GetFileAttributesA(target.c_str()) & attributes, 0u) << "the new file has the temporary's";
    }
    TempDir dir;
    const std::string temporary = dir.Write("~Unit1.pas.dprtmp-1-2-3", "a read-only source's copy");
    ASSERT_TRUE(::SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(os::remove_file(temporary), os::error::kSuccess);
    EXPECT_FALSE(Exists(temporary));
}

// A cancel that arrives while one large file is being copied stops that copy
// part-way, as the system's copy asks after each piece, and leaves nothing of
// it. The cancel comes once the copy's new file is there; a copy so quick that
// it ended first proves nothing and is tried again with a file twice as large.
TEST(CopyStop, ACancelStopsInsideOneLargeFilesCopy)
{
    TempDir dir;
    const std::string from = dir / "Big.res";
    const std::string to = dir.Mkdir("backup") + "\\Big.res";
    const std::string block(std::size_t{1} << 20, 'b');
    std::size_t written = 0;
    bool stoppedDuring = false;
    os::Error code;
    for (std::size_t mebibytes = 64; mebibytes <= 512 && !stoppedDuring; mebibytes *= 2) {
        {
            FILE* f = std::fopen(from.c_str(), "ab");
            ASSERT_NE(f, nullptr);
            for (; written < mebibytes; ++written)
                ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
            std::fclose(f);
        }
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        os::set_copy_stop(&stop);
        std::thread canceller([&] {
            while (!done && ::GetFileAttributesA(to.c_str()) == INVALID_FILE_ATTRIBUTES)
                std::this_thread::yield();
            if (!done) {
                stop = true;
                stoppedDuring = true;
            }
        });
        code = os::copy_new(from, to);
        done = true;
        canceller.join();
        os::set_copy_stop(nullptr);
        if (!stoppedDuring)
            std::ignore = os::remove_file(to);
    }
    ASSERT_TRUE(stoppedDuring) << "every copy ended before the cancel came";
    EXPECT_EQ(code, os::error::kRequestAborted) << "the copy ran on to its end after the cancel";
    EXPECT_FALSE(Exists(to)) << "a part of the copy is left";
}

} // namespace

#endif // _WIN32
