// Files, folders, the working directory and paths on the ANSI Windows API.
// Every failure is GetLastError() as the system reports it.
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/temporary_name.h"

#include <windows.h>
#include <winnetwk.h>

#include <io.h>
#include <share.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace os {

namespace {

Error LastError()
{
    const DWORD code = ::GetLastError();
    // A failing call that set no code still has to read as a failure.
    return Error(code ? code : static_cast<DWORD>(error::kInvalidParameter), Origin::kWindows);
}

Error Result(BOOL ok)
{
    return ok ? Error() : LastError();
}

// The failure the fault hook gives for operation on path (none: go on).
Error Injected(const char* operation, const std::string& path)
{
    return detail::injected_fault(operation, path.c_str());
}

// Deletes path, unless the fault hook fails the removal.
void Delete(const std::string& path)
{
    if (!Injected("unlink", path))
        ::DeleteFileA(path.c_str());
}

std::uint64_t FromFileTime(const FILETIME& t)
{
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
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
    return FromFileTime(created);
}

std::atomic<unsigned long long> g_temporaries{0};

// Closes a handle when the scope ends.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    // Gives the handle up, to be closed by the caller.
    HANDLE release()
    {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE h_;
};

// Opens path for reading; the entry itself, when it is a link.
HANDLE OpenToRead(const std::string& path, bool entryItself)
{
    return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN | (entryItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

// Reads up to size bytes, as many as there are.
bool ReadUpTo(HANDLE file, char* buffer, DWORD size, DWORD& got)
{
    got = 0;
    while (got < size) {
        DWORD n = 0;
        if (!::ReadFile(file, buffer + got, size - got, &n, nullptr))
            return false;
        if (n == 0)
            break;
        got += n;
    }
    return true;
}


} // namespace

const std::string& detail::own_stamp()
{
    static const std::string stamp = [] {
        FILETIME created, exited, kernel, user;
        ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
        return std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(FromFileTime(created));
    }();
    return stamp;
}

Error find_entries(const std::string& pattern, const std::function<bool(const DirEntry&)>& each)
{
    WIN32_FIND_DATAA data;
    const HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return LastError();
    do {
        if (!each(DirEntry{data.cFileName, data.dwFileAttributes}))
            break;
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
    return {};
}

std::optional<std::uint32_t> attributes(const std::string& path)
{
    const DWORD a = ::GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return a;
}

std::FILE* open_for_reading(const std::string& path)
{
    // Others may read the file while it is read, but not write it.
    std::FILE* f = ::_fsopen(path.c_str(), "rb", _SH_DENYWR);
    if (f == nullptr)
        return nullptr;
    // Only a file on disk: a pipe or a device would block or never end.
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(f)));
    if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_DISK) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

bool may_write_in(const std::string& folder)
{
    const auto a = attributes(folder);
    return a && (*a & kDirectory);
}

Error copy_to_temporary(const std::string& from, const std::string& target, std::string& temporary)
{
    for (int attempt = 0;; ++attempt) {
        const std::string path = detail::temporary_for(target, g_temporaries++);
        if (const Error code = Injected("open", path))
            return code;
        if (const Error code = Injected("copy", path))
            return code;
        if (::CopyFileA(from.c_str(), path.c_str(), TRUE)) {
            temporary = path;
            return {};
        }
        const Error code = LastError();
        // Only a leftover of this process's own name can be there: the next counter.
        if ((code == error::kFileExists || code == error::kAlreadyExists) && attempt < 1000)
            continue;
        if (code != error::kFileExists && code != error::kAlreadyExists &&
            ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            Delete(path);
        return code;
    }
}

Error write_temporary(const std::string& target, std::string_view content, std::string& temporary)
{
    for (int attempt = 0;; ++attempt) {
        const std::string path = detail::temporary_for(target, g_temporaries++);
        if (const Error code = Injected("open", path))
            return code;
        Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.ok()) {
            const Error code = LastError();
            // Only a leftover of this process's own name can be there: the next counter.
            if ((code == error::kFileExists || code == error::kAlreadyExists) && attempt < 1000)
                continue;
            return code;
        }
        Error code;
        for (std::string_view left = content; !code && !left.empty();) {
            DWORD put = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(left.size(), 1u << 30));
            if (!::WriteFile(file.get(), left.data(), want, &put, nullptr))
                code = LastError();
            else if (put == 0)
                code = error::kDiskFull;
            left.remove_prefix(put);
        }
        if (!::CloseHandle(file.release()) && !code)
            code = LastError();
        if (code) {
            Delete(path);
            return code;
        }
        temporary = path;
        return {};
    }
}

Error flush_copies(const std::string& folder, const std::vector<std::string>& temporaries)
{
    if (temporaries.empty())
        return {};
    if (const Error code = Injected("sync", folder))
        return code;
    // Windows has no flush of a whole volume for a user, so each copy is
    // flushed; a read-only copy is made writable for it and back again.
    for (const std::string& path : temporaries) {
        const DWORD a = ::GetFileAttributesA(path.c_str());
        if (a == INVALID_FILE_ATTRIBUTES)
            return LastError();
        if ((a & FILE_ATTRIBUTE_READONLY) && !::SetFileAttributesA(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY))
            return LastError();
        Error code;
        {
            Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            if (!file.ok() || !::FlushFileBuffers(file.get()))
                code = LastError();
        }
        if ((a & FILE_ATTRIBUTE_READONLY) && !::SetFileAttributesA(path.c_str(), a) && !code)
            code = LastError();
        if (code)
            return code;
    }
    return {};
}

