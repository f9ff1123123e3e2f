// The options in the settings file: read from [Options] (missing keys and
// values that are no numbers are off), written back whole, and a file without
// the section left as it is while every option is off.
#include "engine/options.h"

#include "engine/settings_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dpr::Options;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

TEST(Options, ReadFromTheSettingsFile)
{
    const struct {
        const char* what;
        std::string text;
        Options expected;
    } cases[] = {
        {"no section", "[Open]\r\nEdit1=x\r\n", {}},
        {"each on/off key", "[Options]\r\nForms=1\r\nCompanions=1\r\nIncludes=1\r\n",
         {.forms = true, .companions = true, .includes = true}},
        {"one key", "[Options]\r\nIncludes=1\r\n", {.includes = true}},
        {"values that are no numbers", "[Options]\r\nForms=yes\r\nCompanions=\r\nIncludes=0\r\nHistory=ten\r\n", {}},
        {"History the number kept", "[Options]\r\nHistory=12\r\n", {.history = 12}},
        {"History 0 is off", "[Options]\r\nHistory=0\r\n", {}},
        {"History below 0 is off", "[Options]\r\nHistory=-3\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("p.ini", c.text);
        EXPECT_EQ(dpr::ReadOptions(dpr::SettingsFile(dir / "p.ini")), c.expected);
    }
}

// Each option on by itself, then all, and all off again: what is written is
// what the next start reads.
TEST(Options, WrittenAndReadBack)
{
    TempDir dir;
    const dpr::SettingsFile ini(dir / "p.ini");
    std::vector<Options> sequence;
    for (const dpr::OptionRow& row : dpr::kOptionRows) {
        Options one;
        one.*row.member = true;
        sequence.push_back(one);
    }
    Options all{.history = 7};
    for (const dpr::OptionRow& row : dpr::kOptionRows)
        all.*row.member = true;
    sequence.push_back(all);
    sequence.push_back(Options{.history = 3});
    sequence.push_back(Options{});
    for (const Options& options : sequence) {
        dpr::WriteOptions(ini, options);
        EXPECT_EQ(dpr::ReadOptions(ini), options) << ReadFile(ini.Path());
    }
    // All off once the section is there: every key is written as off.
    EXPECT_NE(ReadFile(ini.Path()).find("Includes=0"), std::string::npos);
    EXPECT_NE(ReadFile(ini.Path()).find("History=0"), std::string::npos);
}

TEST(Options, AllOffLeavesAFileWithoutTheSectionAsItIs)
{
    TempDir dir;
    const std::string text = "[Open]\r\nEdit1=x\r\nRadioBtn=0\r\n";
    dir.Write("p.ini", text);
    dpr::WriteOptions(dpr::SettingsFile(dir / "p.ini"), Options{});
    EXPECT_EQ(ReadFile(dir / "p.ini"), text);
    // Nor is a missing file made.
    dpr::WriteOptions(dpr::SettingsFile(dir / "none.ini"), Options{});
    EXPECT_FALSE(testing_support::Exists(dir / "none.ini"));
}

} // namespace
