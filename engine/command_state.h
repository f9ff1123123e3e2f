// The command state that the main window keeps between commands, the request
// a command is started with, built from it and the window's answers, and the
// state an outcome leaves.
//   CommandState state;                       // FMode kBackUp
//   CommandRequest r = state.Request(kUnitFiles, false, answers);
//   state.Apply(r, RunCommand(r));            // FMode kUnitFiles, FProjectFile the selected path
#pragma once

#include <string>
#include <vector>

#include "engine/command_mode.h"
#include "engine/commands.h"
#include "engine/scanner.h"

namespace dpr {

// What the window answers when a command starts.
struct CommandAnswers {
    std::string selectedPath; // the selected tree node's path; "" when none is selected
    bool saveOther = false;   // the save choice is the save folder ("その他")
    std::string saveText;     // the save-folder text, in the code page's bytes
    ScanOptions options;      // the options dialog's companion and include choices
};

struct CommandState {
    // The mode of the last command started by a button or menu item, the form
    // files' extensions, and the project and destination folder of the last command.
    int FMode = kBackUp;
    std::vector<std::string> FExtensions{".dfm", ".xfm"};
    std::string FProjectFile;
    std::string FDestDir;

    // The request of a command in mode; openProject for the double-click on a project node.
    CommandRequest Request(int mode, bool openProject, CommandAnswers answers) const;
    // The state after outcome of request: a started command's project and
    // destination, and its mode unless it opened the project.
    void Apply(const CommandRequest& request, const CommandOutcome& outcome);
};

} // namespace dpr
