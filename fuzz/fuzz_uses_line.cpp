// One line of a project source through ParseUsesLine, in a folder with real
// units: only existing ".pas" files (and their form files) are listed, exactly
// the ones the line's state machine names.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/file_system.h"
#include "engine/path_text.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/command_runner.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    dpr::SetWorkDir(fuzz::ProjectFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    for (int mode : {dpr::kBackUp, dpr::kUnitFiles}) {
        testing_support::CommandRunner c;
        c.FMode = mode;
        c.ParseUsesLine(line);
        fuzz::CheckScanList(c.FileList(), mode, "", c.FExtensions, line);
        FUZZ_CHECK(c.FileList() == fuzz::ExpectedUnitsOfLine(line, mode, c.FExtensions),
                   "the units the state machine names, in order", line);
        FUZZ_CHECK(dpr::WorkDir() == fuzz::ProjectFolder(), "the working directory stays", line);
    }
    return 0;
}
