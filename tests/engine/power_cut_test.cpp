// A power cut after a BackUp, on a real ext4 file system: a file image on a
// loop device, mounted with noauto_da_alloc (so that a rename over a file does
// not push the new data out first), cut off with EXT4_IOC_SHUTDOWN without
// flushing its journal, then mounted again from a fresh loop device. What the
// command showed as copied must be whole afterwards, and a copy that replaced
// an older one must leave either the old or the new bytes, never an empty or a
// truncated file.
//
// It needs root, loop devices and ext4 mounts; where the machine refuses any of
// them (a container, an unprivileged user) the tests are skipped with the reason.
#include <gtest/gtest.h>

#ifdef __linux__

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/commands.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif

namespace {

using testing_support::ReadFile;
using testing_support::CommandRunner;
using testing_support::TempDir;
using Files = std::map<std::string, std::string>;

// The shutdown mode of a power cut: what the journal has not committed is lost.
constexpr __u32 kGoingNoLogFlush = 2;
constexpr int kUnits = 100;

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// The first of the usual places (and then the PATH) that holds program.
std::string FindProgram(const std::string& program)
{
    std::vector<std::string> dirs = {"/usr/sbin", "/sbin"};
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        for (std::size_t start = 0; start <= all.size();) {
            const std::size_t end = std::min(all.find(':', start), all.size());
            dirs.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const std::string& d : dirs) {
        const std::string p = d + "/" + program;
        if (!d.empty() && ::access(p.c_str(), X_OK) == 0)
            return p;
    }
    return {};
}

// Runs a program with its output dropped; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& args)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The content of a project file: distinct per file and version, a few KB, and
// of another size in each version, so that a cut-off copy shows.
std::string Content(const std::string& name, const std::string& version, int n)
{
    std::string s = "{ " + name + ", " + version + " }\n";
    const std::size_t size = 2000 + static_cast<std::size_t>(n * 37 % 3000) + (version == "new" ? 700 : 0);
    while (s.size() < size)
        s += "  " + version + " line " + std::to_string(s.size()) + " of " + name + "\n";
    return s;
}

// Puts this process in a mount namespace of its own, once: a mount made here
// then goes with the process however it ends, even when it crashes, and never
// shows outside it. Where that is refused, the tests' own unmounting remains.
void PrivateMounts()
{
    static const bool done = [] {
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)done;
}

// Binds a loop device to the backing file, to detach itself on its last close.
bool Bind(int device, int backing)
{
    loop_config config{};
    config.fd = static_cast<__u32>(backing);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (::ioctl(device, LOOP_CONFIGURE, &config) == 0)
        return true;
    if (errno != EINVAL && errno != ENOTTY)
        return false;
    // Kernels before 5.8 have no LOOP_CONFIGURE.
    if (::ioctl(device, LOOP_SET_FD, backing) != 0)
        return false;
    loop_info64 info{};
    info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (::ioctl(device, LOOP_SET_STATUS64, &info) == 0)
        return true;
    const int e = errno;
    ::ioctl(device, LOOP_CLR_FD, 0);
    errno = e;
    return false;
}

// The cut comes right after the command has shown its result, or a few
// seconds later, when the journal's periodic commit has written what it holds.
class PowerCut : public ::testing::TestWithParam<bool> {
protected:
    TempDir tmp;
    std::string image = tmp / "ext4.img";
    std::string mnt = tmp / "mnt";
    std::string projectFile = tmp / "Big/Main.dpr";
    std::string backup = mnt + "/Big_Main_backup";
    CommandRunner w;

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount a file system";
        if (::access("/dev/loop-control", F_OK) != 0)
            GTEST_SKIP() << "no /dev/loop-control";
        const std::string mkfs = FindProgram("mkfs.ext4");
        if (mkfs.empty())
            GTEST_SKIP() << "no mkfs.ext4 (e2fsprogs)";
        {
            const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0) << ErrnoText("image");
            ASSERT_EQ(::ftruncate(fd, 32 << 20), 0);
            ::close(fd);
        }
        ASSERT_TRUE(RunProgram({mkfs, "-q", "-F", "-b", "4096", image})) << "mkfs.ext4 failed";
        tmp.Mkdir("mnt");
        PrivateMounts();
        std::string why;
        if (!Mount(why))
            GTEST_SKIP() << "cannot mount an ext4 image here: " << why;

