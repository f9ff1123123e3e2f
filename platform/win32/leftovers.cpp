// What programs leave behind: the private folders and temporaries of a
// program that has ended, taken away by a later command, and a private
// folder taken apart.
#include "platform/fault_injection.h"
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/temporary_name.h"
#include "platform/win32/files.h"
#include "platform/win32/save_parts.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <string>
#include <tuple>
#include <vector>

namespace os {

using detail::wide_path;

void detail::delete_file(const std::string& path)
{
    if (!detail::injected_fault(testing::Operation::kUnlink, path))
        detail::delete_own_file(wide_path(path));
}

namespace {

// Removes folder with the files and links directly in it and, depth levels
// down, its sub-folders the same way; a folder that holds a sub-folder
// beyond depth, or a link to one (a junction), is left alone.
void RemoveFolder(const std::string& folder, int depth)
{
    const std::string prefix = detail::entry_prefix(folder);
    std::vector<std::string> files;
    std::vector<std::string> folders;
    bool flat = true;
    // A folder that cannot be read is not taken apart: nothing is found, and
    // its removal below fails as it holds something.
    std::ignore = find_entries(prefix + "*", [&](const DirEntry& e) {
        if (e.name == "." || e.name == "..")
            return true;
        if (e.attributes & kDirectory) {
            const DWORD a = ::GetFileAttributesW(wide_path(prefix + e.name).c_str());
            if (depth <= 0 || a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
                flat = false;
                return false;
            }
            folders.push_back(prefix + e.name);
            return true;
        }
        files.push_back(prefix + e.name);
        return true;
    });
    if (!flat)
        return;
    for (const std::string& path : folders)
        RemoveFolder(path, depth - 1);
    for (const std::string& path : files)
        detail::delete_file(path);
    if (!detail::injected_fault(testing::Operation::kUnlink, folder))
        ::RemoveDirectoryW(wide_path(folder).c_str());
}

// The temporaries in prefix (entry_prefix of a folder) that match pattern,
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
        if (!owner)
            return true;
        if (detail::owner_gone(*owner))
            dead.push_back(prefix + e.name);
        return true;
    });
    return dead;
}

} // namespace

void remove_private_folder(const std::string& folder, bool subFolders)
{
    RemoveFolder(folder, subFolders ? kPrivateFolderDepth : 0);
}

void remove_dead_private_folders(const std::string& base)
{
    const std::string prefix = detail::entry_prefix(detail::dir_name(base));
    // A tree's sub-folders are its own: it is taken apart with them.
    for (const bool tree : {false, true}) {
        for (const std::string& path : DeadTemporaries(prefix, detail::temporary_stem(base, tree) + "*", true)) {
            // A link to a folder is not taken apart.
            const DWORD a = ::GetFileAttributesW(wide_path(path).c_str());
            if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveFolder(path, tree ? kPrivateFolderDepth : 0);
        }
    }
}

void remove_dead_temporaries(const std::string& folder)
{
    for (const std::string& path : DeadTemporaries(detail::entry_prefix(folder), "~*.dprtmp-*", false))
        detail::delete_file(path);
}

void remove_dead_temporaries_of(const std::string& target)
{
    const std::string prefix = detail::entry_prefix(detail::dir_name(target));
    for (const std::string& path : DeadTemporaries(prefix, detail::temporary_stem(target) + "*", false))
        detail::delete_file(path);
}

} // namespace os
