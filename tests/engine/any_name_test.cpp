// Names of any script through the tree, a BackUp and the settings file: a
// kanji whose CP932 trail byte is a backslash, Hangul, é (which CP932 lacks),
// an emoji (beyond U+FFFF) and a project source named in Hangul. Each is
// listed as itself, copied byte for byte, and folders of such names
// round-trip through the settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/browse.h"
#include "engine/commands.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "engine/settings_file.h"
#include "platform/os.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::CommandRunner;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;
using List = std::vector<std::string>;

// The units of the table's project source.
struct Name {
    const char* unit;   // as the project source names it
    const char* source; // where it lies, relative to the project's folder
};
const Name kUnits[] = {
    {"表示", "表示.pas"},          // 表 is 0x95 0x5C in CP932
    {"設定", "ソース/設定.pas"},   // a folder whose CP932 name holds 0x5C trail bytes
    {"한글", "한글.pas"},
    {"Café", "Café.pas"},
    {"Emo", "📁emoji/Emo.pas"},
};

std::string Native(std::string p)
{
    std::replace(p.begin(), p.end(), '/', dpr::Delimiter());
    return p;
}

class AnyName : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef _WIN32
        // Every name of the table must be path text here: on POSIX under a
        // UTF-8 locale (on Windows path text is UTF-8 always).
        if (os::PathCodePage().WindowsId() != 65001)
            GTEST_SKIP() << "needs UTF-8 path text (a UTF-8 locale)";
#endif
        std::string uses = "program 한글;\r\nuses\r\n";
        for (const Name& n : kUnits) {
            std::string written = n.source;
            std::replace(written.begin(), written.end(), '/', '\\');
            uses += std::string("  ") + n.unit + " in '" + written + "',\r\n";
            dir.Write("p/" + std::string(n.source), std::string("unit ") + n.unit + ";\r\n");
        }
        uses += "  Last;\r\nbegin\r\nend.\r\n";
        project = dir.Write("p/한글.dpr", uses);
    }

    TempDir dir;
    std::string project;
};

TEST_F(AnyName, ListedByTheTreeAsThemselves)
{
    std::vector<std::pair<std::string, dpr::NodeImage>> nodes;
    dpr::ListFolderEntries(dir / "p", false,
                           [&](const std::string& text, dpr::NodeImage image) { nodes.emplace_back(text, image); });
    std::sort(nodes.begin(), nodes.end());
    const std::string d(1, dpr::Delimiter());
    EXPECT_EQ(nodes, (std::vector<std::pair<std::string, dpr::NodeImage>>{
                         {"ソース" + d, dpr::kFolderImage},
                         {"한글.dpr", dpr::kProjectImage},
                         {"📁emoji" + d, dpr::kFolderImage},
                     }));
    // Each folder lists in turn.
    nodes.clear();
    dpr::ListFolderEntries(dir / "p/📁emoji", false,
                           [&](const std::string& text, dpr::NodeImage image) { nodes.emplace_back(text, image); });
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(dpr::WorkDir(), dir / "p/📁emoji");
}

TEST_F(AnyName, CopiedByteForByteUnderTheirNames)
{
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "into a new folder" : "into the folder again, a unit changed");
        if (run == 1)
            dir.Write("p/한글.pas", "unit 한글; changed\r\n");
        CommandRunner w;
        w.selected = project;
        w.RunCommand(dpr::kBackUp);
        EXPECT_FALSE(w.NoticeVisible());
        List expected{"한글.dpr"};
        std::map<std::string, std::string> copies{{"한글.dpr", ReadFile(project)}};
        for (const Name& n : kUnits) {
            const std::string bare = dpr::NameOf(Native(n.source));
            expected.push_back(bare);
            copies[bare] = ReadFile(dir / ("p/" + std::string(n.source)));
        }
        EXPECT_EQ(w.FileList(), expected);
        EXPECT_EQ(Snapshot(dir / "p/p_한글_backup"), copies);
        EXPECT_EQ(w.addedNodes, run == 0 ? List{"p_한글_backup" + std::string(1, dpr::Delimiter())} : List{});
    }
}

TEST_F(AnyName, FoldersRoundTripThroughTheSettingsFile)
{
    const std::string ini = dir / "dprbackup.ini";
    const std::pair<const char*, const char*> keys[] = {{"Open", "Edit1"}, {"Save", "Edit2"}};
    for (const char* folder : {"p/ソース", "p/📁emoji", "한글", "Café"}) {
        SCOPED_TRACE(folder);
        const std::string path = dpr::WithDelimiter(dir.Mkdir(folder));
        for (const auto& [section, key] : keys)
            dpr::SettingsFile(ini).WriteString(section, key, path);
        // As the program reads it at its next start.
        const dpr::SettingsFile restarted(ini);
        for (const auto& [section, key] : keys)
            EXPECT_EQ(restarted.ReadString(section, key, ""), path) << section << "/" << key;
    }
}

} // namespace
