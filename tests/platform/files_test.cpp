// Copying, deleting, renaming, folders, the working directory and file
// identity on real files, with the Windows error codes they report.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/errors.h"
#endif

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;

#ifndef _WIN32

struct stat StatOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

bool IsLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Runs body in a forked child, as it is; true when it returned true.
bool InChild(const std::function<bool()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Bytes(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return s;
}

TEST(CopyNew, CopiesContentModeAndModificationTime)
{
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
    };
    const Case cases[] = {
        {"empty", "", 0644},
        {"text", "program Main;\r\nbegin\r\nend.\r\n", 0640},
        {"read-only", "keep", 0444},
        {"several megabytes", Bytes((std::size_t{3} << 20) + 12345), 0600},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string from = dir.Write(std::string("src-") + c.name, c.content);
        ASSERT_EQ(::chmod(from.c_str(), c.mode), 0);
        const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);
        const std::string to = dir / (std::string("dst-") + c.name);

        ASSERT_EQ(os::copy_new(from, to), 0) << c.name;
        EXPECT_TRUE(ReadFile(to) == c.content) << c.name;
        const struct stat st = StatOf(to);
        EXPECT_EQ(st.st_mode & 0777, c.mode) << c.name;
        EXPECT_EQ(st.st_mtim.tv_sec, 1234567890) << c.name;
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789) << c.name;
        EXPECT_EQ(ReadFile(from), c.content) << c.name;
    }
}

TEST(CopyNew, CopiesFromAnotherFileSystem)
{
    // /dev/shm is a tmpfs, apart from the temporary folder's file system on most machines.
    char shmPattern[] = "/dev/shm/dprbackup-copy-XXXXXX";
    const int fd = ::mkstemp(shmPattern);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/shm here";
    const std::string content = Bytes(200000);
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    TempDir dir;
    const std::string to = dir / "copy";
    const int code = os::copy_new(shmPattern, to);
    ::unlink(shmPattern);
    ASSERT_TRUE(written);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(ReadFile(to) == content);
}

