#include "engine/file_system.h"

#include "engine/errors.h"
#include "engine/path_text.h"
#include "platform/os.h"

#include <tuple>

namespace dpr {

std::string UniversalPath(std::string_view p)
{
    std::string full = os::full_path(std::string(p));
    if (full.size() >= 3 && full[1] == ':' &&
        ((full[0] >= 'A' && full[0] <= 'Z') || (full[0] >= 'a' && full[0] <= 'z'))) {
        if (auto universal = os::universal_name(full))
            return *universal;
    }
    return full;
}

bool IsFile(std::string_view p)
{
    bool file = false;
    // A search that fails finds no entry: no file.
    std::ignore = os::find_entries(std::string(p), [&](const os::DirEntry& e) {
        file = (e.attributes & os::kDirectory) == 0;
        return false; // the first entry decides
    });
    return file;
}

bool IsRegularFile(std::string_view p)
{
    const std::string pattern(p);
    const bool wildcard = pattern.find_first_of("*?") != std::string::npos;
    bool file = false;
    std::ignore = os::find_entries(pattern, [&](const os::DirEntry& e) {
        // A name with wildcards is asked of the entry it found, in its folder.
        std::string path = pattern;
        if (wildcard) {
            const std::string folder = FolderOf(pattern);
            path = folder.empty() ? e.name : WithDelimiter(folder) + e.name;
        }
        file = (e.attributes & os::kDirectory) == 0 && os::is_regular_entry(path, e);
        return false; // the first entry decides
    });
    return file;
}

bool IsFolder(std::string_view p)
{
    const auto attributes = os::attributes(std::string(p));
    return attributes && (*attributes & os::kDirectory) != 0;
}

void SetWorkDir(std::string_view p)
{
    if (const os::Error code = os::set_cwd(std::string(p)))
        throw EInOutError(code);
}

std::string WorkDir()
{
    return os::get_cwd();
}

} // namespace dpr
