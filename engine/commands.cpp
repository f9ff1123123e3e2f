// The three commands (ShowFiles, BackUp, UnitFiles): the destination folder,
// the backup folder, and the copying under unique names.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/commands.h"

#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "platform/fault_injection.h"
#include "platform/os.h"

namespace dpr {

namespace {

// A cancelled command unwinds with this: what the command wrote is taken back
// by the owners of its private folder and temporaries on the way out.
struct Cancelled {};

// The progress of one command as its steps report it; all of it does nothing
// without a CommandProgress.
class Steps {
public:
    explicit Steps(CommandProgress* progress) : progress_(progress) {}
    void Begin(CommandStep step, std::size_t total = 0) const
    {
        if (progress_)
            progress_->Begin(step, total);
    }
    void Advance() const
    {
        if (progress_)
            progress_->Advance();
    }
    bool Cancelled() const { return progress_ && progress_->Cancelled(); }
    // Ends the command here when it is cancelled.
    void StopIfCancelled() const
    {
        if (Cancelled())
            throw dpr::Cancelled{};
    }
    // A copy's outcome: a copy stopped by the cancel ends the command.
    void StopIfStopped(os::Error code) const
    {
        if (code == os::error::kRequestAborted || (code && Cancelled()))
            throw dpr::Cancelled{};
    }

private:
    CommandProgress* progress_;
};

// The OS layer's copies stop on the command's cancel while it runs.
class CopyStop {
public:
    explicit CopyStop(const CommandProgress* progress) : set_(progress != nullptr)
    {
        if (set_)
            os::set_copy_stop(&progress->CancelFlag());
    }
    ~CopyStop()
    {
        if (set_)
            os::set_copy_stop(nullptr);
    }
    CopyStop(const CopyStop&) = delete;
    CopyStop& operator=(const CopyStop&) = delete;

private:
    bool set_;
};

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

    ListedInBackup(const FileList& files, const std::string& target, bool folderIsNew)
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
    bool IsEntry(std::size_t k, const FileList& files, const std::string& name) const
    {
        return listed[k] && EntryKey(NameOf(files[k])) == EntryKey(name);
    }
    // true when name is the entry of a listed file other than entry k.
    bool TakenFor(std::size_t k, const FileList& files, const std::string& name) const
    {
        return names.count(EntryKey(name)) != 0 && !IsEntry(k, files, name);
    }
};

// The unique name of entry k: its bare name with a "~" before the extension for
// as long as the first entry equal to it (ignoring case) lies above k, or the
// name is that of another listed file inside the backup folder (inBackup, when given).
std::string UniqueNameIn(const FileList& files, std::size_t k, NameIndex& index, const ListedInBackup* inBackup)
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
        if (inBackup && inBackup->TakenFor(k, files, name)) {
            extendKnown = false; // this one depends on entry k, not on the list alone
            continue;
        }
        return name;
    }
}

// The unique names of one copy, chosen from the last entry to the first: each
// choice sees the names used for the entries above it.
class NameChooser {
public:
    NameChooser(const FileList& files, const ListedInBackup& inBackup)
        : files_(files), inBackup_(inBackup), bare_(inBackup.names.empty() && BareNamesDiffer(files))
    {
        if (bare_)
            return;
        for (const std::string& entry : files)
            ++index_.atOrBelow[Upper(entry)];
    }

    // The name of entry k, the next one down; entry k is still its full path.
    std::string Choose(std::size_t k)
    {
        if (bare_)
            return NameOf(files_[k]);
        std::string name = UniqueNameIn(files_, k, index_, &inBackup_);
        index_.LeaveAtOrBelow(Upper(files_[k]));
        return name;
    }
    // true when every entry's unique name is its bare name, whatever fails.
    bool Bare() const { return bare_; }

    // name was used: the entries below see it taken. A name whose copy failed
    // is not used, as its entry leaves the list.
    void Use(const std::string& name)
    {
        if (!bare_)
            index_.above.insert(Upper(name));
    }

private:
    // true when no two entries have the same bare name ignoring case. Then no
    // name is ever taken by another entry, whichever copies fail, and each
    // entry's unique name is its bare name (nothing is listed in the backup
    // folder itself either): the index is not needed.
    static bool BareNamesDiffer(const FileList& files)
    {
        std::unordered_set<std::string> seen;
        seen.reserve(files.size());
        for (const std::string& entry : files)
            if (!seen.insert(Upper(NameOf(entry))).second)
                return false;
        return true;
    }

