// The removal of a folder with all it holds: an old snapshot.
#include "platform/fault_injection.h"
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"

#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

using detail::Fd;

namespace {

// Removes the entry name of the folder parent (its path, for the fault hook
// and the failure) with all it holds; a link is removed itself. With top, a
// folder goes a tick of the clock after its last entry.
Error RemoveEntry(int parent, const std::string& name, const std::string& path, bool top = false)
{
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Error() : detail::error_for_path(errno, path);
    if (S_ISDIR(st.st_mode)) {
        Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0)
            return detail::error_for_path(errno, path);
        const int listFd = ::dup(fd.get());
        DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (dir == nullptr) {
            const int e = errno;
            if (listFd >= 0)
                ::close(listFd);
            return detail::error_from_errno(e);
        }
        std::vector<std::string> entries;
        while (const dirent* d = ::readdir(dir)) {
            const std::string entry = d->d_name;
            if (entry != "." && entry != "..")
                entries.push_back(entry);
        }
        ::closedir(dir);
        for (const std::string& entry : entries)
            if (const Error code = RemoveEntry(fd.get(), entry, detail::entry_path(path, entry)))
                return code;
        if (top)
            detail::wait_for_clock_tick();
    }
    if (const Error code = detail::injected_fault(testing::Operation::kUnlink, path))
        return code;
    if (::unlinkat(parent, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return detail::error_for_path(errno, path);
    return {};
}

} // namespace

Error remove_tree(const std::string& folder)
{
    return RemoveEntry(AT_FDCWD, folder, folder, true);
}

} // namespace os
