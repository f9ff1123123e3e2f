// The command state that the main window keeps between commands, the request
// a command is started with, built from it and the window's answers, and the
// state an outcome leaves.
//   CommandState state;                       // FMode kBackUp
//   CommandRequest r = state.Request(kUnitFiles, false, answers);
//   state.Apply(r, RunRequest(r));            // FMode kUnitFiles, FProjectFile the selected path
#pragma once

#include <string>
#include <vector>

#include "engine/command_mode.h"
#include "engine/commands.h"
#include "engine/options.h"
#include "engine/scanner.h"

namespace dpr {

// What the window answers when a command starts.
struct CommandAnswers {
    std::string selectedPath; // the selected tree node's path; "" when none is selected
    bool saveOther = false;   // the save choice is the save folder ("その他")
    std::string saveText;     // the save-folder text, in the code page's bytes
};

struct CommandState {
    // The mode of the last command started by a button or menu item; the
    // options the commands take, as the options dialog committed them, and
    // the form files' extensions they give (FormExtensions(FOptions), set
    // with them by SetOptions); the project and destination folder of the last command.
    int FMode = kBackUp;
    Options FOptions;
    std::vector<std::string> FExtensions = FormExtensions(Options{});
    std::string FProjectFile;
    std::string FDestDir;

    // FOptions and FExtensions from options.
    void SetOptions(const Options& options);

    // The request of a command in mode, with FOptions; openProject for the double-click on a project node.
    CommandRequest Request(int mode, bool openProject, CommandAnswers answers) const;
    // The state after outcome of request: a started command's project and
    // destination, and its mode unless it opened the project.
    void Apply(const CommandRequest& request, const CommandOutcome& outcome);
};

} // namespace dpr