    const FileList& files_;
    const ListedInBackup& inBackup_;
    const bool bare_; // every unique name is the bare name
    NameIndex index_;
};

// The entries whose copy failed, dropped from the list in one pass when the
// copying ends (also by an exception), so that the later entries keep their
// indexes meanwhile; with what failed for each, for the outcome.
class FailedEntries {
public:
    FailedEntries(FileList& files, CommandOutcome& outcome)
        : files_(files), outcome_(outcome), failed_(files.size(), false)
    {
    }
    FailedEntries(const FailedEntries&) = delete;
    FailedEntries& operator=(const FailedEntries&) = delete;
    ~FailedEntries()
    {
        std::size_t out = 0;
        for (std::size_t k = 0; k < files_.size(); ++k) {
            if (failed_[k])
                continue;
            if (out != k)
                files_[out] = std::move(files_[k]);
            ++out;
        }
        files_.resize(out);
        // The first few in the list's order.
        std::sort(reasons_.begin(), reasons_.end(),
                  [](const Reason& a, const Reason& b) { return a.k < b.k; });
        for (Reason& r : reasons_) {
            if (outcome_.failures.size() == CommandOutcome::kFailuresShown)
                break;
            outcome_.failures.push_back(std::move(r.failure));
        }
        outcome_.failedCount += reasons_.size();
    }

    // Entry k failed: path (its source, or where its copy was to go) with code.
    void Fail(std::size_t k, const std::string& path, os::Error code)
    {
        if (failed_[k])
            return;
        failed_[k] = true;
        reasons_.push_back(Reason{k, CopyFailure{path, code}});
    }

private:
    struct Reason {
        std::size_t k;
        CopyFailure failure;
    };
    FileList& files_;
    CommandOutcome& outcome_;
    std::vector<bool> failed_;
    std::vector<Reason> reasons_;
};

// The copies of one command written to temporaries and not yet put in place.
// Whatever is still pending when the command ends (an exception) is removed
// and its entry failed.
class NewCopies {
public:
    explicit NewCopies(FailedEntries& failed) : failed_(failed) {}
    NewCopies(const NewCopies&) = delete;
    NewCopies& operator=(const NewCopies&) = delete;
    ~NewCopies()
    {
        for (Copy& c : copies_)
            if (!c.temporary.empty())
                Fail(c, os::Error(os::error::kGeneralFailure));
    }

    bool Empty() const { return copies_.empty(); }

    // Copies from straight to file in the command's private folder, whose
    // place in the backup folder is to.
    bool AddNew(std::size_t k, const std::string& from, const std::string& file, const std::string& to,
                const Steps& steps)
    {
        const os::Error code = os::copy_new(from, file);
        steps.StopIfStopped(code);
        return AddMade(k, from, code, file, to);
    }

    // The same for a copy of from to file already made, with the outcome code;
    // a failed one fails entry k.
    bool AddMade(std::size_t k, const std::string& from, os::Error code, const std::string& file,
                 const std::string& to)
    {
        if (code) {
            // A failed copy that could not be removed lies under a real name.
            if (os::entry_kind(file) != os::EntryKind::kMissing)
                leftover_ = true;
            failed_.Fail(k, from, code);
            return false;
        }
        copies_.push_back(Copy{k, to, file, false});
        return true;
    }

    // A failed copy is left under its name in the private folder, which then
    // may not be put in place whole.
    bool Leftover() const { return leftover_; }

    // The private folder was put in place whole: every copy is at its place.
    void Placed()
    {
        for (Copy& c : copies_)
            c.temporary.clear();
    }

    // Copies from to a temporary beside to; replace says that an entry lies at
    // to. A failed one fails entry k.
    bool Add(std::size_t k, const std::string& from, const std::string& to, bool replace, const Steps& steps)
    {
        std::string temporary;
        const os::Error code = os::copy_to_temporary(from, to, temporary);
        steps.StopIfStopped(code);
        if (code) {
            failed_.Fail(k, from, code);
            return false;
        }
        copies_.push_back(Copy{k, to, std::move(temporary), replace});
        return true;
    }

