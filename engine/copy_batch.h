// The copies of one command as a batch: written to temporaries (or into the
// command's private folder), made durable with one flush, then put in place;
// an entry whose copy failed leaves the list with its reason.
//   FailedEntries failed(files, outcome);
//   NewCopies copies(failed);
//   copies.CopyToTemporary(k, source, to, replace, steps);    // each entry, last to first
//   !copies.Flush(target) && copies.PutInPlace(target);
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/command_steps.h"
#include "engine/commands.h"
#include "platform/error.h"

namespace dpr {

// The entries whose copy failed, dropped from the list in one pass when the
// copying ends (also by an exception), so that the later entries keep their
// indexes meanwhile; with what failed for each, for the outcome.
class FailedEntries {
public:
    FailedEntries(FileList& files, CommandOutcome& outcome);
    FailedEntries(const FailedEntries&) = delete;
    FailedEntries& operator=(const FailedEntries&) = delete;
    ~FailedEntries();

    // Entry k failed: path (its source, or where its copy was to go) with code.
    void Fail(std::size_t k, const std::string& path, os::Error code);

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
    ~NewCopies();

    bool Empty() const { return copies_.empty(); }

    // A copy of from made at file in the command's private folder, whose place
    // in the backup folder is to, with the outcome code; a failed one fails entry k.
    bool AddPrivateCopy(std::size_t k, const std::string& from, os::Error code, const std::string& file,
                        const std::string& to);
    // Copies from to a temporary beside to; replace says that an entry lies at
    // to. A failed one fails entry k.
    bool CopyToTemporary(std::size_t k, const std::string& from, const std::string& to, bool replace,
                         const Steps& steps);

    // A failed copy is left under its name in the private folder, which then
    // may not be put in place whole.
    bool Leftover() const { return leftover_; }
    // The private folder was put in place whole: every copy is at its place.
    void Placed();

    // Makes every copy durable with one flush, with its name in folder too when
    // entries says so, and the entries of subFolders (folder's sub-folders
    // that hold copies); on failure they all fail with the flush's error,
    // their files are removed, and that error is returned.
    os::Error Flush(const std::string& folder, bool entries = false, const std::vector<std::string>& subFolders = {});
    // Puts each copy in place and flushes the entries of folder and of its
    // subFolders; false when one failed.
    bool PutInPlace(const std::string& folder, const std::vector<std::string>& subFolders = {});

private:
    struct Copy {
        std::size_t k;
        std::string to;
        std::string temporary;
        bool replace;
    };

    void Fail(Copy& c, os::Error code);

    std::vector<Copy> copies_;
    FailedEntries& failed_;
    bool leftover_ = false;
};

// The command's private folder, removed with what is left in it (with
// subFolders, in its sub-folders too) unless it was put in place.
class PrivateFolder {
public:
    explicit PrivateFolder(std::string path, bool subFolders = false)
        : path_(std::move(path)), subFolders_(subFolders)
    {
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();
    void Placed() { path_.clear(); }

private:
    std::string path_;
    bool subFolders_;
};

// Runs work(i) for each i below count, on this thread and, with threads 2 or
// more, on one more where there is enough work and a second core. A copy
// spends much of its time on its own file (a new inode, its pages), which two
// copies do side by side. With threads 1 all run here in order. An exception
// thrown by work is thrown here once both are done.
void SideBySide(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

} // namespace dpr
