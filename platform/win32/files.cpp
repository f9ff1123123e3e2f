// Files, folders, the working directory and paths on the ANSI Windows API.
// Every failure is GetLastError() as the system reports it.
#include "platform/os.h"

#include <windows.h>
#include <winnetwk.h>

#include <vector>

namespace os {

namespace {

int LastError()
{
    const DWORD code = ::GetLastError();
    // A failing call that set no code still has to read as a failure.
    return code != 0 ? static_cast<int>(code) : error::kInvalidParameter;
}

int Result(BOOL ok)
{
    return ok ? 0 : LastError();
}

} // namespace

int find_entries(const std::string& pattern, const std::function<bool(const DirEntry&)>& each)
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
    return 0;
}

std::optional<std::uint32_t> attributes(const std::string& path)
{
    const DWORD a = ::GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return a;
}

int copy_new(const std::string& from, const std::string& to)
{
    return Result(::CopyFileA(from.c_str(), to.c_str(), TRUE));
}

int replace_file(const std::string& from, const std::string& to)
{
    // Windows refuses to replace a read-only file. Wine would rename over it,
    // so the rule is kept here too, before the source is touched.
    const DWORD target = ::GetFileAttributesA(to.c_str());
    if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_READONLY) &&
        ::GetFileAttributesA(from.c_str()) != INVALID_FILE_ATTRIBUTES)
        return ERROR_ACCESS_DENIED;
    return Result(::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
}

int remove_file(const std::string& path)
{
    return Result(::DeleteFileA(path.c_str()));
}

int make_dir(const std::string& path)
{
    return Result(::CreateDirectoryA(path.c_str(), nullptr));
}

int set_cwd(const std::string& path)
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
