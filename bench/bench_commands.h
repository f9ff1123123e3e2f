// The commands with the window's questions answered: the selected node is the
// project source, the save choice is the project's own folder, and the tree
// takes no nodes.
#pragma once

#include <string>
#include <vector>

#include "engine/backup_commands.h"

namespace bench {

class BenchCommands : public dpr::BackupCommands {
public:
    explicit BenchCommands(std::string selected = {}) : selected_(std::move(selected)) {}

    void Select(const std::string& path) { selected_ = path; }
    std::vector<std::string>& List() { return MutableFileList(); }
    int FolderNodesAdded() const { return nodes_; }

protected:
    std::string SelectedPath() override { return selected_; }
    void AddFolderNodeBesideSelection(const std::string&) override { ++nodes_; }
    bool SaveChoiceOther() override { return false; }
    std::string SaveFolderText() override { return {}; }

private:
    std::string selected_;
    int nodes_ = 0;
};

} // namespace bench
