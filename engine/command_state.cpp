// The command state between commands.
#include "engine/command_state.h"

#include <utility>

namespace dpr {

CommandRequest CommandState::Request(int mode, bool openProject, CommandAnswers answers) const
{
    CommandRequest request;
    request.mode = mode;
    request.openProject = openProject;
    request.selectedPath = std::move(answers.selectedPath);
    request.saveOther = answers.saveOther;
    request.saveText = std::move(answers.saveText);
    request.options = FOptions;
    return request;
}

void CommandState::SetOptions(const Options& options)
{
    FOptions = options;
    FExtensions = FormExtensions(options);
}

void CommandState::Apply(const CommandRequest& request, const CommandOutcome& outcome)
{
    if (!outcome.started)
        return;
    // The open-project command keeps the mode.
    if (!request.openProject)
        FMode = request.mode;
    FProjectFile = outcome.projectFile;
    FDestDir = outcome.destDir;
}

} // namespace dpr
