// Copying, deleting, renaming, folders, the working directory and file
// identity on real files, with the Windows error codes they report.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/os.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <sys/sysmacros.h>
#endif

#include "platform/posix/errors.h"
#endif

namespace {

// A new file as the backup copy makes one: a copy to a temporary beside to,
// put in place only where nothing is; a failure removes the temporary.
os::Error CopyNew(const std::string& from, const std::string& to)
{
    std::string temporary;
    if (const os::Error code = os::copy_to_temporary(from, to, temporary))
        return code;
    const os::Error code = os::place_new(temporary, to);
    if (code)
        std::ignore = os::remove_file(temporary); // the failure to place is what the tests look at
    return code;
}

// The number of temporaries (names with ".dprtmp-") in folder.
int Temporaries(const std::string& folder)
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().filename().string().find(".dprtmp-") != std::string::npos;
    return n;
}

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;

#ifdef _WIN32
const char kDelimiter = '\\';
#else
const char kDelimiter = '/';
#endif

// Modification times in nanoseconds since 1970, in steps of 100 ns, the unit
// of a Windows file time.
#ifdef _WIN32
constexpr std::int64_t kEpochIn100ns = 116444736000000000LL;

bool SetModificationTime(const std::string& path, std::int64_t ns)
{
    const HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::uint64_t t = static_cast<std::uint64_t>(ns / 100 + kEpochIn100ns);
    FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
    const BOOL ok = ::SetFileTime(file, nullptr, nullptr, &ft);
    ::CloseHandle(file);
    return ok != FALSE;
}

std::int64_t ModificationTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    const std::uint64_t t =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return (static_cast<std::int64_t>(t) - kEpochIn100ns) * 100;
}

// Windows has no permission bits to give away: read-only is an attribute.
bool MakeReadOnly(const std::string& path)
{
    const DWORD a = ::GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && ::SetFileAttributesA(path.c_str(), a | FILE_ATTRIBUTE_READONLY);
}
#else
bool SetModificationTime(const std::string& path, std::int64_t ns)
{
    const struct timespec times[2] = {{1000000000, 0}, {static_cast<time_t>(ns / 1000000000), ns % 1000000000}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::int64_t ModificationTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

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
#endif

std::string Bytes(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return s;
}

TEST(NewCopy, CopiesContentReadOnlyAndModificationTime)
{
    struct Case {
        const char* name;
        std::string content;
        bool readOnly;
        unsigned mode; // the permission bits, where there are any
    };
    const Case cases[] = {
        {"empty", "", false, 0644},
        {"text", "program Main;\r\nbegin\r\nend.\r\n", false, 0640},
        {"read-only", "keep", true, 0444},
        {"several megabytes", Bytes((std::size_t{3} << 20) + 12345), false, 0600},
    };
    // 2009-02-13 23:31:30, to the nanosecond where the system keeps them;
    // Windows keeps steps of 100 ns.
#ifdef _WIN32
    const std::int64_t when = 1234567890123456700LL;
#else
    const std::int64_t when = 1234567890123456789LL;
#endif
    TempDir dir;
    for (const Case& c : cases) {
        const std::string from = dir.Write(std::string("src-") + c.name, c.content);
#ifdef _WIN32
        ASSERT_TRUE(!c.readOnly || MakeReadOnly(from)) << c.name;
#else
        ASSERT_EQ(::chmod(from.c_str(), c.mode), 0);
#endif
        ASSERT_TRUE(SetModificationTime(from, when)) << c.name;
        const std::string to = dir / (std::string("dst-") + c.name);

        ASSERT_EQ(CopyNew(from, to), os::error::kSuccess) << c.name;
        EXPECT_TRUE(ReadFile(to) == c.content) << c.name;
        EXPECT_EQ(ModificationTime(to), when) << c.name;
        const auto a = os::attributes(to);
        ASSERT_TRUE(a.has_value()) << c.name;
        EXPECT_EQ((*a & os::kReadOnly) != 0, c.readOnly) << c.name;
        EXPECT_EQ(*a & os::kDirectory, 0u) << c.name;
#ifndef _WIN32
        EXPECT_EQ(StatOf(to).st_mode & 0777, c.mode) << c.name;
#endif
        EXPECT_EQ(ReadFile(from), c.content) << c.name;
    }
}

#ifndef _WIN32
TEST(NewCopy, CopiesFromAnotherFileSystem)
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
    const os::Error code = CopyNew(shmPattern, to);
    ::unlink(shmPattern);
    ASSERT_TRUE(written);
    ASSERT_EQ(code, os::error::kSuccess);
    EXPECT_TRUE(ReadFile(to) == content);
}
#endif

TEST(NewCopy, NeverWritesOverAnExistingTargetOrThroughALink)
{
    TempDir dir;
    const std::string from = dir.Write("from.pas", "new content");
    const std::string victim = dir.Write("victim.pas", "old content");
    const std::string readOnly = dir.Write("read-only.pas", "old read-only");
#ifdef _WIN32
    ASSERT_TRUE(MakeReadOnly(readOnly));
#else
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (dir / "link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "not-there").c_str(), (dir / "dangling").c_str()), 0);
#endif
    dir.Mkdir("folder");

    struct Case {
        const char* target;
        os::Error code;
        bool link;
    };
    const Case cases[] = {
        {"victim.pas", os::error::kAlreadyExists, false},
        {"read-only.pas", os::error::kAlreadyExists, false},
        {"folder", os::error::kAlreadyExists, false},
#ifndef _WIN32
        {"link-to-file", os::error::kAlreadyExists, true},
        {"dangling", os::error::kAlreadyExists, true},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyNew(from, dir / c.target), c.code) << c.target;
#ifndef _WIN32
        EXPECT_EQ(IsLink(dir / c.target), c.link) << c.target;
#endif
    }
    EXPECT_EQ(ReadFile(victim), "old content");
    EXPECT_EQ(ReadFile(readOnly), "old read-only");
    EXPECT_FALSE(Exists(dir / "not-there"));
    EXPECT_EQ(Temporaries(dir.Path()), 0) << "each failed copy removes its temporary";
}

TEST(NewCopy, FailuresReportTheirCodeAndLeaveNoTarget)
{
    TempDir dir;
    const std::string file = dir.Write("file.pas", "x");
    dir.Mkdir("folder");
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
#endif

    struct Case {
        const char* what;
        std::string from;
        std::string to;
        os::Error code;
    };
    const Case cases[] = {
        {"missing source", dir / "missing.pas", dir / "t1", os::error::kFileNotFound},
        {"source in a missing folder", dir / "nowhere/x.pas", dir / "t2", os::error::kPathNotFound},
        {"source is a folder", dir / "folder", dir / "t3", os::error::kAccessDenied},
        {"target in a missing folder", file, dir / "nowhere/t5", os::error::kPathNotFound},
#ifdef _WIN32
        // A file on the way is a missing folder to Windows; POSIX reports ENOTDIR.
        {"target below a file", file, dir / "file.pas/t6", os::error::kPathNotFound},
#else
        {"source is a FIFO", dir / "fifo", dir / "t4", os::error::kAccessDenied},
        {"target below a file", file, dir / "file.pas/t6", os::error::kNotADirectory},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyNew(c.from, c.to), c.code) << c.what;
        EXPECT_FALSE(Exists(c.to)) << c.what;
    }
    EXPECT_EQ(Temporaries(dir.Path()), 0);
}

