// The steps of a safe write: temporaries beside their targets, named for the
// program that writes them, filled by a copy or with a content, made durable,
// and put in place by a rename; a new backup folder made privately and put in
// place whole. The data is copied by copy_data.cpp, the temporaries are named
// for the process by process.cpp, and leftovers.cpp takes away dead programs'.
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/temporary_name.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/save_parts.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace os {

using detail::Handle;
using detail::wide_path;

Error copy_to_temporary(const std::string& from, const std::string& target, std::string& temporary)
{
    std::string path;
    bool tried = false; // the system's copy ran: a failed one may leave a part of the file
    const Error code = detail::make_fresh_temporary(
        target, path, {testing::Operation::kOpen, testing::Operation::kCopy}, [&](const std::string& p) {
            tried = true;
            return detail::copy_data(from, p);
        });
    if (!code)
        temporary = path;
    else if (tried && !already_exists(code) && ::GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        detail::delete_file(path);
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
        detail::delete_file(path);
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
    // Windows refuses to replace a read-only file, and an earlier copy of a
    // read-only source is one: its attributes are cleared for the rename (the
    // new copy carries its source's) and put back when the rename fails. Wine
    // would rename over a read-only file, so Windows' rule is kept here for a
    // file that stays read-only.
    const std::wstring to = wide_path(target);
    DWORD before = INVALID_FILE_ATTRIBUTES;
    if (!detail::clear_locking_attributes(to, before))
        return detail::last_error();
    const DWORD a = ::GetFileAttributesW(to.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return error::kAccessDenied;
    if (::MoveFileExW(wide_path(temporary).c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    const Error code = detail::last_error();
    detail::put_back_attributes(to, before);
    return code;
}

Error flush_folder(const std::string& folder)
{
    // Each rename and each new entry was written through already.
    return detail::injected_fault(testing::Operation::kFlushFolder, folder);
}

namespace {

} // namespace

Error make_private_folder(const std::string& base, std::string& folder, bool subFolders)
{
    return detail::make_fresh_temporary(base, folder, {testing::Operation::kMkdir}, [](const std::string& path) {
        return ::CreateDirectoryW(wide_path(path).c_str(), nullptr) ? Error() : detail::last_error();
        }, subFolders);
}

Error copy_new(const std::string& from, const std::string& to)
{
    if (const Error code = detail::injected_fault(testing::Operation::kOpen, to))
        return code;
    if (const Error code = detail::injected_fault(testing::Operation::kCopy, to))
        return code;
    const Error code = detail::copy_data(from, to);
    if (!code)
        return {};
    if (!already_exists(code) &&
        ::GetFileAttributesW(wide_path(to).c_str()) != INVALID_FILE_ATTRIBUTES)
        detail::delete_file(to);
    return code;
}

Error place_folder(const std::string& folder, const std::string& base)
{
    // The folder and its parent are stamped after every file in it.
    detail::wait_for_clock_tick();
    // A move without MOVEFILE_REPLACE_EXISTING fails when anything is at base,
    // a folder too, and moves a folder as it moves a file.
    return place_new(folder, base);
}

} // namespace os
