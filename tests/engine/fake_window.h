// A main window without a window, for the engine's command tests: it answers
// the hooks from plain fields and records what the commands told it.
#pragma once

#include <string>
#include <vector>

#include "engine/backup_commands.h"

namespace {

class FakeWindow : public dpr::BackupCommands {
public:
    // What the window answers.
    std::string selected;      // the selected tree node's path
    bool saveOther = false;    // the save choice is "その他"
    std::string saveText;      // the save-folder text

    // What the commands told it.
    std::vector<std::string> addedNodes;  // texts of folder nodes added beside the selection
    int listChanges = 0;                  // FileListChanged calls
    int noticeChanges = 0;                // NoticeChanged calls

    using dpr::BackupCommands::MutableFileList;
    using dpr::BackupCommands::SetNotice;

protected:
    std::string SelectedPath() override { return selected; }
    void AddFolderNodeBesideSelection(const std::string& text) override { addedNodes.push_back(text); }
    bool SaveChoiceOther() override { return saveOther; }
    std::string SaveFolderText() override { return saveText; }
    void FileListChanged() override { ++listChanges; }
    void NoticeChanged() override { ++noticeChanges; }
};

} // namespace