TEST(CopyNew, NeverWritesOverAnExistingTargetOrThroughALink)
{
    TempDir dir;
    const std::string from = dir.Write("from.pas", "new content");
    const std::string victim = dir.Write("victim.pas", "old content");
    ASSERT_EQ(::symlink(victim.c_str(), (dir / "link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "not-there").c_str(), (dir / "dangling").c_str()), 0);
    dir.Mkdir("folder");

    struct Case {
        const char* target;
        bool link;
    };
    const Case cases[] = {
        {"victim.pas", false},
        {"link-to-file", true},
        {"dangling", true},
        {"folder", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::copy_new(from, dir / c.target), os::error::kFileExists) << c.target;
        EXPECT_EQ(IsLink(dir / c.target), c.link) << c.target;
    }
    EXPECT_EQ(ReadFile(victim), "old content");
    EXPECT_FALSE(Exists(dir / "not-there"));
}

TEST(CopyNew, FailuresReportTheirCodeAndLeaveNoTarget)
{
    TempDir dir;
    const std::string file = dir.Write("file.pas", "x");
    dir.Mkdir("folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);

    struct Case {
        const char* what;
        std::string from;
        std::string to;
        int code;
    };
    const Case cases[] = {
        {"missing source", dir / "missing.pas", dir / "t1", os::error::kFileNotFound},
        {"source in a missing folder", dir / "nowhere/x.pas", dir / "t2", os::error::kPathNotFound},
        {"source is a folder", dir / "folder", dir / "t3", os::error::kAccessDenied},
        {"source is a FIFO", dir / "fifo", dir / "t4", os::error::kAccessDenied},
        {"target in a missing folder", file, dir / "nowhere/t5", os::error::kPathNotFound},
        {"target below a file", file, dir / "file.pas/t6", os::error::kDirectory},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::copy_new(c.from, c.to), c.code) << c.what;
        EXPECT_FALSE(Exists(c.to)) << c.what;
    }
}

TEST(CopyNew, ReadOnlyTargetFolderIsAccessDenied)
{
    TempDir dir;
    const std::string from = dir.Write("from.pas", "x");
    const std::string locked = dir.Mkdir("locked");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::string to = locked + "/to.pas";
    EXPECT_EQ(testing_support::RunAsUnprivileged([&] { return os::copy_new(from, to) == os::error::kAccessDenied; }),
              0);
    EXPECT_FALSE(Exists(to));
}

TEST(CopyNew, UnreadableSourceIsAccessDenied)
{
    TempDir dir;
    const std::string from = dir.Write("secret.pas", "x");
    ASSERT_EQ(::chmod(from.c_str(), 0600), 0);
    const std::string to = dir / "to.pas";
    EXPECT_EQ(testing_support::RunAsUnprivileged([&] { return os::copy_new(from, to) == os::error::kAccessDenied; }),
              0);
    EXPECT_FALSE(Exists(to));
}

TEST(CopyNew, DiskFullRemovesThePartlyWrittenTarget)
{
    TempDir dir;
    const std::string from = dir.Write("big.res", Bytes(256 * 1024));
    const std::string to = dir / "copy.res";
    // A file size limit makes writes fail the way a full disk does.
    EXPECT_TRUE(InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        return os::copy_new(from, to) == os::error::kDiskFull && !Exists(to);
    }));
    EXPECT_FALSE(Exists(to));
}

TEST(FileOperations, RemoveRenameAndMakeFolder)
{
    TempDir dir;
    dir.Write("a.pas", "a");
    dir.Write("b.pas", "b");
    dir.Write("gone.pas", "g");
    dir.Write("file.pas", "f");
    dir.Mkdir("folder");

    struct Case {
        const char* what;
        std::function<int()> call;
        int code;
    };
    const std::vector<Case> cases = {
        {"remove a file", [&] { return os::remove_file(dir / "gone.pas"); }, 0},
        {"remove a missing file", [&] { return os::remove_file(dir / "gone.pas"); }, os::error::kFileNotFound},
        {"remove in a missing folder", [&] { return os::remove_file(dir / "no/x"); }, os::error::kPathNotFound},
        {"remove a folder", [&] { return os::remove_file(dir / "folder"); }, os::error::kAccessDenied},
        {"replace an existing file", [&] { return os::replace_file(dir / "a.pas", dir / "b.pas"); }, 0},
        {"rename a missing file", [&] { return os::replace_file(dir / "a.pas", dir / "c.pas"); },
         os::error::kFileNotFound},
        {"rename into a missing folder", [&] { return os::replace_file(dir / "b.pas", dir / "no/b.pas"); },
         os::error::kPathNotFound},
        {"make a folder", [&] { return os::make_dir(dir / "new"); }, 0},
        {"make an existing folder", [&] { return os::make_dir(dir / "new"); }, os::error::kAlreadyExists},
        {"make a folder over a file", [&] { return os::make_dir(dir / "file.pas"); }, os::error::kAlreadyExists},
        {"make a folder in a missing one", [&] { return os::make_dir(dir / "no/new"); }, os::error::kPathNotFound},
        {"make a folder below a file", [&] { return os::make_dir(dir / "file.pas/new"); }, os::error::kDirectory},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.code) << c.what;

    EXPECT_FALSE(Exists(dir / "gone.pas"));
    EXPECT_FALSE(Exists(dir / "a.pas"));
    EXPECT_EQ(ReadFile(dir / "b.pas"), "a");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new"));
}

TEST(WorkingDirectory, SetAndGet)
{
    TempDir dir;
    const std::string deep = dir.Mkdir("a/b");
    dir.Write("file.pas");
    const std::string closed = dir.Mkdir("closed");
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);

    struct Case {
        const char* what;
        std::string path;
        int code;
    };
    const Case cases[] = {
        {"missing folder", dir / "missing", os::error::kFileNotFound},
        {"folder in a missing one", dir / "missing/x", os::error::kPathNotFound},
        {"a file", dir / "file.pas", os::error::kDirectory},
        {"a folder below a file", dir / "file.pas/x", os::error::kDirectory},
    };
    ASSERT_EQ(os::set_cwd(deep), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(os::set_cwd(c.path), c.code) << c.what;
        EXPECT_EQ(os::get_cwd(), deep) << c.what << ": a failure leaves the working directory";
    }
    EXPECT_EQ(os::set_cwd(".."), 0);
    EXPECT_EQ(os::get_cwd(), dir / "a");
    EXPECT_EQ(os::set_cwd("/"), 0);
    EXPECT_EQ(os::get_cwd(), "/");

    EXPECT_EQ(testing_support::RunAsUnprivileged([&] { return os::set_cwd(closed) == os::error::kAccessDenied; }), 0);
}

