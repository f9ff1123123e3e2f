// The command state and the three commands (ShowFiles, BackUp, UnitFiles), with
// the project source scanner, free of any window.
//
// The main window derives from this class and answers the few questions only a
// window can answer through the hooks below. The file list and the copy-failure
// notice live here; the window shows them when told they changed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dpr {

enum Mode { kShowFiles = 0, kBackUp = 1, kUnitFiles = 2 };

// The text of the copy-failure notice.
inline constexpr const char* kCopyFailedNotice = "いくつかファイルのコピーに失敗しました。";

class BackupCommands {
public:
    virtual ~BackupCommands() = default;

    // The command state.
    int FMode = kBackUp;
    std::vector<std::string> FExtensions{".dfm", ".xfm"};
    std::string FProjectFile;
    std::string FDestDir;

    // Replaces FExtensions by a copy of the given texts, in order.
    void SetExtensions(const std::vector<std::string>& list) { FExtensions = list; }

    // The file list (full paths after a scan, bare names after a copy) and the notice.
    const std::vector<std::string>& FileList() const { return files_; }
    bool NoticeVisible() const { return notice_; }

    // The command of the buttons and menu items (and of Return on a project node).
    void RunCommand(int mode);
    // The command of a double-click on a project node: the current mode, into the project's folder.
    void OpenProject();

    // Scanner: fills the file list for FProjectFile and FMode; false when the project file does not exist.
    bool CollectFiles();
    // Scans one line of the project source and calls AddUnitFile for every name found.
    void ParseUsesLine(std::string_view line);
    // Appends name (when it is an existing ".pas" file) and, by mode, its form files.
    void AddUnitFile(const std::string& name);

    // Copies or renames the listed files (the second half of every command).
    void CopyFiles();
    // The bare name under which entry k is copied.
    std::string UniqueName(std::size_t k);

protected:
    // The full path of the node selected in the main tree ("" when none is selected).
    virtual std::string SelectedPath() = 0;
    // Adds a folder node with this text under the parent of the selected node.
    virtual void AddFolderNodeBesideSelection(const std::string& text) = 0;
    // true when the save choice is the save folder ("その他").
    virtual bool SaveChoiceOther() = 0;
    // The save-folder text, bytes of the code page.
    virtual std::string SaveFolderText() = 0;
    // The file list changed; called when a command ends, also when it ends by an exception.
    virtual void FileListChanged() {}
    // The notice was shown or hidden.
    virtual void NoticeChanged() {}

    // For tests and the window: direct access to the list.
    std::vector<std::string>& MutableFileList() { return files_; }
    void SetNotice(bool visible);

private:
    std::vector<std::string> files_;
    bool notice_ = false;
};

} // namespace dpr
