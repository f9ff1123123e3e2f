// The commands as the main window drives them, without a window, for the engine
// tests, the benchmarks and the fuzz targets: the command state and the answers
// a window gives (the selected path, the save choice and its text), a request
// built from them, and the outcome applied back, also when the command raises.
// The steps of a command (CollectFiles, CopyFiles, UniqueName) run on the same
// state, for cases that act between them. Header-only, on the engine alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/commands.h"
#include "engine/scanner.h"

namespace testing_support {

class CommandRunner {
public:
    // What the window answers.
    std::string selected;   // the selected tree node's path
    bool saveOther = false; // the save choice is "その他"
    std::string saveText;   // the save-folder text

    // The window's command state.
    int FMode = dpr::kBackUp;
    std::vector<std::string> FExtensions{".dfm", ".xfm"};
    dpr::ScanOptions FOptions; // the options dialog's companion and include choices
    std::string FProjectFile;
    std::string FDestDir;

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
        Applied(outcome, [&] { dpr::CopyFiles(FMode, FProjectFile, FDestDir, outcome); });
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
        dpr::CommandRequest request;
        request.mode = mode;
        request.openProject = openProject;
        request.selectedPath = selected;
        request.saveOther = saveOther;
        request.saveText = saveText;
        request.extensions = FExtensions;
        request.options = FOptions;
        return request;
    }

    void Run(const dpr::CommandRequest& request)
    {
        dpr::CommandOutcome outcome;
        Applied(outcome, [&] { dpr::RunCommand(request, outcome); }, &request);
    }

private:
    static const dpr::FileList& kEmpty()
    {
        static const dpr::FileList empty;
        return empty;
    }

    // Runs step and applies what it put in outcome, also when it raises; with
    // the request of a whole command, the command state too.
    template <class Step>
    void Applied(dpr::CommandOutcome& outcome, Step step, const dpr::CommandRequest* request = nullptr)
    {
        struct Apply {
            CommandRunner& runner;
            dpr::CommandOutcome& outcome;
            const dpr::CommandRequest* request;
            ~Apply()
            {
                if (request && outcome.started) {
                    if (!request->openProject)
                        runner.FMode = request->mode;
                    runner.FProjectFile = outcome.projectFile;
                    runner.FDestDir = outcome.destDir;
                }
                if (!outcome.folderNode.empty())
                    runner.addedNodes.push_back(outcome.folderNode);
                if (outcome.files) {
                    runner.files_ = std::move(outcome.files);
                    ++runner.listChanges;
                }
                if (runner.notice_ != outcome.notice) {
                    runner.notice_ = outcome.notice;
                    ++runner.noticeChanges;
                }
            }
        } apply{*this, outcome, request};
        step();
    }

    std::optional<dpr::FileList> files_;
    bool notice_ = false;
};

} // namespace testing_support
