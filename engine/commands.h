// The three commands (ShowFiles, BackUp, UnitFiles). The window gathers what a
// command needs into a CommandRequest once (engine/command_state.h), RunRequest
// runs it and returns a CommandOutcome, and the window shows the outcome; the
// engine calls nothing of the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/command_mode.h"
#include "engine/command_progress.h"
#include "engine/options.h"
#include "engine/scanner.h"
#include "engine/unique_names.h" // UniqueName, the names the copies take
#include "platform/error.h"

namespace dpr {

// The text of the copy-failure notice.
inline constexpr const char* kCopyFailedNotice = "いくつかファイルのコピーに失敗しました。";

// The failed copies an outcome names unless its request asks for others: as
// many as the notice's tooltip shows.
inline constexpr std::size_t kFailuresShown = 5;

// The copying threads of a command unless it asks for others.
inline constexpr unsigned kCopyThreads = 2;

// What a command is started with.
struct CommandRequest {
    int mode = kBackUp;
    // The double-click on a project node: into the project's own folder, whatever the save choice.
    bool openProject = false;
    // The full path of the selected tree node (the project source); "" when none is selected.
    std::string selectedPath;
    // The save choice is the save folder ("その他"), with its text in the code page's bytes.
    bool saveOther = false;
    std::string saveText;
    // The options of the command; the form files' extensions are FormExtensions(options).
    Options options;
    // The threads that copy into a new backup folder: two side by side where
    // there are many files and a second core; one copies them in order, last
    // to first.
    unsigned copyThreads = kCopyThreads;
    // How many of the failed copies the outcome names (CommandOutcome::failures).
    std::size_t failuresKept = kFailuresShown;
    // When the command started, in seconds since 1970-01-01 00:00 UTC: a
    // snapshot is named for it in local time. 0: RunRequest takes the clock's.
    std::int64_t started = 0;
};

// A file whose copy failed: its source, or where its copy was to go when the
// copy was made but could not be made durable or put in place, and why.
struct CopyFailure {
    std::string path;
    os::Error error;
};

// What a command did, as far as it got: it holds what was done also when the command raised.
struct CommandOutcome {
    // A node was selected, so the command ran for projectFile into destDir
    // (the folder that receives the backup folder).
    bool started = false;
    std::string projectFile;
    std::string destDir;
    // The new file list; none when the scan did not get as far as listing,
    // and the list shown stays as it is.
    std::optional<FileList> files;
    // The copy-failure notice is shown.
    bool notice = false;
    // How many files failed, and the first failuresKept of them in the list's order.
    std::size_t failuresKept = kFailuresShown;
    std::size_t failedCount = 0;
    std::vector<CopyFailure> failures;
    // The text of a folder node to add beside the selected node; "" for none.
    std::string folderNode;
    // The command stopped on a cancel before it changed anything: the backup
    // folder is as it was, and the window shows nothing of the outcome.
    bool cancelled = false;
    // What ended the command, to be rethrown once the outcome is applied; none when it ran to its end.
    std::exception_ptr raised;
};

// Runs request: the destination, CollectFiles, then CopyFiles when the project
// source exists, and returns what it did. An exception that ends the command
// (EInOutError for the working directory, the backup folder or the flush of a
// new one, EFOpenError for the project source) is carried in the outcome's
// raised, with what was done before it, for the caller to apply the outcome
// and then rethrow it.
// With progress, the command reports its steps there and stops when it is
// cancelled: between two files or within a file's copy, taking back what it
// wrote (the private folder of a new backup folder, the temporaries of a
// replacing one), with outcome.cancelled set. Once the copies are being put
// in place, that step is finished and the command ends as usual.
CommandOutcome RunRequest(const CommandRequest& request, CommandProgress* progress = nullptr);

// The second half of every command, on the scanned list in outcome.files: for
// BackUp and UnitFiles, the backup folder for projectFile in destDir (made
// when it is missing, with its node in outcome.folderNode when it lies beside
// the project) and a copy of each entry under its unique name, each entry then
// its bare name, a failed one removed and outcome.notice set; for ShowFiles,
// each entry its bare name. With options.folders, each entry is copied to
// (and then holds) its place in the backup folder instead (KeptPlaces), a
// file listed twice once, in the sub-folders of the places, which are made
// as they are needed. With options.history, BackUp and UnitFiles make
// a new snapshot in the backup folder instead (engine/snapshots.h), named for
// started (seconds since 1970 UTC; 0: now), and keep options.history of them.
void CopyFiles(int mode, const std::string& projectFile, const std::string& destDir, CommandOutcome& outcome,
               CommandProgress* progress = nullptr, unsigned copyThreads = kCopyThreads, const Options& options = {},
               std::int64_t started = 0);

} // namespace dpr
