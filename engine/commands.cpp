// The three commands (ShowFiles, BackUp, UnitFiles): the destination folder,
// the backup folder, and the copying under unique names.
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/backup_commands.h"
#include "engine/path_text.h"
#include "platform/os.h"

namespace dpr {

namespace {

std::string Upper(std::string_view s)
{
    return os::upper_case(s, os::SystemCodePage());
}

// name with t "~" inserted directly before its last dot (at the start when it has none).
std::string WithTildes(std::string_view name, std::size_t lastDot, std::size_t t)
{
    return InsertAt(name, std::string(t, '~'), static_cast<std::ptrdiff_t>(lastDot));
}

// What the unique-name rule needs to know about the list, kept up to date while
// the list is worked through from the last entry down, so that one step costs
// about the length of the name instead of the length of the list.
struct NameIndex {
    // Upper-cased entries above the current index (bare names already used in this run).
    std::unordered_set<std::string> above;
    // Upper-cased entries at and below the current index, with their counts.
    std::unordered_map<std::string, std::size_t> atOrBelow;
    // Per upper-cased bare name: how many "~" the list alone is known to force.
    // It stays a lower bound, because names only join `above` and only leave `atOrBelow`.
    std::unordered_map<std::string, std::size_t> tildes;

    void LeaveAtOrBelow(const std::string& upperEntry)
    {
        const auto it = atOrBelow.find(upperEntry);
        if (it != atOrBelow.end() && --it->second == 0)
            atOrBelow.erase(it);
    }
};

// The unique name of entry k: its bare name with a "~" before the extension for
// as long as the first entry equal to it (ignoring case) lies above k, or
// taken(name) says the name must not be used either.
std::string UniqueNameIn(const std::vector<std::string>& files, std::size_t k, NameIndex& index,
                         const std::function<bool(const std::string&)>& taken)
{
    const std::string bare = NameOf(files[k]);
    const std::size_t lastDot = LastOf(".", bare);
    std::size_t& known = index.tildes[Upper(bare)];
    bool extendKnown = true;
    for (std::size_t t = known;; ++t) {
        std::string name = WithTildes(bare, lastDot, t);
        const std::string up = Upper(name);
        if (index.above.count(up) && !index.atOrBelow.count(up)) {
            if (extendKnown)
                known = t + 1;
            continue;
        }
        if (taken && taken(name)) {
            extendKnown = false; // this one depends on entry k, not on the list alone
            continue;
        }
        return name;
    }
}

// A name in the backup folder for the copy in progress.
std::string TemporaryName(const std::string& name, unsigned counter)
{
    // A long name is left out, so the temporary never fails for its length alone.
    const std::string stem = name.size() <= 200 ? name : std::string("dprbackup");
    return "~" + stem + ".dprtmp" + std::to_string(counter);
}

// Copies from to folder + name without ever losing what lies there: the copy
// is made under a temporary name first and then put in place. On failure the
// old file stays and no temporary is left. present says that a file is known
// to lie at the place already, so the straight copy is not tried.
bool CopyReplacing(const std::string& from, const std::string& folder, const std::string& name, bool present)
{
    // Nothing known there: copy straight to the place. The copy never
    // replaces a file and removes what it wrote when it fails.
    if (!present) {
        const int direct = os::copy_new(from, folder + name);
        if (direct == 0)
            return true;
        if (direct != os::error::kFileExists && direct != os::error::kAlreadyExists)
            return false;
    }

    std::string temporary;
    for (unsigned counter = 0;; ++counter) {
        temporary = folder + TemporaryName(name, counter);
        const int code = os::copy_new(from, temporary);
        if (code == 0)
            break;
        const bool exists = code == os::error::kFileExists || code == os::error::kAlreadyExists;
        if (!exists || counter >= 100000)
            return false;
    }
    if (os::replace_file(temporary, folder + name) != 0) {
        os::remove_file(temporary);
        return false;
    }
    return true;
}

// Runs a function when the scope ends, also when an exception ends it (the
// function's own exception is then dropped, the first one goes on).
template <class F>
class OnExit {
public:
    explicit OnExit(F f) : f_(std::move(f)) {}
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;
    ~OnExit() noexcept(false)
    {
        if (std::uncaught_exceptions() > pending_) {
            try {
                f_();
            } catch (...) {
            }
        } else {
            f_();
        }
    }

private:
    F f_;
    int pending_ = std::uncaught_exceptions();
};

} // namespace

void BackupCommands::SetNotice(bool visible)
{
    if (notice_ == visible)
        return;
    notice_ = visible;
    NoticeChanged();
}

void BackupCommands::RunCommand(int mode)
{
    const std::string selected = SelectedPath();
    if (selected.empty()) {
        SetNotice(false);
        return;
    }
    const OnExit listChanged([this] { FileListChanged(); });
    if (mode != FMode)
        FMode = mode;
    FProjectFile = selected;
    // The save-folder text is made one full path first, against the working
    // directory as the command finds it ("." and ".." on the text, as Windows
    // does), and that one path is both tested and used: the backup folder is
    // made and filled there, although the scan moves the working directory to
    // the project's folder. An empty text names no folder.
    std::string saveDir;
    if (SaveChoiceOther()) {
        const std::string saveText = SaveFolderText();
        if (!saveText.empty())
            saveDir = os::full_path(saveText);
    }
    if (!saveDir.empty() && IsFolder(saveDir))
        FDestDir = saveDir;
    else
        FDestDir = FolderOf(FProjectFile);
    if (CollectFiles())
        CopyFiles();
}

void BackupCommands::OpenProject()
{
    const std::string selected = SelectedPath();
    if (selected.empty()) {
        SetNotice(false);
        return;
    }
    const OnExit listChanged([this] { FileListChanged(); });
    FProjectFile = selected;
    FDestDir = FolderOf(FProjectFile);
    if (CollectFiles())
        CopyFiles();
}

void BackupCommands::CopyFiles()
{
    const std::string base = WithDelimiter(FDestDir) + NameOf(FolderOf(FProjectFile)) + "_" +
                             WithExt(NameOf(FProjectFile), "") + (FMode == kBackUp ? "_backup" : "_Units");
    if (FMode > 0 && !IsFolder(base)) {
        MakeFolder(base);
        // Shown in the tree only when it lies beside the selected node.
        if (FolderOf(SelectedPath()) == WithoutDelimiter(FDestDir))
            AddFolderNodeBesideSelection(NameOf(base) + Delimiter());
    }
    const std::string target = WithDelimiter(base);

    if (FMode == kShowFiles) {
        for (std::string& entry : files_)
            entry = NameOf(entry);
        return;
    }
    if (FMode != kBackUp && FMode != kUnitFiles)
        return;

    const std::size_t count = files_.size();
    // The identities of the listed files: a copy never lands on one of them.
    std::vector<std::optional<os::FileId>> ids(count);
    std::set<os::FileId> sources;
    NameIndex index;
    for (std::size_t k = 0; k < count; ++k) {
        ids[k] = os::file_id(files_[k]);
        if (ids[k])
            sources.insert(*ids[k]);
        ++index.atOrBelow[Upper(files_[k])];
    }

    // Failed entries are dropped in one pass at the end, also when an
    // exception ends the loop, so the later entries keep their indexes meanwhile.
    std::vector<bool> failed(count, false);
    struct DropFailed {
        std::vector<std::string>& files;
        std::vector<bool>& failed;
        ~DropFailed()
        {
            std::size_t out = 0;
            for (std::size_t k = 0; k < files.size(); ++k) {
                if (failed[k])
                    continue;
                if (out != k)
                    files[out] = std::move(files[k]);
                ++out;
            }
            files.resize(out);
        }
    } dropFailed{files_, failed};

    for (std::size_t k = count; k-- > 0;) {
        const std::string source = files_[k];
        // A name whose file in the backup folder is another listed file counts as taken.
        // The last name asked about is the one chosen, so its identity is kept for below.
        std::optional<os::FileId> targetId;
        const auto takenBySource = [&](const std::string& name) {
            targetId = os::file_id(target + name);
            return targetId && sources.count(*targetId) != 0 && !(ids[k] && *targetId == *ids[k]);
        };
        std::string name = UniqueNameIn(files_, k, index, takenBySource);
        index.LeaveAtOrBelow(Upper(source));

        // A listed file that already lies at its place in the backup folder counts as copied.
        const bool inPlace = ids[k] && targetId && *targetId == *ids[k];
        if (inPlace || CopyReplacing(source, target, name, targetId.has_value())) {
            index.above.insert(Upper(name));
            files_[k] = std::move(name);
        } else {
            failed[k] = true;
            SetNotice(true);
        }
    }
}

std::string BackupCommands::UniqueName(std::size_t k)
{
    if (k >= files_.size())
        return {};
    NameIndex index;
    for (std::size_t j = 0; j < files_.size(); ++j) {
        if (j > k)
            index.above.insert(Upper(files_[j]));
        else
            ++index.atOrBelow[Upper(files_[j])];
    }
    return UniqueNameIn(files_, k, index, nullptr);
}

} // namespace dpr
