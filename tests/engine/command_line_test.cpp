// The command line's arguments, text only: what each asks for, the wrong
// usages, the options list, the project source an IDE's project file names,
// the progress line; and the request the arguments make with a settings file,
// which is the window's request for Return on the project's node.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/command_line.h"
#include "engine/command_line_run.h"
#include "engine/path_text.h"
#include "engine/scanner.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

using dpr::CommandLine;
using testing_support::TempDir;

namespace {

using Args = std::vector<std::string>;

} // namespace

TEST(CommandLine, TheFirstArgumentDecidesBetweenTheWindowAndTheCommandLine)
{
    EXPECT_FALSE(dpr::IsCommandLine({}));
    EXPECT_FALSE(dpr::IsCommandLine({"-platform", "offscreen"}));
    EXPECT_FALSE(dpr::IsCommandLine({"Main.dpr"}));
    EXPECT_TRUE(dpr::IsCommandLine({"--list", "Main.dpr"}));
    EXPECT_TRUE(dpr::IsCommandLine({"--bogus"}));
}

TEST(CommandLine, EachCommandAndOption)
{
    struct Case {
        Args args;
        int mode;
        std::string project;
        bool here, quiet, noSettings;
        std::string saveDir, settingsFile; // "" for none
    };
    const Case cases[] = {
        {{"--backup", "Main.dpr"}, dpr::kBackUp, "Main.dpr", false, false, false, "", ""},
        {{"--list", "Main.dpr"}, dpr::kShowFiles, "Main.dpr", false, false, false, "", ""},
        {{"--units", "Main.dpr"}, dpr::kUnitFiles, "Main.dpr", false, false, false, "", ""},
        {{"--backup=C:\\p q\\Main.dpr"}, dpr::kBackUp, "C:\\p q\\Main.dpr", false, false, false, "", ""},
        {{"--here", "--backup", "Main.dpr", "--quiet"}, dpr::kBackUp, "Main.dpr", true, true, false, "", ""},
        {{"--backup", "Main.dpr", "--save", "/b a"}, dpr::kBackUp, "Main.dpr", false, false, false, "/b a", ""},
        {{"--backup", "Main.dpr", "--save=/b=c"}, dpr::kBackUp, "Main.dpr", false, false, false, "/b=c", ""},
        {{"--units", "表示.dpr", "--settings", "x.ini"}, dpr::kUnitFiles, "表示.dpr", false, false, false, "", "x.ini"},
        {{"--list", "--options.dpr", "--no-settings"}, dpr::kShowFiles, "--options.dpr", false, false, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const CommandLine line = dpr::ParseCommandLine(c.args);
        EXPECT_EQ(line.action, CommandLine::Action::kCommand);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.project, c.project);
        EXPECT_EQ(line.here, c.here);
        EXPECT_EQ(line.quiet, c.quiet);
        EXPECT_EQ(line.noSettings, c.noSettings);
        EXPECT_EQ(line.saveDir.value_or(""), c.saveDir);
        EXPECT_EQ(line.settingsFile.value_or(""), c.settingsFile);
        EXPECT_FALSE(line.options);
    }
    const CommandLine withOptions = dpr::ParseCommandLine({"--list", "Main.dpr", "--options", "forms"});
    ASSERT_TRUE(withOptions.options);
    EXPECT_TRUE(withOptions.options->forms);
    EXPECT_EQ(dpr::ParseCommandLine({"--list", "Main.dpr", "--help"}).action, CommandLine::Action::kHelp);
    EXPECT_EQ(dpr::ParseCommandLine({"--version"}).action, CommandLine::Action::kVersion);
}