    // Makes every copy durable with one flush, with its name in folder too when
    // entries says so; on failure they all fail.
    bool Flush(const std::string& folder, bool entries = false)
    {
        std::vector<std::string> temporaries;
        for (const Copy& c : copies_)
            temporaries.push_back(c.temporary);
        const os::Error code = os::flush_copies(folder, temporaries, entries);
        if (!code)
            return true;
        for (Copy& c : copies_)
            Fail(c, code);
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
                Fail(c, code);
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

    void Fail(Copy& c, os::Error code)
    {
        if (os::remove_file(c.temporary))
            leftover_ = true;
        c.temporary.clear();
        failed_.Fail(c.k, c.to, code);
    }

    std::vector<Copy> copies_;
    FailedEntries& failed_;
    bool leftover_ = false;
};

// The backup folder of projectFile in destDir: destDir, the name of the
// project's folder, "_", the project's name and the mode's suffix.
std::string BackupFolderPath(int mode, const std::string& projectFile, const std::string& destDir)
{
    return WithDelimiter(destDir) + NameOf(FolderOf(projectFile)) + "_" + WithExt(NameOf(projectFile), "") +
           (mode == kBackUp ? "_backup" : "_Units");
}

// The backup folder of a command, with a delimiter, and whether the command made it.
struct BackupFolder {
    std::string base;   // without a delimiter
    std::string target;
    bool made = false; // a folder this command made holds nothing but what the command writes
    // When the folder is new: the command's private folder, with a delimiter,
    // that the copies go into before it is put in place as base.
    std::string privateTarget;
};

// The command's private folder, removed with what is left in it unless it was
// put in place.
class PrivateFolder {
public:
    explicit PrivateFolder(std::string path) : path_(std::move(path)) {}
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder()
    {
        if (!path_.empty())
            os::remove_private_folder(path_);
    }
    void Placed() { path_.clear(); }

private:
    std::string path_;
};

// Makes the backup folder when the mode copies and it is missing. folderNode
// becomes its node's text when it lies beside the selected node, the project
// source: the tree has not seen it, whoever made it.
BackupFolder BuildFolder(int mode, const std::string& projectFile, const std::string& destDir,
                         std::string& folderNode)
{
    const std::string base = BackupFolderPath(mode, projectFile, destDir);
    BackupFolder folder;
    folder.base = base;
    if (mode > 0 && !IsFolder(base)) {
        if (mode == kBackUp || mode == kUnitFiles) {
            // Something other than a folder in the way fails as the making would.
            const os::EntryKind kind = os::entry_kind(base);
            if (kind == os::EntryKind::kFile || kind == os::EntryKind::kLink)
                throw EInOutError(os::error::kAlreadyExists);
            os::remove_dead_private_folders(base);
            std::string privateFolder;
            if (const os::Error code = os::make_private_folder(base, privateFolder))
                throw EInOutError(code);
            folder.privateTarget = WithDelimiter(privateFolder);
            folder.made = true;
        } else {
            folder.made = MakeBackupFolder(base);
        }
        if (FolderOf(projectFile) == WithoutDelimiter(destDir))
            folderNode = NameOf(base) + Delimiter();
    } else if (mode == kBackUp || mode == kUnitFiles) {
        // Two programs may have made the folder at once, one of them killed
        // while it filled its private folder: that one is swept here too.
        os::remove_dead_private_folders(base);
    }
    folder.target = WithDelimiter(base);
    return folder;
}

// The folder the backup folder goes into: the save folder when the save choice
// is other and it exists, otherwise the project's folder.
std::string DestDirFor(const CommandRequest& request, const std::string& projectFile)
{
    // The save-folder text is made one full path first, against the working
    // directory as the command finds it ("." and ".." on the text, as Windows
    // does), and that one path is both tested and used: the backup folder is
    // made and filled there, although the scan moves the working directory to
    // the project's folder. An empty text names no folder.
    if (!request.openProject && request.saveOther && !request.saveText.empty()) {
        std::string saveDir = os::full_path(request.saveText);
        if (!saveDir.empty() && IsFolder(saveDir))
            return saveDir;
    }
    return FolderOf(projectFile);
}

// Each entry's unique name and its copy to a temporary, from the last entry to
// the first; each entry then holds its name. A listed file that already lies
// at its place counts as copied, and so does an earlier copy that is the same
// file in every respect. An entry whose copy failed is flagged and sets notice.
// Runs work(i) for each i below count, on this thread and on one more where
// there is enough work and a second core. A copy spends much of its time on
// its own file (a new inode, its pages), which two copies do side by side.
// While a fault hook is set, which sees operations in order, all run here in
// order. An exception thrown by work is thrown here once both are done.
template <typename Work>
void SideBySide(std::size_t count, const Work& work)
{
    constexpr std::size_t kWorthAThread = 64;
    std::atomic<std::size_t> next{0};
    const auto run = [&](std::exception_ptr& failure) {
        try {
            for (std::size_t i; (i = next.fetch_add(1)) < count;)
                work(i);
        } catch (...) {
            failure = std::current_exception();
            next = count; // the other one stops too
        }
    };
    std::exception_ptr ours;
    std::exception_ptr theirs;
    std::optional<std::thread> helper;
    if (count >= kWorthAThread && std::thread::hardware_concurrency() > 1 && !os::testing::fault_hook_set()) {
        try {
            helper.emplace(run, std::ref(theirs));
        } catch (const std::system_error&) {
            // No thread to be had: this one does it all.
        }
    }
    run(ours);
    if (helper)
        helper->join();
    if (ours)
        std::rethrow_exception(ours);
    if (theirs)
        std::rethrow_exception(theirs);
}

// Copies every listed file into the command's private folder under its bare
// name (each name is its own, see NameChooser), two at a time where that can
// be. The outcomes are then taken in the order of CopyToTemporaries, so the
// list, the notice and the copies read as they would one by one.
void CopyIntoPrivateFolder(FileList& files, const BackupFolder& folder, NewCopies& copies,
                           bool& notice, const Steps& steps)
{
    const std::size_t n = files.size();
    std::vector<std::string> names(n);
    for (std::size_t k = 0; k < n; ++k)
        names[k] = NameOf(files[k]);
    std::vector<os::Error> outcomes(n);
    SideBySide(n, [&](std::size_t i) {
        const std::size_t k = n - 1 - i; // the last entry first, as one by one
        steps.StopIfCancelled();
        outcomes[k] = os::copy_new(files[k], folder.privateTarget + names[k]);
        // The copy stopped half way is gone; the ones made are the private folder's.
        steps.StopIfStopped(outcomes[k]);
        steps.Advance();
    });
    for (std::size_t k = n; k-- > 0;) {
        if (!copies.AddMade(k, files[k], outcomes[k], folder.privateTarget + names[k], folder.target + names[k])) {
            notice = true;
            continue;
        }
        files[k] = std::move(names[k]);
    }
}

void CopyToTemporaries(FileList& files, const BackupFolder& folder, NewCopies& copies, bool& notice,
                       const Steps& steps)
{
    steps.Begin(CommandStep::kCopying, files.size());
    const ListedInBackup inBackup(files, folder.target, folder.made);
    NameChooser names(files, inBackup);
    if (!folder.privateTarget.empty() && names.Bare()) {
        CopyIntoPrivateFolder(files, folder, copies, notice, steps);
        return;
    }
    for (std::size_t k = files.size(); k-- > 0;) {
        steps.StopIfCancelled();
        std::string name = names.Choose(k);
        const std::string& source = files[k];
        const std::string to = folder.target + name;

        bool done = inBackup.IsEntry(k, files, name);
        bool replace = false;
        if (!done && !folder.made) {
            const os::EntryKind kind = os::entry_kind(to);
            done = kind == os::EntryKind::kFile && os::same_content(source, to);
            replace = kind != os::EntryKind::kMissing;
            // A comparison cut short by the cancel says "different".
            steps.StopIfCancelled();
        }
        if (!done &&
            !(folder.privateTarget.empty() ? copies.Add(k, source, to, replace, steps)
                                           : copies.AddNew(k, source, folder.privateTarget + name, to, steps))) {
            steps.Advance();
            notice = true;
            continue;
        }
        steps.Advance();
        names.Use(name);
        files[k] = std::move(name);
    }
}

// Fills the command's new backup folder: every copy goes into the private
// folder under its name, one flush makes them durable, and one rename that
// never replaces puts the folder in place. A folder that another program made
// at the name meanwhile is filled copy by copy; anything else there fails the
// command as the making of the folder would, with the list as it was.
void CopyIntoNewFolder(FileList& files, const BackupFolder& folder, CommandOutcome& outcome, const Steps& steps)
{
    const std::string privateFolder = WithoutDelimiter(folder.privateTarget);
    PrivateFolder own(privateFolder);
    const FileList listed = files;
    const bool notice = outcome.notice;
    try {
        FailedEntries failed(files, outcome);
        NewCopies copies(failed);
        CopyToTemporaries(files, folder, copies, outcome.notice, steps);
        steps.StopIfCancelled();
        // The copies and their names in the private folder are durable before
        // the folder is put in place.
        if (!copies.Empty() && !copies.Flush(privateFolder, true))
            outcome.notice = true;
        steps.StopIfCancelled();
        steps.Begin(CommandStep::kPlacing);
        // A failed copy left in the private folder keeps it out of place: the
        // folder is then made and the good copies are moved one by one.
        os::Error code = copies.Leftover() ? os::Error(os::error::kNotSupported)
                                           : os::place_folder(privateFolder, folder.base);
        if (!code) {
            copies.Placed();
            own.Placed();
            os::flush_folder(FolderOf(folder.base));
            return;
        }
        // Nor where there is no rename that never replaces a folder.
        if (code == os::error::kNotSupported && !(code = os::make_dir(folder.base)))
            os::flush_folder(FolderOf(folder.base));
        if (code && !((code == os::error::kAlreadyExists || code == os::error::kFileExists) && IsFolder(folder.base)))
            throw EInOutError(code);
        if (!copies.Empty() && !copies.PutInPlace(folder.target))
            outcome.notice = true;
    } catch (const EInOutError&) {
        files = listed;
        outcome.notice = notice;
        outcome.failures.clear();
        outcome.failedCount = 0;
        outcome.folderNode.clear();
        throw;
    }
}

} // namespace

