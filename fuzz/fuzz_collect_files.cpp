// A whole project source through CollectFiles: the list is the project source,
// its resource file and exactly the existing units (with form files) named on
// the lines before the first one that mentions "begin".
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/file_system.h"
#include "engine/path_text.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/command_runner.h"

namespace {
std::string g_project;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    g_project = fuzz::ProjectFolder() + "/Main.dpr";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(g_project, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const std::vector<std::string> lines = fuzz::SourceLines(text);
    for (int mode : {dpr::kShowFiles, dpr::kBackUp, dpr::kUnitFiles}) {
        testing_support::CommandRunner c;
        c.FMode = mode;
        c.FProjectFile = g_project;
        FUZZ_CHECK(c.CollectFiles(), "the project file is found", text);
        FUZZ_CHECK(!c.NoticeVisible(), "the notice is hidden", text);
        FUZZ_CHECK(dpr::WorkDir() == fuzz::ProjectFolder(), "the scan ends in the project's folder", text);
        fuzz::CheckScanList(c.FileList(), mode, g_project, c.FExtensions, text);
        std::vector<std::string> expected;
        if (mode < dpr::kUnitFiles) {
            expected.push_back(g_project);
            expected.push_back(fuzz::ProjectFolder() + "/Main.res");
        }
        for (std::string& u : fuzz::ExpectedUnits(lines, mode, c.FExtensions))
            expected.push_back(std::move(u));
        FUZZ_CHECK(c.FileList() == expected, "the files the source names, in order", text);
    }
    return 0;
}
