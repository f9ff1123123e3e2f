// dprbackup: backs up the source files of an Object Pascal project.
#include <clocale>

#include "app/application.h"
#include "app/startup.h"

int main(int argc, char** argv)
{
    // The code page of file names and paths follows the user's locale.
    std::setlocale(LC_ALL, "");
    TApplication application(argc, argv);
    return app::Run();
}
