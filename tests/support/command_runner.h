// The commands as the main window drives them, without a window, for the engine
// tests, the benchmarks and the fuzz targets: the window's command state
// (dpr::CommandState) and the answers a window gives (the selected path, the
// save choice and its text, the options), a request built from them, and the
// outcome applied back, also when the command raises.
// The steps of a command (CollectFiles, CopyFiles, UniqueName) run on the same
// state, for cases that act between them. Header-only, on the engine alone.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/command_state.h"
#include "engine/commands.h"
#include "engine/scanner.h"

namespace testing_support {

class CommandRunner : public dpr::CommandState {
public:
    // What the window answers.
    std::string selected;      // the selected tree node's path
    bool saveOther = false;    // the save choice is "その他"
    std::string saveText;      // the save-folder text
    // The threads that copy into a new folder (1: one by one, in order).
    unsigned copyThreads = dpr::kCopyThreads;

    // What the outcomes told the window.
    std::vector<std::string> addedNodes; // texts of folder nodes added beside the selection
    int listChanges = 0;                 // outcomes that carried a new list
    int noticeChanges = 0;               // times the notice was shown or hidden

    // The command of the buttons (and of Return on a project node).
    void RunCommand(int mode) { Run(Request(mode, false)); }
    // The command of a double-click on a project node.
    void OpenProject() { Run(Request(FMode, true)); }

    // The scan of FProjectFile in FMode.
    bool CollectFiles()
    {
        dpr::CommandOutcome outcome;
        bool found = false;
        Applied(outcome, [&] { found = dpr::CollectFiles(FProjectFile, FMode, FExtensions, outcome.files, FOptions); });
        return found;
    }
    // Scans one line, appending to the list.
    void ParseUsesLine(std::string_view line)
    {
        dpr::ProjectScanner(FMode, FExtensions, files_, FOptions).ParseUsesLine(line);
    }
    // The copy of the list for FProjectFile into FDestDir in FMode.
    void CopyFiles()
    {
        dpr::CommandOutcome outcome;
        outcome.files = std::move(files_); // back when applied
        if (!outcome.files)
            outcome.files.emplace();
        outcome.notice = notice_; // the copy only ever shows the notice
        Applied(outcome, [&] { dpr::CopyFiles(FMode, FProjectFile, FDestDir, outcome, nullptr, copyThreads, FOptions); });
    }
    std::string UniqueName(std::size_t k) const { return dpr::UniqueName(FileList(), k); }

    // The list and the notice as the window shows them.
    const dpr::FileList& FileList() const { return files_ ? *files_ : kEmpty(); }
    bool NoticeVisible() const { return notice_; }
    // The list and the notice set as an earlier command left them.
    dpr::FileList& MutableFileList() { return files_ ? *files_ : files_.emplace(); }
    void SetNotice(bool visible) { notice_ = visible; }

    dpr::CommandRequest Request(int mode, bool openProject) const
    {
        dpr::CommandRequest request = CommandState::Request(mode, openProject, {selected, saveOther, saveText});
        request.copyThreads = copyThreads;
        return request;
    }

    // Runs request and applies its outcome, then rethrows what the command raised.
    void Run(const dpr::CommandRequest& request)
    {
        dpr::CommandOutcome outcome = dpr::RunRequest(request);
        Apply(request, outcome);
        Show(outcome);
        if (outcome.raised)
            std::rethrow_exception(outcome.raised);
    }

private:
    static const dpr::FileList& kEmpty()
    {
        static const dpr::FileList empty;
        return empty;
    }

    // What the window shows of outcome: the folder node, the list (taken from outcome), the notice.
    void Show(dpr::CommandOutcome& outcome)
    {
        if (!outcome.folderNode.empty())
            addedNodes.push_back(outcome.folderNode);
        if (outcome.files) {
            files_ = std::move(outcome.files);
            ++listChanges;
        }
        if (notice_ != outcome.notice) {
            notice_ = outcome.notice;
            ++noticeChanges;
        }
    }

    // Runs one step of a command and shows what it put in outcome, also when it raises.
    template <class Step>
    void Applied(dpr::CommandOutcome& outcome, Step step)
    {
        struct Shown {
            CommandRunner& runner;
            dpr::CommandOutcome& outcome;
            ~Shown() { runner.Show(outcome); }
        } shown{*this, outcome};
        step();
    }

    std::optional<dpr::FileList> files_;
    bool notice_ = false;
};

} // namespace testing_support
