// A command-line run: the command the arguments name (engine/command_line.h),
// run as the main window runs it, with its list on standard output in UTF-8,
// the failed copies and the error the window would show in its box on
// standard error, its progress on standard error while that is a terminal,
// and the exit status. A request from outside to end the program (Ctrl-C,
// SIGTERM, a console's close) cancels the command as キャンセル does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/command_progress.h"

namespace dpr {

// The exit statuses of a run.
enum ExitStatus : int {
    kExitDone = 0,         // the command ran to its end (also --help, --version)
    kExitCopiesFailed = 1, // it ran to its end, but some copies failed (the window's notice)
    kExitFailed = 2,       // it failed: the project source or the save folder missing, an I/O error
    kExitUsage = 64,       // a wrong usage
    kExitCancelled = 130,  // cancelled from outside; the backup folder is as it was
};

// n with a comma between each three digits.
//   Grouped(5) => "5";  Grouped(1234) => "1,234";  Grouped(1234567) => "1,234,567"
std::string Grouped(std::size_t n);

// The progress line of a command's step.
//   reading            => "reading the project"
//   copying 1234 of 5000 => "copying 1,234 / 5,000"
//   placing            => "putting the copies in place"
std::string ProgressLine(const CommandProgress& progress);

// Runs the command line args (without the program's own name) and returns its
// exit status. windowProgram is the executable of the window program, whose
// settings file the run reads as the window finds it (SettingsPath): the
// program itself, or the window program beside the Windows console companion.
// The settings file is never written.
int RunCommandLine(const std::vector<std::string>& args, const std::string& windowProgram);

} // namespace dpr
