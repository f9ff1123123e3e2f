// The least a copy of a file list can do, the limit baseline of BackUp:
//   dprbackup_copy_loop DEST FILE...
// For each file: open it, make DEST/<name> with its mode, copy_file_range the
// whole file, set its times with futimens, close both. Then one syncfs of DEST's
// filesystem, so that the copies are on the disk as a durable backup's are.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool CopyOne(int destDir, const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(in, &st) == 0;
    const int out = ok ? ::openat(destDir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777) : -1;
    ok = out >= 0;
    off_t left = ok ? st.st_size : 0;
    while (ok && left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        left -= n > 0 ? n : 0;
    }
    if (ok) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ::futimens(out, times) == 0;
    }
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DEST FILE...\n", argv[0]);
        return 2;
    }
    const int dest = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dest < 0) {
        std::perror(argv[1]);
        return 1;
    }
    int failed = 0;
    for (int i = 2; i < argc; ++i)
        if (!CopyOne(dest, argv[i])) {
            std::perror(argv[i]);
            ++failed;
        }
    if (::syncfs(dest) != 0) {
        std::perror("syncfs");
        ++failed;
    }
    ::close(dest);
    return failed == 0 ? 0 : 1;
}
