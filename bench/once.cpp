// Runs one command on one project and exits, so that the caller can read the
// peak memory of exactly that work from the child's resource use.
//   dprbackup_bench_once scan PROJECT.dpr     CollectFiles
//   dprbackup_bench_once backup PROJECT.dpr   RunCommand(1) into the project's folder
//   dprbackup_bench_once history PROJECT.dpr N   the same with history, N snapshots kept
// It prints its own peak resident set (VmHWM, KiB) when it ends: the rusage a
// parent gets for a spawned child also counts the parent's memory up to the exec.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "tests/support/command_runner.h"

namespace {
int Finish(int code)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            std::printf("%ld\n", std::stol(line.substr(6)));
    return code;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s scan|backup PROJECT.dpr | history PROJECT.dpr N\n", argv[0]);
        return 2;
    }
    const std::string what = argv[1];
    try {
        testing_support::CommandRunner c;
        c.selected = argv[2];
        if (what == "scan") {
            c.FProjectFile = argv[2];
            return Finish(c.CollectFiles() && !c.FileList().empty() ? 0 : 1);
        }
        if (what == "backup" || what == "history") {
            if (what == "history" && argc == 4)
                c.FOptions.history = std::stoi(argv[3]);
            c.RunCommand(dpr::kBackUp);
            return Finish(c.NoticeVisible() || c.FileList().empty() ? 1 : 0);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