#ifdef _WIN32
TEST(NewCopy, SourceOpenWithoutSharingIsASharingViolation)
{
    TempDir dir;
    const std::string from = dir.Write("busy.pas", "x");
    const std::string to = dir / "copy.pas";
    const HANDLE held = ::CreateFileA(from.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const os::Error code = CopyNew(from, to);
    ::CloseHandle(held);
    EXPECT_EQ(code, os::error::kSharingViolation);
    EXPECT_FALSE(Exists(to));
    EXPECT_EQ(CopyNew(from, to), os::error::kSuccess) << "once it is closed";
}
#else
TEST(NewCopy, ReadOnlyTargetFolderIsAccessDenied)
{
    TempDir dir;
    const std::string from = dir.Write("from.pas", "x");
    const std::string locked = dir.Mkdir("locked");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::string to = locked + "/to.pas";
    EXPECT_EQ(testing_support::RunAsUnprivileged([&] { return CopyNew(from, to) == os::error::kAccessDenied; }),
              0);
    EXPECT_FALSE(Exists(to));
}

TEST(NewCopy, UnreadableSourceIsAccessDenied)
{
    TempDir dir;
    const std::string from = dir.Write("secret.pas", "x");
    ASSERT_EQ(::chmod(from.c_str(), 0600), 0);
    const std::string to = dir / "to.pas";
    EXPECT_EQ(testing_support::RunAsUnprivileged([&] { return CopyNew(from, to) == os::error::kAccessDenied; }),
              0);
    EXPECT_FALSE(Exists(to));
}

TEST(NewCopy, DiskFullRemovesThePartlyWrittenTarget)
{
    TempDir dir;
    // A file size limit makes writes fail the way a full disk does. The kernel
    // copies a regular file; a /proc file reports size 0, so it goes through
    // the by-hand loop, whose one buffer is cut short by the limit.
    const struct {
        const char* what;
        std::string from;
        rlim_t limit;
    } cases[] = {
        {"regular file", dir.Write("big.res", Bytes(256 * 1024)), 64 * 1024},
        {"pseudo file read by hand", "/proc/self/status", 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string to = dir / "copy.res";
        EXPECT_TRUE(InChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {c.limit, c.limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return false;
            return CopyNew(c.from, to) == os::error::kDiskFull && !Exists(to);
        }));
        EXPECT_FALSE(Exists(to));
        EXPECT_EQ(Temporaries(dir.Path()), 0);
    }
}
#endif

TEST(FileOperations, RemoveRenameAndMakeFolder)
{
    TempDir dir;
    dir.Write("a.pas", "a");
    dir.Write("b.pas", "b");
    dir.Write("gone.pas", "g");
    dir.Write("file.pas", "f");
    dir.Mkdir("folder");

    // A file on the way is a missing folder to Windows; POSIX reports ENOTDIR.
#ifdef _WIN32
    const os::Error belowAFile = os::error::kPathNotFound;
#else
    const os::Error belowAFile = os::error::kNotADirectory;
#endif
    struct Case {
        const char* what;
        std::function<os::Error()> call;
        os::Error code;
    };
    const std::vector<Case> cases = {
        {"remove a file", [&] { return os::remove_file(dir / "gone.pas"); }, os::error::kSuccess},
        {"remove a missing file", [&] { return os::remove_file(dir / "gone.pas"); }, os::error::kFileNotFound},
        {"remove in a missing folder", [&] { return os::remove_file(dir / "no/x"); }, os::error::kPathNotFound},
        {"remove a folder", [&] { return os::remove_file(dir / "folder"); }, os::error::kAccessDenied},
        {"replace an existing file", [&] { return os::place_replacing(dir / "a.pas", dir / "b.pas"); }, os::error::kSuccess},
        {"rename a missing file", [&] { return os::place_replacing(dir / "a.pas", dir / "c.pas"); },
         os::error::kFileNotFound},
        {"rename into a missing folder", [&] { return os::place_replacing(dir / "b.pas", dir / "no/b.pas"); },
         os::error::kPathNotFound},
        {"make a folder", [&] { return os::make_dir(dir / "new"); }, os::error::kSuccess},
        {"make an existing folder", [&] { return os::make_dir(dir / "new"); }, os::error::kAlreadyExists},
        {"make a folder over a file", [&] { return os::make_dir(dir / "file.pas"); }, os::error::kAlreadyExists},
        {"make a folder in a missing one", [&] { return os::make_dir(dir / "no/new"); }, os::error::kPathNotFound},
        {"make a folder below a file", [&] { return os::make_dir(dir / "file.pas/new"); }, belowAFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.code) << c.what;

    EXPECT_FALSE(Exists(dir / "gone.pas"));
    EXPECT_FALSE(Exists(dir / "a.pas"));
    EXPECT_EQ(ReadFile(dir / "b.pas"), "a");
    EXPECT_EQ(os::attributes(dir / "new"), std::optional<std::uint32_t>(os::kDirectory));
}

TEST(WorkingDirectory, SetAndGet)
{
    TempDir dir;
    const std::string deep = dir.Mkdir("a/b");
    dir.Write("file.pas");

    // A file on the way is a missing folder to Windows; POSIX reports ENOTDIR.
#ifdef _WIN32
    const os::Error belowAFile = os::error::kPathNotFound;
    const std::string root = dir.Path().substr(0, 3); // "C:\"
#else
    const os::Error belowAFile = os::error::kNotADirectory;
    const std::string root = "/";
#endif
    struct Case {
        const char* what;
        std::string path;
        os::Error code;
    };
    const Case cases[] = {
        {"missing folder", dir / "missing", os::error::kFileNotFound},
        {"folder in a missing one", dir / "missing/x", os::error::kPathNotFound},
        {"a file", dir / "file.pas", os::error::kNotADirectory},
        {"a folder below a file", dir / "file.pas/x", belowAFile},
    };
    ASSERT_EQ(os::set_cwd(deep), os::error::kSuccess);
    for (const Case& c : cases) {
        EXPECT_EQ(os::set_cwd(c.path), c.code) << c.what;
        EXPECT_EQ(os::get_cwd(), deep) << c.what << ": a failure leaves the working directory";
    }
    EXPECT_EQ(os::set_cwd(".."), os::error::kSuccess);
    EXPECT_EQ(os::get_cwd(), dir / "a");
    EXPECT_EQ(os::set_cwd(std::string(".") + kDelimiter + "b"), os::error::kSuccess);
    EXPECT_EQ(os::get_cwd(), deep);
    EXPECT_EQ(os::set_cwd(root), os::error::kSuccess);
    EXPECT_EQ(os::get_cwd(), root) << "a root keeps its delimiter";
}

#ifndef _WIN32
TEST(WorkingDirectory, FolderThatMayNotBeEnteredIsAccessDenied)
{
    TempDir dir;
    const std::string closed = dir.Mkdir("closed");
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    EXPECT_EQ(testing_support::RunAsUnprivileged([&] { return os::set_cwd(closed) == os::error::kAccessDenied; }), 0);
}
#endif

#ifdef _WIN32
bool MakeHardLink(const std::string& target, const std::string& link)
{
    return ::CreateHardLinkA(link.c_str(), target.c_str(), nullptr) != FALSE;
}
#else
bool MakeHardLink(const std::string& target, const std::string& link)
{
    return ::link(target.c_str(), link.c_str()) == 0;
}
#endif

TEST(FileIdentity, SameFileThroughEveryPathAndOthersDiffer)
{
    TempDir dir;
    const std::string file = dir.Write("sub/Main.dpr", "x");
    const std::string other = dir.Write("sub/Other.dpr", "x");
    ASSERT_TRUE(MakeHardLink(file, dir / "hard.dpr"));
    std::vector<std::string> same = {dir / "hard.dpr", dir / "sub/../sub/Main.dpr", dir / "sub/./Main.dpr"};
#ifndef _WIN32
    ASSERT_EQ(::symlink(file.c_str(), (dir / "soft.dpr").c_str()), 0);
    same.push_back(dir / "soft.dpr");
#endif

    const auto id = os::file_id(file);
    ASSERT_TRUE(id.has_value());
    for (const std::string& path : same)
        EXPECT_EQ(os::file_id(path), id) << path;
    EXPECT_NE(os::file_id(other), id);
    EXPECT_NE(os::file_id(dir / "sub"), id);
    EXPECT_TRUE(os::file_id(dir / "sub").has_value()) << "a folder has an identity too";
    EXPECT_FALSE(os::file_id(dir / "missing.dpr").has_value());
    EXPECT_FALSE(os::file_id(dir / "no/missing.dpr").has_value());
}

TEST(ExecutablePath, NamesThisProgram)
{
    const std::string exe = os::executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(os::full_path(exe), exe) << "a full path";
    const std::string name = exe.substr(exe.rfind(kDelimiter) + 1);
#ifdef _WIN32
    EXPECT_TRUE(os::equal_no_case(name, "platform_tests.exe", os::PathCodePage())) << name;
#else
    EXPECT_EQ(name, "platform_tests");
    EXPECT_EQ(os::file_id(exe), os::file_id("/proc/self/exe"));
#endif
    EXPECT_EQ(os::attributes(exe).value_or(os::kDirectory) & os::kDirectory, 0u);
}

// The bare names in a folder.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef _WIN32
// "<pid>-<start>" of this process, the start in whole seconds of its creation
// time; the earlier version wrote it in 100 ns steps.
std::string ProcessStamp(bool earlier = false)
{
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    const std::uint64_t t = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(t / (earlier ? 1 : 10000000));
}
#else
// "<pid>-<start>" of a process, the start as field 22 of its /proc stat.
std::string ProcessStamp(const std::string& pid = "self")
{
    const std::string stat = ReadFile("/proc/" + pid + "/stat");
    std::size_t at = stat.rfind(')');
    for (int field = 2; field < 22; ++field)
        at = stat.find(' ', at) + 1;
    const std::string start = stat.substr(at, stat.find(' ', at) - at);
    return (pid == "self" ? std::to_string(::getpid()) : pid) + "-" + start;
}
#endif

TEST(CopyPath, ACopyGoesToATemporaryNamedForItsProgram)
{
    TempDir dir;
    const std::string from = dir.Write("src/Unit1.pas", "unit text");
    ASSERT_TRUE(SetModificationTime(from, 1234567890000000000LL));
    dir.Mkdir("backup");
    const std::string longName(220, 'n');
    struct Case {
        std::string name;
        std::string stem;
    };
    const Case cases[] = {{"Unit1.pas", "Unit1.pas"}, {longName, "dprbackup"}};
    for (const Case& c : cases) {
        std::string temporary;
        ASSERT_EQ(os::copy_to_temporary(from, dir / ("backup/" + c.name), temporary), os::error::kSuccess);
        const std::string prefix = dir / ("backup/~" + c.stem + ".dprtmp-" + ProcessStamp() + "-");
        EXPECT_EQ(temporary.substr(0, prefix.size()), prefix);
        EXPECT_EQ(temporary.find_first_not_of("0123456789", prefix.size()), std::string::npos) << temporary;
        EXPECT_EQ(ReadFile(temporary), "unit text");
        EXPECT_EQ(ModificationTime(temporary), 1234567890000000000LL);
        EXPECT_FALSE(Exists(dir / ("backup/" + c.name))) << "nothing under the real name";
        EXPECT_EQ(os::flush_copies(dir / "backup", {temporary}), os::error::kSuccess);
        EXPECT_EQ(os::place_new(temporary, dir / ("backup/" + c.name)), os::error::kSuccess);
        EXPECT_FALSE(Exists(temporary));
    }
    EXPECT_EQ(NamesIn(dir / "backup"), (std::vector<std::string>{"Unit1.pas", longName}));

    // A copy that fails leaves nothing.
    std::string temporary;
    EXPECT_EQ(os::copy_to_temporary(dir / "src/missing.pas", dir / "backup/missing.pas", temporary),
              os::error::kFileNotFound);
    {
        const os::testing::ScopedFaultHook hook([](os::testing::Operation operation, const std::string&) {
            return operation == os::testing::Operation::kCopy ? os::error::kDiskFull : 0;
        });
        EXPECT_EQ(os::copy_to_temporary(from, dir / "backup/Unit2.pas", temporary), os::error::kDiskFull);
    }
    EXPECT_EQ(NamesIn(dir / "backup"), (std::vector<std::string>{"Unit1.pas", longName}));
}

// The stop flag of the copies, set by the fault hook once a copy has begun.
std::atomic<bool> g_stopCopies{false};

TEST(CopyPath, ACopyStopsOnRequestOnceBegunAndLeavesNothing)
{
    TempDir dir;
    // Several pieces of the copy loops.
    const std::string from = dir.Write("src/Big.res", std::string(3 * (std::size_t{1} << 20) + 5, 'b'));
    dir.Mkdir("backup");
    os::set_copy_stop(&g_stopCopies);
    const struct {
        const char* what;
        std::function<os::Error()> copy;
    } copies[] = {
        {"to a temporary",
         [&] {
             std::string temporary;
             return os::copy_to_temporary(from, dir / "backup/Big.res", temporary);
         }},
        {"new", [&] { return os::copy_new(from, dir / "backup/Big.res"); }},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(c.what);
        g_stopCopies = false;
        {
            const os::testing::ScopedFaultHook hook([](os::testing::Operation operation, const std::string&) {
                if (operation == os::testing::Operation::kCopy)
                    g_stopCopies = true;
                return 0;
            });
            EXPECT_EQ(c.copy(), os::error::kRequestAborted);
        }
        EXPECT_EQ(NamesIn(dir / "backup"), std::vector<std::string>{});
        // Stopped before it begins, too; without the request it copies.
        EXPECT_EQ(c.copy(), os::error::kRequestAborted);
        EXPECT_EQ(NamesIn(dir / "backup"), std::vector<std::string>{});
        g_stopCopies = false;
        EXPECT_EQ(c.copy(), os::error::kSuccess);
        EXPECT_EQ(NamesIn(dir / "backup").size(), 1u);
        std::filesystem::remove_all(dir / "backup");
        dir.Mkdir("backup");
    }
    // The comparison of a kept copy stops too, and says "different".
    ASSERT_EQ(os::copy_new(from, dir / "backup/Big.res"), os::error::kSuccess);
    EXPECT_TRUE(os::same_content(from, dir / "backup/Big.res"));
    g_stopCopies = true;
    EXPECT_FALSE(os::same_content(from, dir / "backup/Big.res"));
    std::filesystem::remove(dir / "backup/Big.res");
    os::set_copy_stop(nullptr);
    EXPECT_EQ(os::copy_new(from, dir / "backup/Big.res"), os::error::kSuccess) << "no flag set: never stopped";
    EXPECT_EQ(ReadFile(dir / "backup/Big.res"), ReadFile(from));
    EXPECT_TRUE(os::same_content(from, dir / "backup/Big.res"));
}

TEST(CopyPath, PuttingInPlaceReplacesOnlyWhenAskedAndNeverThroughALink)
{
    TempDir dir;
    const std::string victim = dir.Write("victim.pas", "victim");
    dir.Write("old.pas", "old copy");
#ifndef _WIN32
    ASSERT_EQ(::symlink(victim.c_str(), (dir / "link.pas").c_str()), 0);
#endif
    const auto temporary = [&](const std::string& content) { return dir.Write("~t.dprtmp", content); };

    EXPECT_EQ(os::place_new(temporary("a"), dir / "old.pas"), os::error::kAlreadyExists);
    EXPECT_EQ(ReadFile(dir / "old.pas"), "old copy");
    EXPECT_EQ(ReadFile(dir / "~t.dprtmp"), "a") << "the temporary stays for its owner to remove";
    EXPECT_EQ(os::place_replacing(dir / "~t.dprtmp", dir / "old.pas"), os::error::kSuccess);
    EXPECT_EQ(ReadFile(dir / "old.pas"), "a");
    EXPECT_EQ(os::place_new(temporary("b"), dir / "new.pas"), os::error::kSuccess);
    EXPECT_EQ(ReadFile(dir / "new.pas"), "b");
#ifndef _WIN32
    EXPECT_EQ(os::place_new(temporary("c"), dir / "link.pas"), os::error::kAlreadyExists);
    EXPECT_EQ(os::place_replacing(dir / "~t.dprtmp", dir / "link.pas"), os::error::kSuccess);
    EXPECT_FALSE(IsLink(dir / "link.pas"));
    EXPECT_EQ(ReadFile(dir / "link.pas"), "c");
#endif
    EXPECT_EQ(ReadFile(victim), "victim");
    EXPECT_FALSE(Exists(dir / "~t.dprtmp"));
    EXPECT_EQ(os::flush_folder(dir.Path()), os::error::kSuccess);
}

// A new backup folder is filled as a private folder and put in place whole:
// never over anything, not even an empty folder; the private folder goes
// with its files and links (never what a link points to).
TEST(CopyPath, APrivateFolderIsPutInPlaceOnlyWhereNothingIs)
{
    TempDir dir;
    const std::string source = dir.Write("src/Unit1.pas", "unit1");
    struct Case {
        const char* what;
        std::function<void()> inTheWay;
        os::Error expected;
    };
    const std::string base = dir / "Calc_Main_backup";
    const Case cases[] = {
        {"nothing", [] {}, os::error::kSuccess},
        {"an empty folder", [&] { dir.Mkdir("Calc_Main_backup"); }, os::error::kAlreadyExists},
        {"a file", [&] { dir.Write("Calc_Main_backup", "a file"); }, os::error::kAlreadyExists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(base);
        std::string folder;
        ASSERT_EQ(os::make_private_folder(base, folder), os::error::kSuccess);
        EXPECT_NE(folder.find("~Calc_Main_backup.dprtmp-"), std::string::npos) << folder;
        const std::string copy = folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + "Unit1.pas";
        ASSERT_EQ(os::copy_new(source, copy), os::error::kSuccess);
        EXPECT_EQ(os::copy_new(source, copy), os::error::kFileExists) << "a copy never writes over a file";
        c.inTheWay();
        const auto before = os::file_id(base);
        EXPECT_EQ(os::place_folder(folder, base), c.expected);
        if (c.expected) {
            EXPECT_EQ(os::file_id(base), before) << "what was there stays";
            EXPECT_EQ(ReadFile(copy), "unit1");
#ifndef _WIN32
            ASSERT_EQ(::symlink(source.c_str(), (folder + "/link.pas").c_str()), 0);
#endif
            os::remove_private_folder(folder);
            EXPECT_FALSE(Exists(folder));
            EXPECT_EQ(ReadFile(source), "unit1");
        } else {
            EXPECT_EQ(ReadFile(dir / "Calc_Main_backup/Unit1.pas"), "unit1");
            EXPECT_FALSE(Exists(folder));
        }
    }
    // A private folder that holds a sub-folder is not taken apart.
    std::string folder;
    ASSERT_EQ(os::make_private_folder(base, folder), os::error::kSuccess);
    ASSERT_EQ(os::make_dir(folder + "/inner"), os::error::kSuccess);
    os::remove_private_folder(folder);
    EXPECT_TRUE(Exists(folder + "/inner"));
}

TEST(CopyPath, AnEntryIsJudgedByItselfAndACopyByEveryByte)
{
    TempDir dir;
    const std::string from = dir.Write("Unit1.pas", Bytes(200000));
    ASSERT_TRUE(SetModificationTime(from, 1234567890000000000LL));
    dir.Mkdir("folder");
    struct Case {
        const char* what;
        std::function<bool(const std::string& copy)> make; // from a fresh copy of from
        os::EntryKind kind;
        bool same;
    };
    const auto rewrite = [&](const std::string& copy, std::size_t at, std::size_t size) {
        std::string content = ReadFile(copy).substr(0, size);
        if (at < content.size())
            content[at] = static_cast<char>(content[at] ^ 1);
        std::filesystem::remove(copy);
        dir.Write(copy.substr(dir.Path().size() + 1), content);
        return SetModificationTime(copy, 1234567890000000000LL);
    };
    const std::vector<Case> cases = {
        {"a true copy", [](const std::string&) { return true; }, os::EntryKind::kFile, true},
        {"the last byte differs", [&](const std::string& c) { return rewrite(c, 199999, 200000); },
         os::EntryKind::kFile, false},
        {"the first byte differs", [&](const std::string& c) { return rewrite(c, 0, 200000); }, os::EntryKind::kFile,
         false},
        {"shorter", [&](const std::string& c) { return rewrite(c, 200000, 100000); }, os::EntryKind::kFile, false},
        {"another time", [&](const std::string& c) { return SetModificationTime(c, 1234567890000000100LL); },
         os::EntryKind::kFile, false},
#ifdef _WIN32
        {"read-only", [&](const std::string& c) { return MakeReadOnly(c); }, os::EntryKind::kFile, false},
#else
        {"another mode", [&](const std::string& c) { return ::chmod(c.c_str(), 0600) == 0; }, os::EntryKind::kFile,
         false},
        {"a symbolic link to the source",
         [&](const std::string& c) { return std::remove(c.c_str()) == 0 && ::symlink(from.c_str(), c.c_str()) == 0; },
         os::EntryKind::kLink, false},
#endif
        {"a second name of a true copy", [&](const std::string& c) { return MakeHardLink(c, c + ".2"); },
         os::EntryKind::kLink, false},
    };
#ifndef _WIN32
    ASSERT_EQ(::chmod(from.c_str(), 0644), 0);
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string copy = dir / (std::string("copy-") + std::to_string(&c - cases.data()));
        ASSERT_EQ(CopyNew(from, copy), os::error::kSuccess);
        ASSERT_TRUE(c.make(copy));
        EXPECT_EQ(os::entry_kind(copy), c.kind);
        EXPECT_EQ(os::same_content(from, copy), c.same);
    }
    EXPECT_EQ(os::entry_kind(dir / "missing"), os::EntryKind::kMissing);
    EXPECT_EQ(os::entry_kind(dir / "folder"), os::EntryKind::kOther);
    EXPECT_FALSE(os::same_content(from, dir / "missing"));
    EXPECT_FALSE(os::same_content(from, dir / "folder"));
}

#ifdef __linux__
TEST(CopyPath, ASourceOfSizeZeroThatHoldsDataIsNotTheSameAsAnEmptyCopy)
{
    // A /proc file reports size 0 and holds text; an empty file with its mode
    // and time agrees with it in every respect but the content.
    TempDir dir;
    const std::string from = "/proc/self/status";
    struct stat st;
    ASSERT_EQ(::stat(from.c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 0);
    const std::string copy = dir.Write("status", "");
    ASSERT_EQ(::chmod(copy.c_str(), st.st_mode & 0777), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    EXPECT_FALSE(os::same_content(from, copy));
    // A truly empty source and its copy are the same.
    const std::string empty = dir.Write("empty", "");
    ASSERT_EQ(::chmod(empty.c_str(), st.st_mode & 0777), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, empty.c_str(), times, 0), 0);
    EXPECT_TRUE(os::same_content(empty, copy));
}
#endif

TEST(CopyPath, TheSweepRemovesOnlyTheTemporariesOfProgramsThatAreGone)
{
    TempDir dir;
    const std::string own = ProcessStamp();
    const std::string pid = own.substr(0, own.find('-'));
    const std::vector<std::string> kept = {
        "Unit1.pas",
        "~Unit1.pas.dprtmp-" + own + "-0",  // this running program
#ifndef _WIN32
        "~Unit2.pas.dprtmp-" + ProcessStamp("1") + "-3", // another running program
#else
        "~Unit2.pas.dprtmp-" + ProcessStamp(true) + "-3", // a running program's name of the earlier version
#endif
        "~Unit3.pas.dprtmp-x-1-2",           // no temporary of this program
        "~Unit4.pas.dprtmp-" + own,          // nor this
        "Unit5.pas.dprtmp-" + pid + "-1-0",  // nor this
    };
    const std::vector<std::string> gone = {
        "~Unit6.pas.dprtmp-" + pid + "-1-0",    // the same id, another start: a program that ended
        "~Unit7.pas.dprtmp-999999999-5-12",     // no such process
        "~dprbackup.dprtmp-999999998-5-0",      // a long name's
    };
    for (const auto* names : {&kept, &gone})
        for (const std::string& name : *names)
            dir.Write(name, "x");
    os::remove_dead_temporaries(dir.Path());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(dir.Path()), expected);
}

#ifndef _WIN32
// The mapped code decides what the program does; the errno stays beside it,
// and the reason shown is the errno's own text, also where several errno
// values share one code.
TEST(ErrorCodes, ErrnoMapsToTheWindowsCodeOfTheSameFailure)
{
    struct Case {
        int e;
        os::Error code;
    };
    const Case cases[] = {
        {0, os::error::kSuccess},
        {ENOENT, os::error::kFileNotFound},
        {ENAMETOOLONG, os::error::kPathNotFound},
        {EMFILE, os::error::kTooManyOpenFiles},
        {ENFILE, os::error::kTooManyOpenFiles},
        {EACCES, os::error::kAccessDenied},
        {EPERM, os::error::kAccessDenied},
        {EROFS, os::error::kAccessDenied},
        {ETXTBSY, os::error::kAccessDenied},
        {EISDIR, os::error::kAccessDenied},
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
        {ENOTDIR, os::error::kNotADirectory},
        {EPROTO, os::error::kGeneralFailure},
    };
    for (const Case& c : cases) {
        const os::Error mapped = os::detail::error_from_errno(c.e);
        EXPECT_EQ(mapped, c.code) << "errno " << c.e;
        EXPECT_EQ(mapped.origin(), c.e == 0 ? os::Origin::kNone : os::Origin::kErrno) << "errno " << c.e;
        EXPECT_EQ(mapped.system(), c.e);
        if (c.e != 0) {
            EXPECT_EQ(os::error_text(mapped), std::strerror(c.e)) << "errno " << c.e;
        }
    }
    // The reasons that were lost to a representative errno of their code.
    EXPECT_EQ(os::error_text(os::detail::error_from_errno(EROFS)), "Read-only file system");
    EXPECT_EQ(os::error_text(os::detail::error_from_errno(EDQUOT)), "Disk quota exceeded");
    EXPECT_EQ(os::error_text(os::detail::error_from_errno(EFBIG)), "File too large");
    EXPECT_EQ(os::error_text(os::detail::error_from_errno(ETXTBSY)), "Text file busy");
    EXPECT_EQ(os::error_text(os::detail::error_from_errno(EISDIR)), "Is a directory");
    // The layer's own codes (its rules, an injected fault) read as the errno
    // that stands for them.
    EXPECT_EQ(os::error_text(os::error::kDiskFull), std::strerror(ENOSPC));
    EXPECT_EQ(os::error_text(os::error::kWriteFault), std::strerror(EIO));
    EXPECT_EQ(os::error_text(os::error::kPathNotFound), std::strerror(ENOENT));
    EXPECT_EQ(os::error_text(os::error::kGeneralFailure), "error 31");
    // A real call: the errno comes with the code.
    TempDir dir;
    const os::Error notFolder = os::set_cwd(dir.Write("file", "x"));
    EXPECT_EQ(notFolder, os::error::kNotADirectory);
    EXPECT_EQ(notFolder.system(), ENOTDIR);
    const os::Error missing = os::set_cwd(dir / "none/deeper");
    EXPECT_EQ(missing, os::error::kPathNotFound);
    EXPECT_EQ(os::error_text(missing), std::strerror(ENOENT));
}

TEST(ErrorCodes, LinkLoopOnTheWay)
{
    TempDir dir;
    ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
    EXPECT_EQ(os::set_cwd(dir / "loop/x"), os::error::kCantResolveFilename);
    EXPECT_EQ(CopyNew(dir / "loop/x", dir / "t"), os::error::kCantResolveFilename);
}

#endif // !_WIN32

TEST(ErrorCodes, AnErrorIsItsCodeWhereverItCameFrom)
{
    const os::Error none;
    const os::Error own = os::error::kAccessDenied;
    const os::Error system(5, os::Origin::kWindows);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.origin(), os::Origin::kNone);
    EXPECT_EQ(os::Error(os::error::kSuccess).origin(), os::Origin::kNone);
    EXPECT_TRUE(own);
    EXPECT_EQ(own.origin(), os::Origin::kLayer);
    EXPECT_EQ(own, system);
    EXPECT_EQ(own, os::error::kAccessDenied);
    EXPECT_NE(own, os::error::kFileNotFound);
    const os::Error readOnlyMedium(5, os::Origin::kErrno, 30);
    EXPECT_EQ(readOnlyMedium, own);
    EXPECT_EQ(system.system(), 5);
    EXPECT_EQ(own.system(), 0);
    std::ostringstream text;
    text << system << ", " << own << ", " << readOnlyMedium << ", " << none;
    EXPECT_EQ(text.str(), "5 (Windows), 5 (layer), 5 (errno 30), 0");
}

// Only a regular file opens to be read; anything else would block or never end.
TEST(OpenForReading, OnlyARegularFileOpens)
{
    TempDir dir;
    const std::string file = dir.Write("Main.dpr", "program Main;");
    dir.Mkdir("folder");
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
#endif
    std::FILE* f = os::open_for_reading(file);
    ASSERT_NE(f, nullptr);
    char buffer[32] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 13u);
    EXPECT_EQ(std::string(buffer), "program Main;");
    std::fclose(f);
    for (const char* other : {"missing.dpr", "folder", "no/Main.dpr"
#ifndef _WIN32
                              , "fifo" // a pipe nobody writes: refused at once, never waited for
#endif
         }) {
        std::FILE* g = os::open_for_reading(dir / other);
        EXPECT_EQ(g, nullptr) << other;
        if (g != nullptr)
            std::fclose(g);
    }
}

