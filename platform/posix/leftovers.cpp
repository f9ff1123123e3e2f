// What programs leave behind: the private folders and temporaries of a
// program that has ended, taken away by a later command, and a private
// folder taken apart.
#include "platform/fault_injection.h"
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/posix/files.h"
#include "platform/posix/save_parts.h"
#include "platform/temporary_name.h"

#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

using detail::Fd;

void detail::delete_file(const std::string& path)
{
    if (!detail::injected_fault(testing::Operation::kUnlink, path))
        ::unlink(path.c_str());
}

namespace {

// Removes folder (its path, and its entry name in the folder parent) with
// the files and links directly in it and, depth levels down, its sub-folders
// the same way. Never follows a link; a folder that holds anything else (a
// sub-folder beyond depth, a pipe) is left alone.
void RemoveFolder(int parent, const std::string& name, const std::string& path, int depth)
{
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return;
    const int listFd = ::dup(fd.get());
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> files;
    std::vector<std::string> folders;
    bool flat = true;
    while (const dirent* d = ::readdir(dir)) {
        const std::string entry = d->d_name;
        if (entry == "." || entry == "..")
            continue;
        struct stat st;
        if (::fstatat(fd.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            flat = false;
            break;
        }
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
            files.push_back(entry);
        } else if (S_ISDIR(st.st_mode) && depth > 0) {
            folders.push_back(entry);
        } else {
            flat = false;
            break;
        }
    }
    ::closedir(dir);
    if (!flat)
        return;
    for (const std::string& entry : folders)
        RemoveFolder(fd.get(), entry, detail::entry_path(path, entry), depth - 1);
    for (const std::string& entry : files)
        if (!detail::injected_fault(testing::Operation::kUnlink, detail::entry_path(path, entry)))
            ::unlinkat(fd.get(), entry.c_str(), 0);
    if (!detail::injected_fault(testing::Operation::kUnlink, path))
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

} // namespace

void remove_private_folder(const std::string& folder, bool subFolders)
{
    RemoveFolder(AT_FDCWD, folder, folder, subFolders ? kPrivateFolderDepth : 0);
}

void remove_dead_private_folders(const std::string& base)
{
    if (!detail::programs_visible())
        return;
    const std::string parent = detail::dir_name(base);
    const std::string prefix = detail::temporary_stem(base);
    const std::string treePrefix = detail::temporary_stem(base, true);
    Fd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return;
    const int listFd = ::dup(fd.get());
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (dir == nullptr) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    // Each with how deep it is taken apart: a tree's sub-folders are its own.
    std::vector<std::pair<std::string, int>> dead;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        const bool flat = name.compare(0, prefix.size(), prefix) == 0;
        if (!flat && name.compare(0, treePrefix.size(), treePrefix) != 0)
            continue;
        const auto owner = detail::temporary_owner(name);
        if (owner && detail::owner_gone(*owner))
            dead.emplace_back(name, flat ? 0 : kPrivateFolderDepth);
    }
    ::closedir(dir);
    for (const auto& [name, depth] : dead)
        RemoveFolder(fd.get(), name, detail::entry_path(parent, name), depth);
}

namespace {

// Removes the temporaries in folder whose bare names start with stem and
// whose program is gone: regular files only, never through a link.
void RemoveDeadFiles(const std::string& folder, const std::string& stem)
{
    // Without /proc no program can be seen running, so nothing is taken for dead.
    if (!detail::programs_visible())
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const std::string prefix = detail::entry_prefix(folder);
    std::vector<std::string> dead;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name.compare(0, stem.size(), stem) != 0)
            continue;
        const auto owner = detail::temporary_owner(name);
        if (owner && detail::owner_gone(*owner))
            dead.push_back(prefix + name);
    }
    ::closedir(dir);
    for (const std::string& path : dead) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            detail::delete_file(path);
    }
}

} // namespace

void remove_dead_temporaries(const std::string& folder)
{
    RemoveDeadFiles(folder, "");
}

void remove_dead_temporaries_of(const std::string& target)
{
    RemoveDeadFiles(detail::dir_name(target), detail::temporary_stem(target));
}

} // namespace os