void RunCommand(const CommandRequest& request, CommandOutcome& outcome, CommandProgress* progress)
{
    outcome = CommandOutcome{};
    if (request.selectedPath.empty())
        return;
    const Steps steps(progress);
    const CopyStop stop(progress);
    try {
        // The selected node is the project source: its path is the project's from here on.
        const std::string& projectFile = request.selectedPath;
        outcome.started = true;
        outcome.projectFile = projectFile;
        outcome.destDir = DestDirFor(request, projectFile);
        steps.Begin(CommandStep::kReading);
        if (CollectFiles(projectFile, request.mode, request.extensions, outcome.files, request.options)) {
            steps.StopIfCancelled();
            CopyFiles(request.mode, projectFile, outcome.destDir, outcome, progress);
        }
    } catch (const Cancelled&) {
        outcome = CommandOutcome{};
        outcome.cancelled = true;
    }
}

void CopyFiles(int mode, const std::string& projectFile, const std::string& destDir, CommandOutcome& outcome,
               CommandProgress* progress)
{
    const Steps steps(progress);
    FileList& files = outcome.files ? *outcome.files : outcome.files.emplace();
    if (mode == kShowFiles) {
        for (std::string& entry : files)
            entry = NameOf(entry);
        return;
    }
    const BackupFolder folder = BuildFolder(mode, projectFile, destDir, outcome.folderNode);
    if (mode != kBackUp && mode != kUnitFiles)
        return;
    if (!folder.privateTarget.empty()) {
        CopyIntoNewFolder(files, folder, outcome, steps);
        return;
    }
    if (!folder.made)
        os::remove_dead_temporaries(folder.target);

    FailedEntries failed(files, outcome);
    NewCopies copies(failed);
    CopyToTemporaries(files, folder, copies, outcome.notice, steps);
    steps.StopIfCancelled();
    if (copies.Empty())
        return;
    // One flush makes every new copy durable before any of them is put in place.
    if (!copies.Flush(folder.target)) {
        outcome.notice = true;
        return;
    }
    steps.StopIfCancelled();
    steps.Begin(CommandStep::kPlacing);
    if (!copies.PutInPlace(folder.target))
        outcome.notice = true;
}

std::string UniqueName(const FileList& files, std::size_t k)
{
    if (k >= files.size())
        return {};
    NameIndex index;
    for (std::size_t j = 0; j < files.size(); ++j) {
        if (j > k)
            index.above.insert(Upper(files[j]));
        else
            ++index.atOrBelow[Upper(files[j])];
    }
    return UniqueNameIn(files, k, index, nullptr);
}

} // namespace dpr
