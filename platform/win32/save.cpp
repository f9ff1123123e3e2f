// The steps of a safe write: temporaries beside their targets, named for the
// program that writes them, filled by a copy or with a content, made durable,
// and put in place by a rename.
#include "platform/copy_stop.h"
#include "platform/fault_injection.h"
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/temporary_name.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace os {

using detail::Handle;
using detail::wide_path;

namespace {

// Deletes path, unless the fault hook fails the removal.
void Delete(const std::string& path)
{
    if (!detail::injected_fault(testing::Operation::kUnlink, path))
        ::DeleteFileW(wide_path(path).c_str());
}

// The creation time of a process as a decimal FILETIME, or nothing when the
// process has ended or never was. A process that cannot be asked counts as running.
std::optional<std::uint64_t> ProcessStart(DWORD pid, bool& unknown)
{
    unknown = false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        unknown = ::GetLastError() != ERROR_INVALID_PARAMETER;
        return std::nullopt;
    }
    FILETIME created, exited, kernel, user;
    DWORD exitCode = 0;
    const bool running = ::GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    const bool timed = ::GetProcessTimes(process, &created, &exited, &kernel, &user) != FALSE;
    ::CloseHandle(process);
    if (!timed) {
        unknown = running;
        return std::nullopt;
    }
    if (!running)
        return std::nullopt;
    return detail::from_file_time(created);
}

// The start time in a stamp: whole seconds of the creation time, which keep
// the names of the temporaries short (11 digits instead of 18) and still tell
// a program from an earlier one of the same id.
std::uint64_t StampSeconds(const FILETIME& created)
{
    return detail::from_file_time(created) / 10000000u;
}

// Whether a stamp's start is that of the process started at start (100 ns
// steps): in seconds, or in the 100 ns steps of the earlier version's names.
bool SameStart(std::uint64_t stamped, std::uint64_t start)
{
    return stamped == start / 10000000u || stamped == start;
}

// Asked by the system's copy after each piece it wrote: a stop request ends
// the copy there, the system removes the new file and the copy fails with
// ERROR_REQUEST_ABORTED.
DWORD CALLBACK StopBetweenPieces(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                                 HANDLE, HANDLE, LPVOID)
{
    return detail::copy_stopped() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

// CopyFileExW failing if to exists, that a stop request ends between pieces.
BOOL CopyStoppable(const std::string& from, const std::string& to)
{
    if (detail::copy_stopped()) {
        ::SetLastError(ERROR_REQUEST_ABORTED);
        return FALSE;
    }
    return ::CopyFileExW(wide_path(from).c_str(), wide_path(to).c_str(), StopBetweenPieces, nullptr, nullptr,
                         COPY_FILE_FAIL_IF_EXISTS);
}

} // namespace

const std::string& detail::own_stamp()
{
    static const std::string stamp = [] {
        FILETIME created, exited, kernel, user;
        ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
        return std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(StampSeconds(created));
    }();
    return stamp;
}

Error copy_to_temporary(const std::string& from, const std::string& target, std::string& temporary)
{
    std::string path;
    bool tried = false; // the system's copy ran: a failed one may leave a part of the file
    const Error code = detail::make_fresh_temporary(
        target, path, {testing::Operation::kOpen, testing::Operation::kCopy}, [&](const std::string& p) {
            tried = true;
            return CopyStoppable(from, p) ? Error() : detail::last_error();
        });
    if (!code)
        temporary = path;
    else if (tried && !already_exists(code) && ::GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        Delete(path);
    return code;
}

Error write_temporary(const std::string& target, std::string_view content, std::string& temporary)
{
    HANDLE made = INVALID_HANDLE_VALUE;
    std::string path;
    if (const Error code = detail::make_fresh_temporary(target, path, {testing::Operation::kOpen}, [&](const std::string& p) {
            made = ::CreateFileW(wide_path(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
            return made != INVALID_HANDLE_VALUE ? Error() : detail::last_error();
        }))
        return code;
    Handle file(made);
    Error code;
    for (std::string_view left = content; !code && !left.empty();) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(left.size(), 1u << 30));
        if (!::WriteFile(file.get(), left.data(), want, &put, nullptr))
            code = detail::last_error();
        else if (put == 0)
            code = error::kDiskFull;
        left.remove_prefix(put);
    }
    if (!::CloseHandle(file.release()) && !code)
        code = detail::last_error();
    if (code) {
        Delete(path);
        return code;
    }
    temporary = path;
    return {};
}

Error flush_copies(const std::string& folder, const std::vector<std::string>& temporaries, bool entries)
{
    if (temporaries.empty())
        return {};
    if (const Error code = detail::injected_fault(testing::Operation::kSync, folder))
        return code;
    // Windows has no flush of a whole volume for a user, so each copy is
    // flushed; a read-only copy is made writable for it and back again.
    for (const std::string& path : temporaries) {
        const std::wstring w = wide_path(path);
        const DWORD a = ::GetFileAttributesW(w.c_str());
        if (a == INVALID_FILE_ATTRIBUTES)
            return detail::last_error();
        if ((a & FILE_ATTRIBUTE_READONLY) && !::SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY))
            return detail::last_error();
        Error code;
        {
            Handle file(::CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            if (!file.ok() || !::FlushFileBuffers(file.get()))
                code = detail::last_error();
        }
        if ((a & FILE_ATTRIBUTE_READONLY) && !::SetFileAttributesW(w.c_str(), a) && !code)
            code = detail::last_error();
        if (code)
            return code;
    }
    return entries ? flush_folder(folder) : Error();
}

Error place_new(const std::string& temporary, const std::string& target)
{
    if (const Error code = detail::injected_fault(testing::Operation::kRename, target))
        return code;
    if (::MoveFileExW(wide_path(temporary).c_str(), wide_path(target).c_str(), MOVEFILE_WRITE_THROUGH))
        return {};
    const Error code = detail::last_error();
    return code == error::kFileExists ? Error(error::kAlreadyExists) : code;
}

Error place_replacing(const std::string& temporary, const std::string& target)
{
    if (const Error code = detail::injected_fault(testing::Operation::kRename, target))
        return code;
    // Windows refuses to replace a read-only file. Wine would rename over it,
    // so the rule is kept here too.
    const DWORD a = ::GetFileAttributesW(wide_path(target).c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return error::kAccessDenied;
    return detail::result(
        ::MoveFileExW(wide_path(temporary).c_str(), wide_path(target).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

Error flush_folder(const std::string& folder)
{
    // Each rename and each new entry was written through already.
    return detail::injected_fault(testing::Operation::kFlushFolder, folder);
}

namespace {

// Removes folder with the files and links directly in it; a folder that
// holds a sub-folder (or a link to one) is left alone.
void RemoveFlatFolder(const std::string& folder)
{
    const std::string prefix = detail::with_delimiter(folder);
    std::vector<std::string> files;
    bool flat = true;
    // A folder that cannot be read is not taken apart: nothing is found, and
    // its removal below fails as it holds something.
    std::ignore = find_entries(prefix + "*", [&](const DirEntry& e) {
        if (e.name == "." || e.name == "..")
            return true;
        if (e.attributes & kDirectory) {
            flat = false;
            return false;
        }
        files.push_back(prefix + e.name);
        return true;
    });
    if (!flat)
        return;
    for (const std::string& path : files)
        Delete(path);
    if (!detail::injected_fault(testing::Operation::kUnlink, folder))
        ::RemoveDirectoryW(wide_path(folder).c_str());
}

// The temporaries in prefix (a folder with its delimiter) that match pattern,
// folders or files as folders says, whose program is gone: no such process, or
// one with another start time. A process that cannot be asked counts as running.
std::vector<std::string> DeadTemporaries(const std::string& prefix, const std::string& pattern, bool folders)
{
    std::vector<std::string> dead;
    // A folder that cannot be searched has no leftovers to take.
    std::ignore = find_entries(prefix + pattern, [&](const DirEntry& e) {
        if (((e.attributes & kDirectory) != 0) != folders)
            return true;
        const auto owner = detail::temporary_owner(e.name);
        if (!owner || owner->pid > 0xFFFFFFFFull)
            return true;
        bool unknown = false;
        const auto running = ProcessStart(static_cast<DWORD>(owner->pid), unknown);
        if (!unknown && (!running || !SameStart(owner->start, *running)))
            dead.push_back(prefix + e.name);
        return true;
    });
    return dead;
}

} // namespace

Error make_private_folder(const std::string& base, std::string& folder)
{
    return detail::make_fresh_temporary(base, folder, {testing::Operation::kMkdir}, [](const std::string& path) {
        return ::CreateDirectoryW(wide_path(path).c_str(), nullptr) ? Error() : detail::last_error();
    });
}

Error copy_new(const std::string& from, const std::string& to)
{
    if (const Error code = detail::injected_fault(testing::Operation::kOpen, to))
        return code;
    if (const Error code = detail::injected_fault(testing::Operation::kCopy, to))
        return code;
    if (CopyStoppable(from, to))
        return {};
    const Error code = detail::last_error();
    if (!already_exists(code) &&
        ::GetFileAttributesW(wide_path(to).c_str()) != INVALID_FILE_ATTRIBUTES)
        Delete(to);
    return code;
}

Error place_folder(const std::string& folder, const std::string& base)
{
    // A move without MOVEFILE_REPLACE_EXISTING fails when anything is at base,
    // a folder too, and moves a folder as it moves a file.
    return place_new(folder, base);
}

void remove_private_folder(const std::string& folder)
{
    RemoveFlatFolder(folder);
}

void remove_dead_private_folders(const std::string& base)
{
    const std::string prefix = detail::with_delimiter(detail::parent_of(base));
    for (const std::string& path : DeadTemporaries(prefix, detail::temporary_stem(base) + "*", true)) {
        // A link to a folder is not taken apart.
        const DWORD a = ::GetFileAttributesW(wide_path(path).c_str());
        if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
            RemoveFlatFolder(path);
    }
}

void remove_dead_temporaries(const std::string& folder)
{
    for (const std::string& path : DeadTemporaries(detail::with_delimiter(folder), "~*.dprtmp-*", false))
        Delete(path);
}

} // namespace os
