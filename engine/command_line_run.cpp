// A command-line run: the arguments, the command, its output and its status.
#include "engine/command_line_run.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "engine/command_line.h"
#include "engine/commands.h"
#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/settings_file.h"
#include "platform/os.h"

#ifndef DPRBACKUP_VERSION
#define DPRBACKUP_VERSION "unknown"
#endif

namespace dpr {

namespace {

// Output that cannot be written (a closed pipe, a full disk) loses nothing of
// the command; the status says how it went.
void Out(std::string_view text)
{
    std::ignore = os::write_text(os::Stream::kOutput, text);
}

void Err(std::string_view text)
{
    std::ignore = os::write_text(os::Stream::kError, text);
}

std::string Utf8(const std::string& pathText)
{
    return os::to_utf8(pathText, os::PathCodePage());
}

// The progress line on a terminal, rewritten in place while the command runs
// and cleared when it ends.
class ProgressReport {
public:
    explicit ProgressReport(const CommandProgress& progress) : progress_(progress)
    {
        if (os::is_terminal(os::Stream::kError))
            thread_ = std::thread([this] { Report(); });
    }
    ~ProgressReport()
    {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

private:
    void Report()
    {
        std::size_t shown = 0; // the width of the line on the terminal
        std::string last;
        std::unique_lock<std::mutex> lock(mutex_);
        // The first line after a moment: a short command shows none.
        while (!changed_.wait_for(lock, std::chrono::milliseconds(200), [this] { return ended_; })) {
            const std::string line = ProgressLine(progress_);
            if (line == last)
                continue;
            last = line;
            // Blanks over what is left of a longer line before.
            std::string text(1, '\r');
            text += line;
            if (line.size() < shown)
                text.append(shown - line.size(), ' ');
            shown = line.size();
            Err(text);
        }
        if (shown > 0) {
            std::string blank(shown + 2, ' ');
            blank.front() = '\r';
            blank.back() = '\r';
            Err(blank);
        }
    }

    const CommandProgress& progress_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::thread thread_;
};

// The run of a parsed command line.
int RunParsed(const CommandLine& line, const std::string& windowProgram)
{
    const std::string projectFile = ProjectSourceFor(os::full_path(line.project));
    if (!IsFile(projectFile)) {
        Err(std::string(EFOpenError(projectFile).what()) + "\n");
        return kExitFailed;
    }
    std::optional<std::string> saveDir;
    if (line.saveDir) {
        saveDir = os::full_path(*line.saveDir);
        if (!IsFolder(*saveDir)) {
            Err("dprbackup: the save folder " + Utf8(*line.saveDir) + " does not exist\n");
            return kExitFailed;
        }
    }
    std::optional<SettingsFile> settings;
    if (line.settingsFile)
        settings.emplace(os::full_path(*line.settingsFile));
    else if (!line.noSettings)
        settings.emplace(SettingsPath(windowProgram));
    const CommandRequest request = CommandLineRequest(line, projectFile, saveDir, settings ? &*settings : nullptr);

    // The progress outlives the run: a request to end may come at any time.
    const auto progress = std::make_shared<CommandProgress>();
    std::ignore = os::on_end_request([progress] { progress->Cancel(); });
    CommandOutcome outcome;
    {
        const ProgressReport report(*progress);
        outcome = RunRequest(request, progress.get());
    }
    if (outcome.cancelled) {
        Err("dprbackup: cancelled; the backup folder is as it was\n");
        return kExitCancelled;
    }
    if (outcome.raised) {
        try {
            std::rethrow_exception(outcome.raised);
        } catch (const std::exception& e) {
            Err(std::string(e.what()) + "\n");
        } catch (...) {
            Err("dprbackup: the command failed\n");
        }
        return kExitFailed;
    }
    if (!outcome.files) {
        // The project source went between the look above and the scan.
        Err(std::string(EFOpenError(projectFile).what()) + "\n");
        return kExitFailed;
    }
    if (!line.quiet) {
        std::string list;
        for (const std::string& entry : *outcome.files)
            list += Utf8(entry) + "\n";
        Out(list);
    }
    if (!outcome.notice)
        return kExitDone;
    std::string failures = std::string(kCopyFailedNotice) + "\n";
    for (const CopyFailure& f : outcome.failures)
        failures += Utf8(f.path) + " : " + Utf8(os::error_text(f.error)) + "\n";
    Err(failures);
    return kExitCopiesFailed;
}

} // namespace

std::string Grouped(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string ProgressLine(const CommandProgress& progress)
{
    switch (progress.Step()) {
    case CommandStep::kReading:
        return "reading the project";
    case CommandStep::kCopying:
        return "copying " + Grouped(progress.Done()) + " / " + Grouped(progress.Total());
    case CommandStep::kPlacing:
        return "putting the copies in place";
    }
    return {};
}

int RunCommandLine(const std::vector<std::string>& args, const std::string& windowProgram)
{
    CommandLine line;
    try {
        line = ParseCommandLine(args);
    } catch (const UsageError& e) {
        Err(std::string("dprbackup: ") + e.what() + "\n" + kUsage);
        return kExitUsage;
    }
    switch (line.action) {
    case CommandLine::Action::kHelp:
        Out(kUsage);
        return kExitDone;
    case CommandLine::Action::kVersion:
        Out("dprbackup " DPRBACKUP_VERSION "\n");
        return kExitDone;
    case CommandLine::Action::kCommand:
        break;
    }
    try {
        return RunParsed(line, windowProgram);
    } catch (const std::exception& e) {
        // What the run meets outside the command (memory, a thread): as the error box would show it.
        Err(std::string(e.what()) + "\n");
        return kExitFailed;
    }
}

} // namespace dpr
