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
#include "engine/errors.h"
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

// A bare name as the file system compares names: ignoring case where its lookups do.
std::string EntryKey(const std::string& name)
{
    return os::kNamesIgnoreCase ? Upper(name) : name;
}

// Makes the backup folder; false when another program made it in the
// meantime, which then counts as a folder that was there already.
bool MakeBackupFolder(const std::string& base)
{
    const os::Error code = os::make_dir(base);
    if (!code)
        return true;
    if ((code == os::error::kAlreadyExists || code == os::error::kFileExists) && IsFolder(base))
        return false;
    throw EInOutError(code);
}

// The listed files that live in the backup folder itself, by name: those
// names are taken, and such a file is never replaced, not even by a copy of itself.
struct ListedInBackup {
    std::vector<bool> listed;  // per entry: it lies in the backup folder
    std::set<std::string> names; // their EntryKey

    ListedInBackup(const std::vector<std::string>& files, const std::string& target, bool folderIsNew)
        : listed(files.size(), false)
    {
        if (folderIsNew)
            return;
        const std::optional<os::FileId> backupId = os::file_id(target);
        if (!backupId)
            return;
        std::unordered_map<std::string, std::optional<os::FileId>> folderIds;
        for (std::size_t k = 0; k < files.size(); ++k) {
            const std::string folder = FolderOf(files[k]);
            auto it = folderIds.find(folder);
            if (it == folderIds.end())
                it = folderIds.emplace(folder, os::file_id(folder)).first;
            if (it->second == backupId) {
                listed[k] = true;
                names.insert(EntryKey(NameOf(files[k])));
            }
        }
    }
    // true when name in the backup folder is entry k itself.
    bool IsEntry(std::size_t k, const std::vector<std::string>& files, const std::string& name) const
    {
        return listed[k] && EntryKey(NameOf(files[k])) == EntryKey(name);
    }
    // true when name is the entry of a listed file other than entry k.
    bool TakenFor(std::size_t k, const std::vector<std::string>& files, const std::string& name) const
    {
        return names.count(EntryKey(name)) != 0 && !IsEntry(k, files, name);
    }
};

// The copies of one command written to temporaries and not yet put in place.
// Whatever is still pending when the command ends (an exception) is removed
// and its entry failed.
class NewCopies {
public:
    explicit NewCopies(std::vector<bool>& failed) : failed_(failed) {}
    NewCopies(const NewCopies&) = delete;
    NewCopies& operator=(const NewCopies&) = delete;
    ~NewCopies()
    {
        for (Copy& c : copies_)
            if (!c.temporary.empty())
                Fail(c);
    }

    bool Empty() const { return copies_.empty(); }

    // Copies from to a temporary beside to; replace says that an entry lies at to.
    bool Add(std::size_t k, const std::string& from, const std::string& to, bool replace)
    {
        std::string temporary;
        if (os::copy_to_temporary(from, to, temporary))
            return false;
        copies_.push_back(Copy{k, to, std::move(temporary), replace});
        return true;
    }

    // Makes every copy durable with one flush; on failure they all fail.
    bool Flush(const std::string& folder)
    {
        std::vector<std::string> temporaries;
        for (const Copy& c : copies_)
            temporaries.push_back(c.temporary);
        if (!os::flush_copies(folder, temporaries))
            return true;
        for (Copy& c : copies_)
            Fail(c);
        return false;
    }

    // Puts each copy in place and flushes the folder's entries; false when one failed.
    bool PutInPlace(const std::string& folder)
    {
        bool all = true;
        for (Copy& c : copies_) {
            os::Error code = c.replace ? os::place_replacing(c.temporary, c.to) : os::place_new(c.temporary, c.to);
            // Another program put a copy there meanwhile: this one replaces it.
            if (!c.replace && (code == os::error::kAlreadyExists || code == os::error::kFileExists))
                code = os::place_replacing(c.temporary, c.to);
            if (!code) {
                c.temporary.clear();
            } else {
                Fail(c);
                all = false;
            }
        }
        os::flush_folder(folder);
        return all;
    }

private:
    struct Copy {
        std::size_t k;
        std::string to;
        std::string temporary;
        bool replace;
    };

    void Fail(Copy& c)
    {
        os::remove_file(c.temporary);
        c.temporary.clear();
        failed_[c.k] = true;
    }

    std::vector<Copy> copies_;
    std::vector<bool>& failed_;
};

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
    // A folder this command made holds nothing but what the command writes.
    bool made = false;
    if (FMode > 0 && !IsFolder(base)) {
        made = MakeBackupFolder(base);
        // The tree has not seen it, whoever made it. Shown only when it lies
        // beside the selected node.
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

    if (!made)
        os::remove_dead_temporaries(target);
    const std::size_t count = files_.size();
    const ListedInBackup inBackup(files_, target, made);
    NameIndex index;
    for (std::size_t k = 0; k < count; ++k)
        ++index.atOrBelow[Upper(files_[k])];

    // Failed entries are dropped in one pass at the end, also when an
    // exception ends the command, so the later entries keep their indexes meanwhile.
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
    NewCopies copies(failed);

    // Each name, and each file copied to its temporary.
    for (std::size_t k = count; k-- > 0;) {
        const std::string source = files_[k];
        std::string name = UniqueNameIn(files_, k, index, [&](const std::string& n) {
            return inBackup.TakenFor(k, files_, n);
        });
        index.LeaveAtOrBelow(Upper(source));
        const std::string to = target + name;

        // A listed file that already lies at its place counts as copied, and so
        // does an earlier copy that is the same file in every respect.
        bool done = inBackup.IsEntry(k, files_, name);
        bool replace = false;
        if (!done && !made) {
            const os::EntryKind kind = os::entry_kind(to);
            done = kind == os::EntryKind::kFile && os::same_content(source, to);
            replace = kind != os::EntryKind::kMissing;
        }
        if (!done && !copies.Add(k, source, to, replace)) {
            failed[k] = true;
            SetNotice(true);
            continue;
        }
        index.above.insert(Upper(name));
        files_[k] = std::move(name);
    }
    if (copies.Empty())
        return;

    // One flush makes every new copy durable before any of them is put in place.
    if (!copies.Flush(target) || !copies.PutInPlace(target))
        SetNotice(true);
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
