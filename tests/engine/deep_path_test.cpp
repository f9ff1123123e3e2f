// Projects deep in the folder tree, whose backup paths pass 260 characters
// (MAX_PATH on Windows), and the names of the private folder and of the
// temporaries longer still: every copy lands under its own name, in a first
// BackUp and in a second one, and nothing of the program's own is left. A
// folder deeper still is listed by the tree, or, where the system refuses it
// as the working directory, fails with that code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/browse.h"
#include "engine/commands.h"
#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "platform/os.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::CommandRunner;
using testing_support::TempDir;
using List = std::vector<std::string>;

// A folder under dir whose full path is exactly length characters (ASCII), as
// the relative path to give TempDir: components of at most 60 characters.
std::string DeepFolder(const TempDir& dir, std::size_t length)
{
    std::string relative;
    std::size_t full = dir.Path().size();
    char letter = 'a';
    while (full < length) {
        const std::size_t component = std::min<std::size_t>(60, length - full - 1);
        if (component == 0) { // one character left: lengthen the last component instead
            relative += letter;
            ++full;
            break;
        }
        if (!relative.empty())
            relative += '/';
        relative.append(component, letter++);
        full += component + 1;
    }
    return relative;
}

// The files of folder and of its sub-folders, relative name => content, and the
// names of the program's own temporaries and private folders among them. Read
// through the OS layer: the C++ library's own calls do not all take such long
// paths on Windows.
struct Tree {
    std::map<std::string, std::string> files;
    List leftovers;
};

std::string Content(const std::string& path)
{
    std::string content;
    if (std::FILE* f = os::open_for_reading(path)) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            content.append(buffer, n);
        std::fclose(f);
    }
    return content;
}

void Read(const std::string& folder, const std::string& relative, Tree& tree)
{
    // A folder that cannot be read adds nothing, which the comparison of the trees shows.
    std::ignore = os::find_entries(dpr::WithDelimiter(folder) + "*", [&](const os::DirEntry& e) {
        if (e.name == "." || e.name == "..")
            return true;
        const std::string path = dpr::WithDelimiter(folder) + e.name;
        if (os::is_temporary_name(e.name))
            tree.leftovers.push_back(relative + e.name);
        if (e.attributes & os::kDirectory)
            Read(path, relative + e.name + "/", tree);
        else
            tree.files[relative + e.name] = Content(path);
        return true;
    });
}

Tree In(const std::string& folder)
{
    Tree tree;
    Read(folder, "", tree);
    return tree;
}

TEST(DeepProject, BackedUpWholePastTheOldPathLimit)
{
    TempDir dir;
    const std::string relative = DeepFolder(dir, 230);
    const std::string project = dir.Write(relative + "/Main.dpr", "program Main;\r\nuses\r\n"
                                                                  "  Unit1 in 'Unit1.pas' {Form1},\r\n"
                                                                  "  Unit2 in 'sub\\Unit2.pas';\r\nbegin\r\nend.\r\n");
    ASSERT_EQ(dpr::FolderOf(project).size(), 230u);
    for (const char* f : {"Main.res", "Unit1.pas", "Unit1.dfm", "sub/Unit2.pas"})
        dir.Write(relative + "/" + f, std::string("content of ") + f);
    const std::string folder = dpr::FolderOf(project);
    const std::string backupName = dpr::NameOf(folder) + "_Main_backup";
    const std::string backup = folder + dpr::Delimiter() + backupName;
    ASSERT_GT(backup.size() + 1 + std::string("Unit1.dfm").size(), 260u);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "into a new folder" : "again, after a unit changed");
        if (run == 1)
            dir.Write(relative + "/Unit1.pas", "changed since the first backup");
        CommandRunner w;
        w.selected = project;
        w.RunCommand(dpr::kBackUp);
        EXPECT_FALSE(w.NoticeVisible());
        EXPECT_EQ(w.FileList(), (List{"Main.dpr", "Main.res", "Unit1.pas", "Unit1.dfm", "Unit2.pas"}));
        std::map<std::string, std::string> expected;
        for (const auto& [name, source] : std::map<std::string, std::string>{
                 {"Main.dpr", "Main.dpr"}, {"Main.res", "Main.res"}, {"Unit1.pas", "Unit1.pas"},
                 {"Unit1.dfm", "Unit1.dfm"}, {"Unit2.pas", "sub/Unit2.pas"}})
            expected[name] = Content(dir / (relative + "/" + source));
        EXPECT_EQ(In(backup).files, expected);
        EXPECT_EQ(w.addedNodes, run == 0 ? List{backupName + dpr::Delimiter()} : List{});
        EXPECT_EQ(In(folder).leftovers, List{});
    }
}

TEST(DeepFolder, ListedByTheTreeOrRefusedWithTheSystemsCode)
{
    TempDir dir;
    const std::string relative = DeepFolder(dir, 300);
    dir.Write(relative + "/Deep.dpr", "program Deep;\r\nbegin\r\nend.\r\n");
    dir.Mkdir(relative + "/sub");
    const std::string folder = dir / relative;
    ASSERT_EQ(folder.size(), 300u);
    EXPECT_TRUE(dpr::IsFolder(folder));
    EXPECT_TRUE(dpr::IsFile(folder + dpr::Delimiter() + "Deep.dpr"));

    std::vector<std::pair<std::string, dpr::NodeImage>> nodes;
    try {
        dpr::ListFolderEntries(folder, false,
                               [&](const std::string& text, dpr::NodeImage image) { nodes.emplace_back(text, image); });
    } catch (const dpr::EInOutError& e) {
        // A system that takes no working directory this long (Windows without
        // long paths enabled): the error box, never an empty folder.
        RecordProperty("working_directory", "refused");
        EXPECT_EQ(e.ErrorCode(), 206) << "ERROR_FILENAME_EXCED_RANGE";
        EXPECT_TRUE(nodes.empty());
        return;
    }
    RecordProperty("working_directory", "taken");
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, (std::vector<std::pair<std::string, dpr::NodeImage>>{
                         {"Deep.dpr", dpr::kProjectImage}, {std::string("sub") + dpr::Delimiter(), dpr::kFolderImage}}));
    EXPECT_EQ(dpr::WorkDir(), folder);
}

} // namespace
