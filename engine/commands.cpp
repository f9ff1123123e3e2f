// The three commands (ShowFiles, BackUp, UnitFiles): the destination folder,
// the backup folder, and the ways of filling it: a new folder made whole in
// private, an existing one copy by copy, or with history a new snapshot in it
// made whole in private.
#include <ctime>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/commands.h"

#include "engine/command_steps.h"
#include "engine/copy_batch.h"
#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/kept_places.h"
#include "engine/path_text.h"
#include "engine/snapshots.h"
#include "engine/sub_folders.h"
#include "engine/unique_names.h"
#include "platform/os.h"

namespace dpr {

namespace {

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

// Makes the backup folder; false when another program made it in the
// meantime, which then counts as a folder that was there already.
bool MakeBackupFolder(const std::string& base)
{
    const os::Error code = os::make_dir(base);
    if (!code)
        return true;
    if (os::already_exists(code) && IsFolder(base))
        return false;
    throw EInOutError(code);
}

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
    // A snapshot's: the snapshot before it, with a delimiter ("" for none),
    // whose copies that are the same as their sources it shares, and the
    // seal of the backup folder that holds both.
    std::string earlier;
    std::optional<os::FolderSeal> seal;
};

// Makes the copy of from at name in the command's private folder: a second
// name of the earlier snapshot's copy when that is the same as from, else a
// copy. Where the second name cannot be made (no hard links on the file
// system, the most names a file may have), from is copied.
os::Error MakeCopy(const BackupFolder& folder, const std::string& from, const std::string& name)
{
    const std::string to = folder.privateTarget + name;
    if (!folder.earlier.empty()) {
        const std::string earlier = folder.earlier + name;
        if (os::same_content(from, earlier, os::KeptCopy{true, folder.seal}) && !os::link_file(earlier, to))
            return {};
    }
    return os::copy_new(from, to);
}

// Makes the backup folder when the mode copies and it is missing (with
// keepFolders, a private folder whose sub-folders are its own). folderNode
// becomes its node's text when it lies beside the selected node, the project
// source: the tree has not seen it, whoever made it.
BackupFolder BuildFolder(int mode, const std::string& projectFile, const std::string& destDir, bool keepFolders,
                         std::string& folderNode)
{
    const std::string base = BackupFolderPath(mode, projectFile, destDir);
    BackupFolder folder;
    folder.base = base;
    if (MakesBackupFolder(mode) && !IsFolder(base)) {
        if (CopiesFiles(mode)) {
            // Something other than a folder in the way fails as the making would.
            const os::EntryKind kind = os::entry_kind(base);
            if (kind == os::EntryKind::kFile || kind == os::EntryKind::kLink)
                throw EInOutError(os::error::kAlreadyExists);
            os::remove_dead_private_folders(base);
            std::string privateFolder;
            if (const os::Error code = os::make_private_folder(base, privateFolder, keepFolders))
                throw EInOutError(code);
            folder.privateTarget = WithDelimiter(privateFolder);
            folder.made = true;
        } else {
            folder.made = MakeBackupFolder(base);
        }
        if (FolderOf(projectFile) == WithoutDelimiter(destDir))
            folderNode = NameOf(base) + Delimiter();
    } else if (CopiesFiles(mode)) {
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

// The places of the listed files in a backup folder that keeps the folders
// (KeptPlaces), each file once: a file listed again leaves the list.
std::vector<std::string> TakePlaces(FileList& files)
{
    std::vector<std::string> places = KeptPlaces(files);
    std::size_t out = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (places[k].empty())
            continue;
        if (out != k) {
            files[out] = std::move(files[k]);
            places[out] = std::move(places[k]);
        }
        ++out;
    }
    files.resize(out);
    places.resize(out);
    return places;
}

// Copies every listed file into the command's private folder under its name
// there (each name is its own: a bare name, see NameChooser, or a kept place),
// two at a time where that can be; an entry whose outcome is an error already
// (its folder could not be made) is not copied. The outcomes are then taken
// from the last entry to the first, so the list, the notice and the copies
// read as they would one by one.
void CopyNamedIntoPrivateFolder(FileList& files, std::vector<std::string> names, std::vector<os::Error> outcomes,
                                const BackupFolder& folder, NewCopies& copies, bool& notice, const Steps& steps)
{
    const std::size_t n = files.size();
    SideBySide(n, steps.CopyThreads(), [&](std::size_t i) {
        const std::size_t k = n - 1 - i; // the last entry first, as one by one
        steps.StopIfCancelled();
        if (!outcomes[k])
            outcomes[k] = MakeCopy(folder, files[k], names[k]);
        // The copy stopped half way is gone; the ones made are the private folder's.
        steps.StopIfStopped(outcomes[k]);
        steps.Advance();
    });
    for (std::size_t k = n; k-- > 0;) {
        if (!copies.AddPrivateCopy(k, files[k], outcomes[k], folder.privateTarget + names[k],
                                   folder.target + names[k])) {
            notice = true;
            continue;
        }
        files[k] = std::move(names[k]);
    }
}

// Copies every listed file into the command's private folder under its bare name.
void CopyBareIntoPrivateFolder(FileList& files, const BackupFolder& folder, NewCopies& copies, bool& notice,
                               const Steps& steps)
{
    std::vector<std::string> names(files.size());
    for (std::size_t k = 0; k < files.size(); ++k)
        names[k] = NameOf(files[k]);
    CopyNamedIntoPrivateFolder(files, std::move(names), std::vector<os::Error>(files.size()), folder, copies, notice,
                               steps);
}

// Each entry's unique name and its copy into the command's private folder,
// from the last entry to the first; each entry then holds its name. An entry
// whose copy failed is flagged and sets notice.
void CopyIntoPrivateFolder(FileList& files, const BackupFolder& folder, NewCopies& copies, bool& notice,
                           const Steps& steps)
{
    steps.Begin(CommandStep::kCopying, files.size());
    const ListedInBackup none(files);
    NameChooser names(files, none);
    if (names.Bare()) {
        CopyBareIntoPrivateFolder(files, folder, copies, notice, steps);
        return;
    }
    for (std::size_t k = files.size(); k-- > 0;) {
        steps.StopIfCancelled();
        std::string name = names.Choose(k);
        const os::Error code = MakeCopy(folder, files[k], name);
        steps.StopIfStopped(code);
        const bool copied = copies.AddPrivateCopy(k, files[k], code, folder.privateTarget + name, folder.target + name);
        steps.Advance();
        if (!copied) {
            notice = true;
            continue;
        }
        names.Use(name);
        files[k] = std::move(name);
    }
}

// Copies every listed file into the command's private folder at its place,
// making the sub-folders on the way first (in subFolders).
void CopyKeptIntoPrivateFolder(FileList& files, const std::vector<std::string>& places, SubFolders& subFolders,
                               const BackupFolder& folder, NewCopies& copies, bool& notice, const Steps& steps)
{
    steps.Begin(CommandStep::kCopying, files.size());
    std::vector<os::Error> outcomes(files.size());
    for (std::size_t k = 0; k < files.size(); ++k)
        outcomes[k] = subFolders.Prepare(places[k]);
    CopyNamedIntoPrivateFolder(files, places, std::move(outcomes), folder, copies, notice, steps);
}

// Each entry's unique name and its copy to a temporary beside its place in the
// existing backup folder, from the last entry to the first; each entry then
// holds its name. A listed file that already lies at its place counts as
// copied, and so does an earlier copy that is the same file in every respect.
// An entry whose copy failed is flagged and sets notice.
void CopyToTemporaries(FileList& files, const BackupFolder& folder, NewCopies& copies, bool& notice,
                       const Steps& steps)
{
    const os::KeptCopy kept{false, folder.seal};
    steps.Begin(CommandStep::kCopying, files.size());
    const ListedInBackup inBackup(files, folder.target);
    NameChooser names(files, inBackup);
    for (std::size_t k = files.size(); k-- > 0;) {
        steps.StopIfCancelled();
        std::string name = names.Choose(k);
        const std::string& source = files[k];
        const std::string to = folder.target + name;

        bool done = inBackup.IsEntry(k, files, name);
        bool replace = false;
        if (!done) {
            const os::EntryKind kind = os::entry_kind(to);
            done = kind == os::EntryKind::kFile && os::same_content(source, to, kept);
            replace = kind != os::EntryKind::kMissing;
            // A comparison cut short by the cancel says "different".
            steps.StopIfCancelled();
        }
        if (!done && !copies.CopyToTemporary(k, source, to, replace, steps)) {
            steps.Advance();
            notice = true;
            continue;
        }
        steps.Advance();
        names.Use(name);
        files[k] = std::move(name);
    }
}

// Fills the command's private folder: each entry's copy under its name there
// (at its place, with places), then one flush that makes the copies and their
// names, in the private folder and its sub-folders, durable before the folder
// is put in place. A flush that fails fails every copy and raises its error.
void FillPrivateFolder(FileList& files, const std::vector<std::string>* places, const BackupFolder& folder,
                       NewCopies& copies, bool& notice, const Steps& steps)
{
    SubFolders inPrivate(folder.privateTarget, false);
    if (places)
        CopyKeptIntoPrivateFolder(files, *places, inPrivate, folder, copies, notice, steps);
    else
        CopyIntoPrivateFolder(files, folder, copies, notice, steps);
    steps.StopIfCancelled();
    if (!copies.Empty())
        if (const os::Error code = copies.Flush(WithoutDelimiter(folder.privateTarget), true, inPrivate.Folders()))
            throw EInOutError(code);
}

// Each entry's copy to a temporary beside its place in the existing backup
// folder, from the last entry to the first, making the sub-folders on the way
// (in subFolders); each entry then holds its place. A copy that is already
// the same file in every respect counts as copied. Nothing is written through
// a name on the way that is not a folder, nor over another listed file. An
// entry whose copy failed is flagged and sets notice.
void CopyKeptToTemporaries(FileList& files, const std::vector<std::string>& places, SubFolders& subFolders,
                           const BackupFolder& folder, FailedEntries& failed, NewCopies& copies, bool& notice,
                           const Steps& steps)
{
    steps.Begin(CommandStep::kCopying, files.size());
    const auto key = [](const std::string& path) {
        return os::kNamesIgnoreCase ? os::upper_case(path, os::PathCodePage()) : path;
    };
    std::set<std::string> sources;
    for (const std::string& f : files)
        sources.insert(key(f));
    for (std::size_t k = files.size(); k-- > 0;) {
        steps.StopIfCancelled();
        const std::string& source = files[k];
        const std::string to = folder.target + places[k];
        os::Error code = subFolders.Prepare(places[k]);
        if (!code && key(to) != key(source) && sources.count(key(to)))
            code = os::Error(os::error::kAlreadyExists);
        if (code) {
            failed.Fail(k, source, code);
            steps.Advance();
            notice = true;
            continue;
        }
        const os::EntryKind kind = os::entry_kind(to);
        const bool done = kind == os::EntryKind::kFile && os::same_content(source, to);
        // A comparison cut short by the cancel says "different".
        steps.StopIfCancelled();
        if (!done && !copies.CopyToTemporary(k, source, to, kind != os::EntryKind::kMissing, steps)) {
            steps.Advance();
            notice = true;
            continue;
        }
        steps.Advance();
        files[k] = places[k];
    }
}

// The list and the notice before a folder is filled, for a command that then
// fails as the making of the folder would: the list as scanned, the notice
// and the failures as they were, and no folder node.
struct OutcomeBefore {
    OutcomeBefore(const FileList& files, const CommandOutcome& outcome)
        : files(files), notice(outcome.notice), failedCount(outcome.failedCount)
    {
    }
    void Restore(FileList& list, CommandOutcome& outcome) const
    {
        list = files;
        outcome.notice = notice;
        outcome.failures.clear();
        outcome.failedCount = failedCount;
        outcome.folderNode.clear();
    }

    const FileList files;
    const bool notice;
    const std::size_t failedCount;
};

// Fills the command's new backup folder: every copy goes into the private
// folder under its name (or at its place, with places), one flush makes them
// durable, and one rename that never replaces puts the folder in place. A
// folder that another program made at the name meanwhile is filled copy by
// copy; anything else there, or a flush that fails, fails the command as the
// making of the folder would, with the list as it was and no folder put in place.
void CopyIntoNewFolder(FileList& files, const std::vector<std::string>* places, const BackupFolder& folder,
                       CommandOutcome& outcome, const Steps& steps)
{
    const std::string privateFolder = WithoutDelimiter(folder.privateTarget);
    PrivateFolder own(privateFolder, places != nullptr);
    const OutcomeBefore before(files, outcome);
    try {
        FailedEntries failed(files, outcome);
        NewCopies copies(failed);
        // A flush that fails fails the command as the making of the folder
        // would: nothing is put in place, and the private folder goes.
        FillPrivateFolder(files, places, folder, copies, outcome.notice, steps);
        // A cancel during the flush still takes the folder back.
        steps.StopIfCancelled();
        steps.Begin(CommandStep::kPlacing);
        // A failed copy left in the private folder keeps it out of place: the
        // folder is then made and the good copies are moved one by one.
        os::Error code = copies.Leftover() ? os::Error(os::error::kNotSupported)
                                           : os::place_folder(privateFolder, folder.base);
        if (!code) {
            copies.Placed();
            own.Placed();
            // A failed flush of the new entry loses nothing: the folder is whole in place.
            std::ignore = os::flush_folder(FolderOf(folder.base));
            return;
        }
        // Nor where there is no rename that never replaces a folder.
        if (code == os::error::kNotSupported && !(code = os::make_dir(folder.base)))
            std::ignore = os::flush_folder(FolderOf(folder.base)); // as above: the folder is made
        if (code && !(os::already_exists(code) && IsFolder(folder.base)))
            throw EInOutError(code);
        // The kept places' folders in the folder now in place; a copy whose
        // folder cannot be had fails as it is put in place.
        SubFolders inBase(folder.target, false);
        for (std::size_t k = 0; places && k < places->size(); ++k)
            std::ignore = inBase.Prepare((*places)[k]);
        if (!copies.Empty() && !copies.PutInPlace(folder.target, inBase.Folders()))
            outcome.notice = true;
    } catch (const EInOutError&) {
        before.Restore(files, outcome);
        throw;
    }
}

// Fills a backup folder that was there already: each copy goes to a temporary
// beside its place (its kept place, with places), one flush makes them
// durable, and each is then put in place, replacing what lies there.
// Leftovers of killed commands are swept first, in the sub-folders on the way too.
void CopyOverExistingFolder(FileList& files, const std::vector<std::string>* places, BackupFolder folder,
                            CommandOutcome& outcome, const Steps& steps)
{
    // The seal before the sweep, which changes the folder.
    folder.seal = os::folder_seal(folder.base);
    if (!folder.made)
        os::remove_dead_temporaries(folder.target);
    FailedEntries failed(files, outcome);
    NewCopies copies(failed);
    SubFolders subFolders(folder.target, !folder.made);
    if (places)
        CopyKeptToTemporaries(files, *places, subFolders, folder, failed, copies, outcome.notice, steps);
    else
        CopyToTemporaries(files, folder, copies, outcome.notice, steps);
    steps.StopIfCancelled();
    if (copies.Empty())
        return;
    // One flush makes every new copy durable before any of them is put in
    // place; a flush that fails fails them all, with its reason, and every
    // old copy stays.
    if (copies.Flush(folder.target)) {
        outcome.notice = true;
        return;
    }
    steps.StopIfCancelled();
    steps.Begin(CommandStep::kPlacing);
    if (!copies.PutInPlace(folder.target, subFolders.Folders()))
        outcome.notice = true;
}

// The backup folder of a command with history, made when it is missing: a
// plain folder, since each snapshot in it is made whole in private.
// folderNode becomes its node's text when it lies beside the selected node.
std::string BuildHistoryFolder(int mode, const std::string& projectFile, const std::string& destDir,
                               std::string& folderNode)
{
    const std::string base = BackupFolderPath(mode, projectFile, destDir);
    if (!IsFolder(base)) {
        MakeBackupFolder(base);
        if (FolderOf(projectFile) == WithoutDelimiter(destDir))
            folderNode = NameOf(base) + Delimiter();
    }
    return base;
}

// The clock's time, in seconds since 1970-01-01 00:00 UTC.
std::int64_t Now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// A name that another program takes between its choice and the snapshot's
// placing gives the next count, this many times at most.
constexpr int kSnapshotNameTries = 1000;

// Puts the filled private folder in place as a snapshot in into (a backup
// folder with its delimiter), named for at: name, or the next free count
// when another program took it meanwhile; name is then the name it got.
os::Error PlaceSnapshot(const std::string& privateFolder, const std::string& into, const os::LocalTime& at, int n,
                        std::string& name)
{
    os::Error code;
    for (int tries = 0; tries < kSnapshotNameTries; ++tries, name = SnapshotName(at, ++n)) {
        code = os::place_folder(privateFolder, into + name);
        // Without a rename that never replaces: a plain one where the name is free.
        if (code == os::error::kNotSupported && os::entry_kind(into + name) == os::EntryKind::kMissing)
            code = os::place_replacing(privateFolder, into + name);
        if (!os::already_exists(code))
            return code;
    }
    return code;
}

// Fills a new snapshot in the backup folder base, named for the local time
// the command started: in private as a new backup folder is filled (with
// places, each copy at its place), each copy that is the same as the earlier
// snapshot's a second name of that one, with one flush, and put in place
// whole by one rename that never replaces.
// Then the oldest snapshots beyond kept are removed, unless a copy failed:
// the older snapshots may hold the only copies of the files that failed.
// Leftovers of killed commands are swept first.
void CopyIntoSnapshot(FileList& files, const std::vector<std::string>* places, const std::string& base,
                      std::int64_t started, int kept, CommandOutcome& outcome, const Steps& steps)
{
    BackupFolder folder;
    // The seal before anything is written into the backup folder.
    folder.seal = os::folder_seal(base);
    SweepSnapshotLeftovers(base);
    const std::string into = WithDelimiter(base);
    const os::LocalTime at = os::local_time(started);
    int n = 1;
    while (n < kSnapshotNameTries && os::entry_kind(into + SnapshotName(at, n)) != os::EntryKind::kMissing)
        ++n;
    std::string name = SnapshotName(at, n);
    if (const std::string earlier = EarlierSnapshot(ListSnapshots(base), name); !earlier.empty())
        folder.earlier = WithDelimiter(into + earlier);
    folder.base = into + name;
    folder.target = WithDelimiter(folder.base);
    folder.made = true;
    std::string privateFolder;
    if (const os::Error code = os::make_private_folder(folder.base, privateFolder, places != nullptr))
        throw EInOutError(code);
    folder.privateTarget = WithDelimiter(privateFolder);
    PrivateFolder own(privateFolder, places != nullptr);
    const OutcomeBefore before(files, outcome);
    bool placed = false;
    try {
        FailedEntries failed(files, outcome);
        NewCopies copies(failed);
        // As for a new backup folder: a flush that fails fails the command,
        // and nothing is put in place.
        FillPrivateFolder(files, places, folder, copies, outcome.notice, steps);
        steps.StopIfCancelled();
        steps.Begin(CommandStep::kPlacing);
        // A snapshot of no copy is none; one with a failed copy left under
        // its name would hold a part of a file.
        if (copies.Leftover())
            throw EInOutError(os::error::kGeneralFailure);
        if (!copies.Empty()) {
            if (const os::Error code = PlaceSnapshot(privateFolder, into, at, n, name))
                throw EInOutError(code);
            copies.Placed();
            own.Placed();
            placed = true;
            // A failed flush of the new entry loses nothing: the snapshot is whole in place.
            std::ignore = os::flush_folder(base);
        }
    } catch (const EInOutError&) {
        before.Restore(files, outcome);
        throw;
    }
    if (placed && outcome.failedCount == before.failedCount)
        RemoveOldSnapshots(base, name, kept);
}

} // namespace

CommandOutcome RunRequest(const CommandRequest& request, CommandProgress* progress)
{
    CommandOutcome outcome;
    outcome.failuresKept = request.failuresKept;
    if (request.selectedPath.empty())
        return outcome;
    const Steps steps(progress, request.copyThreads);
    const CopyStop stop(progress);
    const std::int64_t started = request.started != 0 ? request.started : Now();
    try {
        // The selected node is the project source: its path is the project's from here on.
        const std::string& projectFile = request.selectedPath;
        outcome.started = true;
        outcome.projectFile = projectFile;
        outcome.destDir = DestDirFor(request, projectFile);
        steps.Begin(CommandStep::kReading);
        if (CollectFiles(projectFile, request.mode, FormExtensions(request.options), outcome.files, request.options)) {
            steps.StopIfCancelled();
            CopyFiles(request.mode, projectFile, outcome.destDir, outcome, progress, request.copyThreads,
                      request.options, started);
        }
    } catch (const Cancelled&) {
        outcome = CommandOutcome{};
        outcome.cancelled = true;
    } catch (...) {
        outcome.raised = std::current_exception();
    }
    return outcome;
}

void CopyFiles(int mode, const std::string& projectFile, const std::string& destDir, CommandOutcome& outcome,
               CommandProgress* progress, unsigned copyThreads, const Options& options, std::int64_t started)
{
    const Steps steps(progress, copyThreads);
    FileList& files = outcome.files ? *outcome.files : outcome.files.emplace();
    std::vector<std::string> kept;
    if (options.folders)
        kept = TakePlaces(files);
    const std::vector<std::string>* places = options.folders ? &kept : nullptr;
    if (mode == kShowFiles) {
        for (std::size_t k = 0; k < files.size(); ++k)
            files[k] = places ? kept[k] : NameOf(files[k]);
        return;
    }
    if (CopiesFiles(mode) && options.history > 0) {
        const std::string base = BuildHistoryFolder(mode, projectFile, destDir, outcome.folderNode);
        CopyIntoSnapshot(files, places, base, started != 0 ? started : Now(), options.history, outcome, steps);
        return;
    }
    const BackupFolder folder = BuildFolder(mode, projectFile, destDir, options.folders, outcome.folderNode);
    if (!CopiesFiles(mode))
        return;
    if (folder.privateTarget.empty())
        CopyOverExistingFolder(files, places, folder, outcome, steps);
    else
        CopyIntoNewFolder(files, places, folder, outcome, steps);
}

} // namespace dpr