TEST(CommandLine, WrongUsages)
{
    const Args wrong[] = {
        {},
        {"--bogus"},
        {"--backup"},
        {"--backup", ""},
        {"--backup", "a.dpr", "--list", "b.dpr"},
        {"--backup", "a.dpr", "b.dpr"},
        {"Main.dpr"},
        {"--backup", "a.dpr", "--here", "--save", "/b"},
        {"--backup", "a.dpr", "--settings", "x.ini", "--no-settings"},
        {"--backup", "a.dpr", "--save"},
        {"--backup", "a.dpr", "--save", ""},
        {"--backup", "a.dpr", "--save", "/a", "--save", "/b"},
        {"--backup", "a.dpr", "--quiet", "--quiet"},
        {"--backup", "a.dpr", "--quiet=1"},
        {"--backup", "a.dpr", "--options", "forms,bogus"},
        {"--backup", "a.dpr", "-q"},
    };
    for (const Args& args : wrong) {
        std::string shown;
        for (const std::string& a : args)
            shown += "[" + a + "]";
        EXPECT_THROW(dpr::ParseCommandLine(args), dpr::UsageError) << shown;
    }
}

TEST(CommandLine, TheOptionsList)
{
    struct Case {
        std::string list;
        bool forms, companions, includes, folders, allUnits;
        int history;
    };
    const Case cases[] = {
        {"none", false, false, false, false, false, 0},
        {"NONE", false, false, false, false, false, 0},
        {"forms", true, false, false, false, false, 0},
        {"Forms,Includes", true, false, true, false, false, 0},
        {"companions,folders,allunits", false, true, false, true, true, 0},
        {"history=5,folders", false, false, false, true, false, 5},
        {"history=0", false, false, false, false, false, 0},
        {"history=2147483647", false, false, false, false, false, 2147483647},
        {"forms,companions,includes,folders,allunits,history=12", true, true, true, true, true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const dpr::Options o = dpr::ParseOptionList(c.list);
        EXPECT_EQ(o.forms, c.forms);
        EXPECT_EQ(o.companions, c.companions);
        EXPECT_EQ(o.includes, c.includes);
        EXPECT_EQ(o.folders, c.folders);
        EXPECT_EQ(o.allUnits, c.allUnits);
        EXPECT_EQ(o.history, c.history);
    }
    for (const char* wrong : {"", ",", "forms,", "forms,,includes", "forms,none", "none,forms", "forms,forms",
                              "history", "history=", "history=-1", "history=x", "history=2147483648",
                              "history=1,history=2", "form", " forms"})
        EXPECT_THROW(dpr::ParseOptionList(wrong), dpr::UsageError) << "[" << wrong << "]";
}

TEST(CommandLine, AnIdesProjectFileNamesTheSourceBesideIt)
{
    TempDir temp;
    temp.Write("Delphi/Main.dpr", "program Main;");
    temp.Write("Delphi/Main.dproj", "<Project/>");
    temp.Write("Laz/Calc.lpr", "program Calc;");
    temp.Write("Laz/Calc.lpi", "<CONFIG/>");
    temp.Write("Laz/Calc.dpr", "program Calc;");
    temp.Write("Both/Main.dpr", "program Main;");
    temp.Write("Both/Main.lpr", "program Main;");
    EXPECT_EQ(dpr::ProjectSourceFor(temp / "Delphi/Main.dproj"), temp / "Delphi/Main.dpr");
    EXPECT_EQ(dpr::ProjectSourceFor(temp / "Delphi/Main.DPROJ"), temp / "Delphi/Main.dpr");
    EXPECT_EQ(dpr::ProjectSourceFor(temp / "Laz/Calc.lpi"), temp / "Laz/Calc.lpr");
    EXPECT_EQ(dpr::ProjectSourceFor(temp / "Both/Main.dproj"), temp / "Both/Main.dpr");
    EXPECT_EQ(dpr::ProjectSourceFor(temp / "Both/Main.lpi"), temp / "Both/Main.lpr");
    EXPECT_EQ(dpr::ProjectSourceFor(temp / "Gone/Main.lpi"), temp / "Gone/Main.dpr");
    EXPECT_EQ(dpr::ProjectSourceFor(temp / "Laz/Calc.lpr"), temp / "Laz/Calc.lpr");
    EXPECT_EQ(dpr::ProjectSourceFor(temp / "Delphi/Main.dproj.local"), temp / "Delphi/Main.dproj.local");
}

TEST(CommandLine, TheProgressLine)
{
    EXPECT_EQ(dpr::Grouped(0), "0");
    EXPECT_EQ(dpr::Grouped(999), "999");
    EXPECT_EQ(dpr::Grouped(1234), "1,234");
    EXPECT_EQ(dpr::Grouped(100000), "100,000");
    EXPECT_EQ(dpr::Grouped(1234567), "1,234,567");
    dpr::CommandProgress progress;
    EXPECT_EQ(dpr::ProgressLine(progress), "reading the project");
    progress.Begin(dpr::CommandStep::kCopying, 5000);
    for (int i = 0; i < 1234; ++i)
        progress.Advance();
    EXPECT_EQ(dpr::ProgressLine(progress), "copying 1,234 / 5,000");
    progress.Begin(dpr::CommandStep::kPlacing);
    EXPECT_EQ(dpr::ProgressLine(progress), "putting the copies in place");
}

// The request of the arguments against the window's for Return on the project
// node with the same settings: the save choice and its folder, the options,
// --here as the double-click; --save and
// --options in place of the settings.
TEST(CommandLine, TheRequestIsTheWindowsForTheSameSettings)
{
    TempDir temp;
    const std::string project = temp.Write("Calc/Main.dpr", "program Main;");
    const std::string save = temp.Mkdir("save");
    const std::string other = temp.Mkdir("other");
    const dpr::SettingsFile ini(temp.Write("dprbackup.ini", "[Save]\nEdit2=" + save +
                                                                "\nRadioBtn=0\n[Options]\nForms=1\nIncludes=1\n"));
    const dpr::SettingsFile same(temp.Write("same.ini", "[Save]\nEdit2=" + save + "\nRadioBtn=1\n"));
    const dpr::SettingsFile none(temp / "missing.ini");

    struct Case {
        const char* name;
        Args args;
        const dpr::SettingsFile* settings;
        // The window's answers and gesture.
        bool openProject, saveOther;
        std::string saveText;
        bool forms, includes, companions;
    };
    const Case cases[] = {
        {"the settings' save folder and options", {"--backup", project}, &ini, false, true, save, true, true, false},
        {"the settings' save choice of the project's folder", {"--units", project}, &same, false, false, save,
         false, false, false},
        {"a settings file that is not there", {"--list", project}, &none, false, false, "", false, false, false},
        {"no settings", {"--backup", project, "--no-settings"}, nullptr, false, false, "", false, false, false},
        {"--here", {"--backup", project, "--here"}, &ini, true, true, save, true, true, false},
        {"--save", {"--backup", project, "--save", other}, &ini, false, true, other, true, true, false},
        {"--options", {"--backup", project, "--options", "companions"}, &ini, false, true, save, false, false, true},
        {"--options none", {"--list", project, "--options", "none"}, &ini, false, true, save, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = dpr::ParseCommandLine(c.args);
        const std::optional<std::string> saveDir = line.saveDir;
        const dpr::CommandRequest got = dpr::CommandLineRequest(line, project, saveDir, c.settings);

        testing_support::CommandRunner window;
        window.selected = project;
        window.saveOther = c.saveOther;
        window.saveText = c.saveText;
        dpr::Options options;
        options.forms = c.forms;
        options.companions = c.companions;
        options.includes = c.includes;
        window.SetOptions(options);
        window.FMode = line.mode;
        const dpr::CommandRequest want = window.Request(window.FMode, c.openProject);

        EXPECT_EQ(got.mode, want.mode);
        EXPECT_EQ(got.openProject, want.openProject);
        EXPECT_EQ(got.selectedPath, want.selectedPath);
        EXPECT_EQ(got.saveOther, want.saveOther);
        if (want.saveOther) {
            EXPECT_EQ(got.saveText, want.saveText);
        }
        EXPECT_EQ(got.options, want.options);
        // A command line names every failed copy, the window the first few.
        EXPECT_EQ(got.failuresKept, std::numeric_limits<std::size_t>::max());
        EXPECT_EQ(want.failuresKept, dpr::kFailuresShown);
    }
}