        WriteProject("old");
        w.selected = projectFile;
        w.saveOther = true;
        w.saveText = mnt;
    }

    void TearDown() override { Unmount(); }

    // Attaches the image to a free loop device that detaches itself once the
    // file system on it is unmounted, and mounts it.
    bool Mount(std::string& why)
    {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0)
            return why = ErrnoText("/dev/loop-control"), false;
        const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        bool ok = false;
        // Another program may take the free device first: then ask again.
        for (int attempt = 0; attempt < 20 && !ok; ++attempt) {
            const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (n < 0) {
                why = ErrnoText("LOOP_CTL_GET_FREE");
                break;
            }
            device_ = "/dev/loop" + std::to_string(n);
            const int fd = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                why = ErrnoText(device_);
                break;
            }
            if (!Bind(fd, backing)) {
                why = ErrnoText("binding " + device_);
                ::close(fd);
                if (errno == EBUSY)
                    continue;
                break;
            }
            // The mount holds the device from here on; the device's last close detaches it.
            if (::mount(device_.c_str(), mnt.c_str(), "ext4", 0, "noauto_da_alloc") == 0)
                ok = mounted_ = true;
            else
                why = ErrnoText("mount " + device_);
            ::close(fd);
            break;
        }
        ::close(backing);
        ::close(control);
        return ok;
    }

    void Unmount()
    {
        if (!mounted_)
            return;
        // The commands move the working directory; it must not hold the mount.
        ::chdir("/");
        if (::umount2(mnt.c_str(), 0) != 0)
            ::umount2(mnt.c_str(), MNT_DETACH);
        mounted_ = false;
    }

    // Another program's fsync: the journal commits what it holds (as its
    // periodic commit does a few seconds later), but data still waiting to be
    // written stays where it is.
    void CommitJournal()
    {
        const std::string other = mnt + "/other-program.txt";
        const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << ErrnoText(other);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }

    void SyncFileSystem()
    {
        const int fd = ::open(mnt.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << ErrnoText(mnt);
        ASSERT_EQ(::syncfs(fd), 0) << ErrnoText("syncfs");
        ::close(fd);
    }

    // The power goes: the file system stops without writing anything more.
    // Then the machine comes back and the disk is mounted again.
    void CutPowerAndRemount()
    {
        if (GetParam()) {
            ASSERT_NO_FATAL_FAILURE(CommitJournal());
        }
        const int fd = ::open(mnt.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << ErrnoText(mnt);
        __u32 flags = kGoingNoLogFlush;
        ASSERT_EQ(::ioctl(fd, EXT4_IOC_SHUTDOWN, &flags), 0) << ErrnoText("EXT4_IOC_SHUTDOWN");
        ::close(fd);
        Unmount();
        std::string why;
        ASSERT_TRUE(Mount(why)) << why;
    }

    void WriteProject(const std::string& version)
    {
        std::string source = "program Main;\r\n{ " + version + " }\r\nuses\r\n";
        for (int n = 1; n <= kUnits; ++n)
            source += "  Unit" + std::to_string(n) + " in 'Unit" + std::to_string(n) + ".pas'" +
                      (n < kUnits ? ",\r\n" : ";\r\n");
        source += "begin\r\nend.\r\n";
        tmp.Write("Big/Main.dpr", source);
        tmp.Write("Big/Main.res", Content("Main.res", version, 0));
        for (int n = 1; n <= kUnits; ++n) {
            const std::string name = "Unit" + std::to_string(n) + ".pas";
            tmp.Write("Big/" + name, Content(name, version, n));
        }
        sources_[version] = testing_support::Snapshot(tmp / "Big");
    }

    // One BackUp that must list every file with no notice.
    void BackUp()
    {
        w.RunCommand(dpr::kBackUp);
        ASSERT_EQ(w.FileList().size(), kUnits + 2u);
        ASSERT_FALSE(w.NoticeVisible());
    }

    // The names of the listed files whose backup holds none of the given versions,
    // with what they hold.
    std::vector<std::string> NotWhole(const std::vector<std::string>& versions)
    {
        std::vector<std::string> bad;
        for (const std::string& name : w.FileList()) {
            const std::string path = backup + "/" + name;
            struct stat st;
            bool whole = false;
            if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                const std::string content = ReadFile(path);
                for (const std::string& v : versions)
                    whole = whole || content == sources_.at(v).at(name);
            }
            if (!whole)
                bad.push_back(name + (::lstat(path.c_str(), &st) == 0
                                          ? " (" + std::to_string(st.st_size) + " bytes)"
                                          : std::string(" (missing)")));
        }
        return bad;
    }

    static std::string Summary(const std::vector<std::string>& bad)
    {
        std::string s = std::to_string(bad.size()) + " of " + std::to_string(kUnits + 2) + " files, e.g.";
        for (std::size_t k = 0; k < bad.size() && k < 5; ++k)
            s += " " + bad[k];
        return s;
    }

    std::map<std::string, Files> sources_;  // version => project file name => content

private:
    std::string device_;
    bool mounted_ = false;
};

TEST_P(PowerCut, AfterAReplacingBackUpEveryCopyHoldsItsOldOrItsNewBytes)
{
    ASSERT_NO_FATAL_FAILURE(BackUp());
    ASSERT_NO_FATAL_FAILURE(SyncFileSystem());
    WriteProject("new");
    ASSERT_NO_FATAL_FAILURE(BackUp());
    ASSERT_NO_FATAL_FAILURE(CutPowerAndRemount());
    const std::vector<std::string> bad = NotWhole({"old", "new"});
    EXPECT_TRUE(bad.empty()) << "neither old nor new after the cut: " << Summary(bad);
}

TEST_P(PowerCut, AfterABackUpIntoANewFolderEveryListedFileIsWhole)
{
    ASSERT_NO_FATAL_FAILURE(BackUp());
    ASSERT_NO_FATAL_FAILURE(CutPowerAndRemount());
    const std::vector<std::string> bad = NotWhole({"old"});
    EXPECT_TRUE(bad.empty()) << "not whole after the cut: " << Summary(bad);
}

INSTANTIATE_TEST_SUITE_P(Cut, PowerCut, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "AfterTheJournalCommitted" : "RightAfterTheCommand";
});

} // namespace

#endif // __linux__
