// The program's command line, for scripts and the IDEs' build events:
//   dprbackup --backup|--list|--units PROJECT [--here] [--save DIR] [--options LIST]
//             [--settings FILE | --no-settings] [--quiet]
//   dprbackup --help | --version
// What the arguments ask for (ParseCommandLine, text only) and the request
// they make with the settings file (CommandLineRequest), the same request the
// main window builds for Return on the project's node.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command_mode.h"
#include "engine/commands.h"
#include "engine/options.h"
#include "engine/settings_file.h"

namespace dpr {

// The usage text, as --help prints it and a wrong usage shows it.
extern const char* const kUsage;

// A wrong usage: what() says what is wrong, in UTF-8.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the arguments ask for.
struct CommandLine {
    enum class Action { kCommand, kHelp, kVersion };
    Action action = Action::kCommand;
    int mode = kBackUp;                      // --backup kBackUp, --list kShowFiles, --units kUnitFiles
    std::string project;                     // PROJECT as given, path text
    bool here = false;                       // --here: into the project's own folder
    std::optional<std::string> saveDir;      // --save DIR, as given
    std::optional<Options> options;          // --options LIST
    std::optional<std::string> settingsFile; // --settings FILE, as given
    bool noSettings = false;                 // --no-settings
    bool quiet = false;                      // --quiet
};

// true when the program's arguments (without its own name) make it the
// command line: the first one starts with "--". With none, or with Qt's own
// ("-style fusion"), the program is the window.
//   {}                     => false
//   {"-platform", "xcb"}   => false
//   {"--list", "Main.dpr"} => true;  {"--bogus"} => true
bool IsCommandLine(const std::vector<std::string>& args);

// The arguments, without the program's own name. An option's value follows it
// as the next argument or after "=" ("--save=DIR"). --help or --version
// anywhere asks for that alone. Raises UsageError for anything else than
// exactly one command with its project, each option at most once, --here
// with --save, --settings with --no-settings, an unknown option or a
// second project.
//   {"--backup", "Main.dpr", "--save", "/b"}  => kBackUp of "Main.dpr", saveDir "/b"
//   {"--list", "Main.dpr", "--help"}          => kHelp
//   {"--units"}                               => UsageError
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The options of --options: a comma list of forms, companions, includes,
// folders, allunits and history=N (N from 0), in any order and case, each at
// most once, or "none" alone (every option off). Raises UsageError otherwise.
//   "forms,Includes"     => forms, includes on, the rest off
//   "history=5,folders"  => folders on, history 5
//   "none"               => all off;  "forms,none" => UsageError;  "history=-1" => UsageError
Options ParseOptionList(std::string_view list);

// The project source a PROJECT argument names: path itself, or for an IDE's
// project options file (".dproj" from Delphi's $(PROJECTPATH), ".lpi" from
// Lazarus's $(ProjFile)) the program source beside it under the same name,
// ".dpr" then ".lpr" (".lpr" first for ".lpi"), whichever is a file; the
// ".dpr" one when neither is.
//   "/p/Main.dproj", with /p/Main.dpr     => "/p/Main.dpr"
//   "/p/Calc.lpi", with /p/Calc.lpr       => "/p/Calc.lpr"
//   "/p/Main.dpr"                          => "/p/Main.dpr"
std::string ProjectSourceFor(const std::string& path);

// The save choice of the settings file as the settings dialog reads it: the
// save folder ("その他") and its text.
struct SaveChoice {
    bool other = false;
    std::string folder;
};
SaveChoice ReadSaveChoice(const SettingsFile& settings);

// The request of line for projectFile (a full path, ProjectSourceFor's):
// the window's request for Return on the project's node, with the save choice
// and the options of settings (none: the defaults); --here as the
// double-click, --save DIR (a full path) as the save folder; --options in
// place of the settings' options. Every failure the request meets is kept by
// the outcome, not only the first few.
CommandRequest CommandLineRequest(const CommandLine& line, const std::string& projectFile,
                                  const std::optional<std::string>& saveDir, const SettingsFile* settings);

} // namespace dpr