TEST(FileIdentity, SameFileThroughEveryPathAndOthersDiffer)
{
    TempDir dir;
    const std::string file = dir.Write("sub/Main.dpr", "x");
    const std::string other = dir.Write("sub/Other.dpr", "x");
    ASSERT_EQ(::link(file.c_str(), (dir / "hard.dpr").c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), (dir / "soft.dpr").c_str()), 0);

    const auto id = os::file_id(file);
    ASSERT_TRUE(id.has_value());
    for (const std::string& same : {dir / "hard.dpr", dir / "soft.dpr", dir / "sub/../sub/Main.dpr"})
        EXPECT_EQ(os::file_id(same), id) << same;
    EXPECT_NE(os::file_id(other), id);
    EXPECT_NE(os::file_id(dir / "sub"), id);
    EXPECT_FALSE(os::file_id(dir / "missing.dpr").has_value());
}

TEST(ExecutablePath, NamesThisProgram)
{
    const std::string exe = os::executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(std::filesystem::path(exe).filename(), "platform_tests");
    EXPECT_EQ(os::file_id(exe), os::file_id("/proc/self/exe"));
}

TEST(ErrorCodes, ErrnoMapsToTheWindowsCodeOfTheSameFailure)
{
    struct Case {
        int e;
        int code;
    };
    const Case cases[] = {
        {0, 0},
        {ENOENT, os::error::kFileNotFound},
        {ENAMETOOLONG, os::error::kPathNotFound},
        {EMFILE, os::error::kTooManyOpenFiles},
        {ENFILE, os::error::kTooManyOpenFiles},
        {EACCES, os::error::kAccessDenied},
        {EPERM, os::error::kAccessDenied},
        {EROFS, os::error::kAccessDenied},
        {ETXTBSY, os::error::kAccessDenied},
        {ENOMEM, os::error::kNotEnoughMemory},
        {EXDEV, os::error::kNotSameDevice},
        {EIO, os::error::kWriteFault},
        {EBUSY, os::error::kSharingViolation},
        {EINVAL, os::error::kInvalidParameter},
        {ENOSPC, os::error::kDiskFull},
        {EDQUOT, os::error::kDiskFull},
        {EFBIG, os::error::kDiskFull},
        {EILSEQ, os::error::kInvalidName},
        {ENOTEMPTY, os::error::kDirNotEmpty},
        {EEXIST, os::error::kAlreadyExists},
        {ELOOP, os::error::kCantResolveFilename},
        {ENOTDIR, os::error::kDirectory},
        {EPROTO, os::detail::kGeneralFailure},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::detail::error_from_errno(c.e), c.code) << "errno " << c.e;
}

TEST(ErrorCodes, LinkLoopOnTheWay)
{
    TempDir dir;
    ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
    EXPECT_EQ(os::set_cwd(dir / "loop/x"), os::error::kCantResolveFilename);
    EXPECT_EQ(os::copy_new(dir / "loop/x", dir / "t"), os::error::kCantResolveFilename);
}

#endif // !_WIN32

} // namespace
