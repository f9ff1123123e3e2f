// The copies of one command as a batch, and the two threads that copy into a
// new folder.
#include "engine/copy_batch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/os.h"

namespace dpr {

FailedEntries::FailedEntries(FileList& files, CommandOutcome& outcome)
    : files_(files), outcome_(outcome), failed_(files.size(), false)
{
}

FailedEntries::~FailedEntries()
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
    // The first ones in the list's order.
    std::sort(reasons_.begin(), reasons_.end(), [](const Reason& a, const Reason& b) { return a.k < b.k; });
    for (Reason& r : reasons_) {
        if (outcome_.failures.size() == outcome_.failuresKept)
            break;
        outcome_.failures.push_back(std::move(r.failure));
    }
    outcome_.failedCount += reasons_.size();
}

void FailedEntries::Fail(std::size_t k, const std::string& path, os::Error code)
{
    if (failed_[k])
        return;
    failed_[k] = true;
    reasons_.push_back(Reason{k, CopyFailure{path, code}});
}

NewCopies::~NewCopies()
{
    for (Copy& c : copies_)
        if (!c.temporary.empty())
            Fail(c, os::Error(os::error::kGeneralFailure));
}

bool NewCopies::AddPrivateCopy(std::size_t k, const std::string& from, os::Error code, const std::string& file,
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

bool NewCopies::CopyToTemporary(std::size_t k, const std::string& from, const std::string& to, bool replace,
                                const Steps& steps)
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

void NewCopies::Placed()
{
    for (Copy& c : copies_)
        c.temporary.clear();
}

os::Error NewCopies::Flush(const std::string& folder, bool entries, const std::vector<std::string>& subFolders)
{
    std::vector<std::string> temporaries;
    for (const Copy& c : copies_)
        temporaries.push_back(c.temporary);
    os::Error code = os::flush_copies(folder, temporaries, entries);
    for (std::size_t i = 0; !code && i < subFolders.size(); ++i)
        code = os::flush_folder(subFolders[i]);
    if (code)
        for (Copy& c : copies_)
            Fail(c, code);
    return code;
}

bool NewCopies::PutInPlace(const std::string& folder, const std::vector<std::string>& subFolders)
{
    bool all = true;
    for (Copy& c : copies_) {
        os::Error code = c.replace ? os::place_replacing(c.temporary, c.to) : os::place_new(c.temporary, c.to);
        // Another program put a copy there meanwhile: this one replaces it.
        if (!c.replace && os::already_exists(code))
            code = os::place_replacing(c.temporary, c.to);
        if (!code) {
            c.temporary.clear();
        } else {
            Fail(c, code);
            all = false;
        }
    }
    // The renames lose nothing when their flush fails: each copy is whole in place.
    std::ignore = os::flush_folder(folder);
    for (const std::string& sub : subFolders)
        std::ignore = os::flush_folder(sub);
    return all;
}

void NewCopies::Fail(Copy& c, os::Error code)
{
    if (os::remove_file(c.temporary))
        leftover_ = true;
    c.temporary.clear();
    failed_.Fail(c.k, c.to, code);
}

PrivateFolder::~PrivateFolder()
{
    if (!path_.empty())
        os::remove_private_folder(path_, subFolders_);
}

void SideBySide(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work)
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
    if (threads > 1 && count >= kWorthAThread && std::thread::hardware_concurrency() > 1) {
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

} // namespace dpr
