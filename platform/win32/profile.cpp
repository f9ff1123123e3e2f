// Profile (INI) files through the system's own profile functions.
//
// GetPrivateProfileStringA reads the file as it is. WritePrivateProfileStringA
// rewrites the file in place, so a failure half way could leave it cut short;
// the write is therefore made on a copy beside the file, which then replaces
// the file in one rename (os::SaveFile). A failure leaves the old file as it was,
// and so does a write that leaves the copy as the file is (the value is there
// already as the system writes it).
#include "platform/os.h"
#include "platform/profile_text.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace os {

namespace {

constexpr DWORD kValueBuffer = 2048;

// The file the profile functions use for name: a name without any folder part
// lives in the Windows folder, as the system has it.
std::string ProfilePath(const std::string& name)
{
    if (name.find_first_of("\\/:") != std::string::npos)
        return full_path(name);
    std::vector<char> buffer(MAX_PATH);
    const UINT n = ::GetWindowsDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return name;
    std::string folder(buffer.data(), n);
    if (folder.back() != '\\')
        folder += '\\';
    return folder + name;
}

// true when the two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b)
{
    const detail::Handle fa(detail::open_to_read(a, false));
    const detail::Handle fb(detail::open_to_read(b, false));
    LARGE_INTEGER sa{};
    LARGE_INTEGER sb{};
    return fa.ok() && fb.ok() && ::GetFileSizeEx(fa.get(), &sa) && ::GetFileSizeEx(fb.get(), &sb) &&
           sa.QuadPart == sb.QuadPart && detail::same_bytes(fa.get(), fb.get());
}

} // namespace

std::string read_profile_string(const std::string& section, const std::string& key,
                                const std::string& defaultValue, const std::string& file)
{
    std::vector<char> buffer(kValueBuffer);
    const DWORD n = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                               kValueBuffer, file.c_str());
    return std::string(buffer.data(), n);
}

Error write_profile_string(const std::string& section, const std::string& key, const std::string& value,
                           const std::string& file)
{
    // The system's function writes a line break as it is, which would split the
    // line and plant other keys, and it stops at a NUL: such a write is refused.
    if (!ini::writable(section, key, value))
        return error::kInvalidParameter;
    const std::string path = ProfilePath(file);
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // The system refuses to write a read-only profile.
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return error::kAccessDenied;

    // The system's function edits the temporary: a copy of the file, or an
    // empty file where there is none yet.
    SaveFile save(path);
    if (const Error code = exists ? save.copy_from(path) : save.write(""))
        return code;
    if (!::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), save.temporary().c_str()))
        return detail::last_error(error::kWriteFault);
    // The value was there as written: the file keeps its identity and time.
    if (exists && SameBytes(path, save.temporary()))
        return {};
    return save.commit();
}

} // namespace os
