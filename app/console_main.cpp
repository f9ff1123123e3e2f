// dprbackupc: the Windows program's command line, a console program beside
// the window program dprbackup.exe. A console program is what cmd.exe, a
// batch file, PowerShell and the IDEs' build events wait for, whose output
// reaches the console or the redirect and whose exit code is the command's
// status; a window program is none of these. It links no Qt: the command
// line is the engine's alone. Its settings are the window program's.
#include <clocale>
#include <string>
#include <vector>

#include "engine/command_line_run.h"
#include "engine/path_text.h"
#include "platform/os.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    const std::string windowProgram = dpr::WithDelimiter(dpr::FolderOf(os::executable_path())) + "dprbackup.exe";
    return dpr::RunCommandLine(os::arguments(argc, argv), windowProgram);
}
