// What the folder tree shows: the chain of a working directory, and the
// entries of one folder as nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/browse.h"
#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "platform/code_page.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using dpr::kFolderImage;
using dpr::kProjectImage;
using dpr::Style;
using testing_support::TempDir;
using List = std::vector<std::string>;
using Nodes = std::vector<std::pair<std::string, dpr::NodeImage>>;

TEST(ChainOf, CutsAfterEveryDelimiterNotFollowedByAnother)
{
    struct Case {
        std::string folder;
        Style style;
        os::CodePage cp;
        List chain;
    };
    const Case cases[] = {
        {"C:\\work\\Calc", Style::windows, os::CodePage::SingleByte(), {"C:\\", "work\\", "Calc\\"}},
        {"C:\\work\\Calc\\", Style::windows, os::CodePage::SingleByte(), {"C:\\", "work\\", "Calc\\"}},
        {"C:\\", Style::windows, os::CodePage::SingleByte(), {"C:\\"}},
        {"\\\\srv\\share\\x", Style::windows, os::CodePage::SingleByte(), {"\\\\", "srv\\", "share\\", "x\\"}},
        {"C:\\a\\\\b", Style::windows, os::CodePage::SingleByte(), {"C:\\", "a\\\\", "b\\"}},
        // "表" is 0x95 0x5C in CP932: its trail byte is no delimiter.
        {"C:\\\x95\x5C\\sub", Style::windows, os::CodePage::Cp932(), {"C:\\", "\x95\x5C\\", "sub\\"}},
        {"C:\\\x95\x5C", Style::windows, os::CodePage::Cp932(), {"C:\\", "\x95\x5C\\"}},
        {"/home/a", Style::posix, os::CodePage::Utf8(), {"/", "home/", "a/"}},
        {"/", Style::posix, os::CodePage::Utf8(), {"/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(dpr::ChainOf(c.folder, c.style, c.cp), c.chain);
    }
}

Nodes Listed(const std::string& folder, bool dirsOnly)
{
    Nodes nodes;
    dpr::ListFolderEntries(folder, dirsOnly,
                           [&](const std::string& text, dpr::NodeImage image) { nodes.emplace_back(text, image); });
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

std::string Folder(const std::string& name)
{
    return name + dpr::Delimiter();
}

TEST(ListFolderEntries, ListsVisibleFoldersAndProjectSources)
{
    TempDir dir;
    // The program's own temporaries and private folders, running or dead, are
    // no nodes; a name that only starts with "~" is.
    for (const char* f : {"Main.dpr", "Other.DPR", "notes.txt", "Main.res", ".Hidden.dpr", "sub/Inner.dpr",
                          "~Main.dpr.dprtmp-999999999-5-0", "~Old.dpr"})
        dir.Write(f);
    for (const char* d : {"sub", "x", "Folder.dpr", ".git", "ro", "~x_Main_backup.dprtmp-999999999-5-1", "~y"})
        dir.Mkdir(d);
#ifndef _WIN32
    // A folder with more attribute bits than the directory bit alone.
    ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
#endif
    const Nodes folders = {{Folder("Folder.dpr"), kFolderImage},
                           {Folder("ro"), kFolderImage},
                           {Folder("sub"), kFolderImage},
                           {Folder("x"), kFolderImage},
                           {Folder("~y"), kFolderImage}};
    Nodes all = folders;
    all.emplace_back("Main.dpr", kProjectImage);
    all.emplace_back("~Old.dpr", kProjectImage);
    all.emplace_back("Other.DPR", kProjectImage);
    std::sort(all.begin(), all.end());

    for (bool dirsOnly : {false, true}) {
        SCOPED_TRACE(dirsOnly);
        TempDir elsewhere;
        dpr::SetWorkDir(elsewhere.Path());
        EXPECT_EQ(Listed(dir.Path(), dirsOnly), dirsOnly ? folders : all);
        EXPECT_EQ(dpr::WorkDir(), dir.Path()) << "the listed folder becomes the working directory";
    }
    // The path of a folder node ends in a delimiter.
    EXPECT_EQ(Listed(Folder(dir / "sub"), false), (Nodes{{"Inner.dpr", kProjectImage}}));
}

TEST(ListFolderEntries, AFolderThatCannotBeSearchedYieldsNothingAndKeepsTheWorkingDirectory)
{
    TempDir dir;
    const std::string file = dir.Write("file.dpr");
    for (const std::string& p : {dir / "gone", Folder(dir / "gone"), file}) {
        SCOPED_TRACE(p);
        dpr::SetWorkDir(dir.Path());
        EXPECT_TRUE(Listed(p, false).empty());
        EXPECT_EQ(dpr::WorkDir(), dir.Path());
    }
}

TEST(ListFolderEntries, AFolderNamedWithTheReplacementCharacterThatCannotBeFoundRaisesTheIoError)
{
    // U+FFFD is how a name the system cannot give in UTF-8 comes back: a node
    // under such a name is found under no name the program can pass back, and
    // Return on it must not show it as empty. A real folder of that name lists.
    TempDir dir;
    const std::string replaced = "caf\xEF\xBF\xBD";
    dir.Write(replaced + "/Main.dpr");
    dpr::SetWorkDir(dir.Path());
    EXPECT_EQ(Listed(dir / replaced, false), (Nodes{{"Main.dpr", kProjectImage}}));
    dpr::SetWorkDir(dir.Path());
    for (const std::string& gone : {dir / "fold\xEF\xBF\xBD", Folder(dir / "fold\xEF\xBF\xBD")}) {
        SCOPED_TRACE(gone);
        try {
            Listed(gone, false);
            ADD_FAILURE() << "listed without an error";
        } catch (const dpr::EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), 3);
        }
        EXPECT_EQ(dpr::WorkDir(), dir.Path());
    }
}

TEST(ListFolderEntries, AnExceptionOfTheCallerStopsTheListing)
{
    TempDir dir;
    for (const char* d : {"a1", "b2", "c3"})
        dir.Mkdir(d);
    int calls = 0;
    EXPECT_THROW(dpr::ListFolderEntries(dir.Path(), true,
                                        [&](const std::string&, dpr::NodeImage) {
                                            ++calls;
                                            throw std::runtime_error("stop");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
}

#ifndef _WIN32
TEST(ListFolderEntries, AFolderThatCannotBeEnteredRaisesTheIoError)
{
    // Readable but not searchable: its names can be read, but it cannot become
    // the working directory.
    TempDir dir;
    dir.Write("locked/Main.dpr");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0444), 0);
    const int status = testing_support::RunAsUnprivileged([&] {
        dpr::SetWorkDir(dir.Path());
        bool added = false;
        try {
            dpr::ListFolderEntries(dir / "locked", false, [&](const std::string&, dpr::NodeImage) { added = true; });
        } catch (const dpr::EInOutError& e) {
            return e.ErrorCode() == 5 && !added && dpr::WorkDir() == dir.Path();
        }
        return false;
    });
    EXPECT_EQ(status, 0);
}
#endif

} // namespace