Error place_new(const std::string& temporary, const std::string& target)
{
    if (const Error code = Injected("rename", target))
        return code;
    if (::MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return {};
    const Error code = LastError();
    return code == error::kFileExists ? Error(error::kAlreadyExists) : code;
}

Error place_replacing(const std::string& temporary, const std::string& target)
{
    if (const Error code = Injected("rename", target))
        return code;
    // Windows refuses to replace a read-only file. Wine would rename over it,
    // so the rule is kept here too.
    const DWORD a = ::GetFileAttributesA(target.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return error::kAccessDenied;
    return Result(
        ::MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

Error flush_folder(const std::string&)
{
    // Each rename was written through already.
    return {};
}

void remove_dead_temporaries(const std::string& folder)
{
    const std::string prefix =
        folder.empty() || folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
    std::vector<std::string> dead;
    find_entries(prefix + "~*.dprtmp-*", [&](const DirEntry& e) {
        if (e.attributes & kDirectory)
            return true;
        const auto owner = detail::temporary_owner(e.name);
        if (!owner || owner->pid > 0xFFFFFFFFull)
            return true;
        bool unknown = false;
        const auto running = ProcessStart(static_cast<DWORD>(owner->pid), unknown);
        if (!unknown && (!running || *running != owner->start))
            dead.push_back(prefix + e.name);
        return true;
    });
    for (const std::string& path : dead)
        Delete(path);
}

EntryKind entry_kind(const std::string& path)
{
    const DWORD a = ::GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? EntryKind::kMissing : EntryKind::kOther;
    }
    if (a & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::kLink;
    if (a & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::kOther;
    Handle file(::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.ok() || !::GetFileInformationByHandle(file.get(), &info))
        return EntryKind::kOther;
    return info.nNumberOfLinks > 1 ? EntryKind::kLink : EntryKind::kFile;
}

bool same_content(const std::string& from, const std::string& copy)
{
    Handle a(OpenToRead(from, false));
    Handle b(OpenToRead(copy, true));
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!a.ok() || !b.ok() || !::GetFileInformationByHandle(a.get(), &ia) ||
        !::GetFileInformationByHandle(b.get(), &ib))
        return false;
    if (ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
        ia.nFileIndexLow == ib.nFileIndexLow)
        return true; // the very file
    const DWORD kinds = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((ia.dwFileAttributes & kinds) || (ib.dwFileAttributes & kinds) || ib.nNumberOfLinks != 1 ||
        ia.nFileSizeHigh != ib.nFileSizeHigh || ia.nFileSizeLow != ib.nFileSizeLow ||
        FromFileTime(ia.ftLastWriteTime) != FromFileTime(ib.ftLastWriteTime) ||
        (ia.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != (ib.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        return false;
    std::vector<char> x(std::size_t{1} << 16), y(x.size());
    for (;;) {
        DWORD gx = 0, gy = 0;
        if (!ReadUpTo(a.get(), x.data(), static_cast<DWORD>(x.size()), gx) ||
            !ReadUpTo(b.get(), y.data(), static_cast<DWORD>(y.size()), gy) || gx != gy ||
            std::memcmp(x.data(), y.data(), gx) != 0)
            return false;
        if (gx == 0)
            return true;
    }
}

Error remove_file(const std::string& path)
{
    if (const Error code = Injected("unlink", path))
        return code;
    return Result(::DeleteFileA(path.c_str()));
}

Error make_dir(const std::string& path)
{
    if (const Error code = Injected("mkdir", path))
        return code;
    return Result(::CreateDirectoryA(path.c_str(), nullptr));
}

Error set_cwd(const std::string& path)
{
    return Result(::SetCurrentDirectoryA(path.c_str()));
}

std::string get_cwd()
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0)
            return std::string();
        if (n < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(n); // n counts the terminating zero here
    }
}

std::string full_path(const std::string& path)
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0)
            return path;
        if (n < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(n);
    }
}

std::optional<std::string> universal_name(const std::string& fullPath)
{
    // UNIVERSAL_NAME_INFOA is a pointer into the same buffer, followed by the text.
    std::vector<char> buffer(sizeof(UNIVERSAL_NAME_INFOA) + MAX_PATH);
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD r = ::WNetGetUniversalNameA(fullPath.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
        if (r == ERROR_MORE_DATA && size > buffer.size()) {
            buffer.resize(size);
            continue;
        }
        if (r != NO_ERROR)
            return std::nullopt;
        const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOA*>(buffer.data());
        if (info->lpUniversalName == nullptr)
            return std::nullopt;
        return std::string(info->lpUniversalName);
    }
}

std::string executable_path()
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::string();
        // A full buffer means the name was cut.
        if (n < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<FileId> file_id(const std::string& path)
{
    // Backup semantics so that a folder opens too; no access is asked for.
    const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (!ok)
        return std::nullopt;
    FileId id;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

} // namespace os