#ifdef __linux__
// What is no regular file is not even opened to find that out: a pipe, and a
// device node of the test's own where it may make one (/dev/zero's numbers),
// are watched for any opening while the copy and the reading are refused.
TEST(OpenForReading, NoPipeOrDeviceIsOpenedToTellItsKind)
{
    TempDir dir;
    std::vector<std::string> others{dir / "fifo"};
    ASSERT_EQ(::mkfifo(others[0].c_str(), 0666), 0);
    if (::mknod((dir / "zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0)
        others.push_back(dir / "zero");
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    for (const std::string& path : others)
        ASSERT_GE(::inotify_add_watch(events, path.c_str(), IN_OPEN), 0) << path;
    for (const std::string& path : others) {
        EXPECT_EQ(os::open_for_reading(path), nullptr) << path;
        EXPECT_EQ(CopyNew(path, dir / "copy"), os::error::kAccessDenied) << path;
        EXPECT_EQ(os::copy_new(path, dir / "copy"), os::error::kAccessDenied) << path;
        EXPECT_FALSE(os::same_content(path, path)) << path;
        const auto found = [&](const std::string& p) {
            bool regular = true;
            std::ignore = os::find_entries(p, [&](const os::DirEntry& e) {
                regular = os::is_regular_entry(p, e);
                return false;
            });
            return regular;
        };
        EXPECT_FALSE(found(path)) << path << " is taken for a regular file";
    }
    char buffer[1024];
    EXPECT_LT(::read(events, buffer, sizeof buffer), 0) << "a pipe or a device was opened";
    ::close(events);
}
#endif

// One file written the safe way: a failure at any step leaves the old file
// and no temporary; a commit puts the whole new content in place.
TEST(SaveFile, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary)
{
    using os::testing::Operation;
    struct Case {
        Operation operation; // the step that fails
        bool copy;           // copy_from rather than write
    };
    const Case cases[] = {
        {Operation::kOpen, false}, {Operation::kOpen, true},     {Operation::kCopy, true},
        {Operation::kSync, false}, {Operation::kRename, false}, {Operation::kRename, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(os::testing::operation_name(c.operation)) + (c.copy ? " (copy)" : " (write)"));
        TempDir dir;
        const std::string target = dir.Write("settings.ini", "old");
        const std::string source = dir.Write("source.ini", "new");
        const os::testing::ScopedFaultHook hook([&c](Operation operation, const std::string&) {
            return operation == c.operation ? static_cast<int>(os::error::kDiskFull) : 0;
        });
        os::Error code;
        {
            os::SaveFile save(target);
            code = c.copy ? save.copy_from(source) : save.write("new");
            if (!code)
                code = save.commit();
        }
        EXPECT_EQ(code, os::error::kDiskFull);
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(Temporaries(dir.Path()), 0);
    }
}

TEST(SaveFile, ACommitReplacesTheFileWholeAndAnUncommittedOneIsRemoved)
{
    TempDir dir;
    const std::string target = dir.Write("settings.ini", "old");
#ifndef _WIN32
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
#endif
    {
        os::SaveFile save(target);
        ASSERT_EQ(save.write("written"), os::error::kSuccess);
        EXPECT_EQ(ReadFile(save.temporary()), "written");
        EXPECT_EQ(ReadFile(target), "old") << "nothing changes before the commit";
    }
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(Temporaries(dir.Path()), 0) << "a SaveFile that ends uncommitted removes its temporary";

    os::SaveFile save(target);
    ASSERT_EQ(save.write("new content"), os::error::kSuccess);
    ASSERT_EQ(save.commit(), os::error::kSuccess);
    EXPECT_EQ(ReadFile(target), "new content");
    EXPECT_EQ(Temporaries(dir.Path()), 0);
#ifndef _WIN32
    EXPECT_EQ(StatOf(target).st_mode & 0777, 0640u) << "the new content keeps the file's permission bits";
#endif

    const std::string fresh = dir / "fresh.ini";
    os::SaveFile first(fresh);
    ASSERT_EQ(first.write("first"), os::error::kSuccess);
    ASSERT_EQ(first.commit(), os::error::kSuccess);
    EXPECT_EQ(ReadFile(fresh), "first");
}

} // namespace
