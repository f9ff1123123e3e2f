// dprbackup: backs up the source files of an Object Pascal project.
#include <clocale>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "engine/command_line.h"
#include "engine/command_line_run.h"
#include "platform/os.h"

int main(int argc, char** argv)
{
    // The code page of file names and paths follows the user's locale.
    std::setlocale(LC_ALL, "");
    // With arguments of its own the program is the command line, before any
    // Qt object exists: it needs no display and shows no window.
    const std::vector<std::string> args = os::arguments(argc, argv);
    if (dpr::IsCommandLine(args))
        return dpr::RunCommandLine(args, os::executable_path());
    TApplication application(argc, argv);
    return app::Run();
}
