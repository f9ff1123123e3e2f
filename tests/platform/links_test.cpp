// The OS layer's services for snapshots: a second name for a file, the
// removal of a folder with all it holds, and a kept copy found the same by
// its times without a read of its bytes, where that is proved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fault_injection.h"
#include "platform/os.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;

TEST(LinkFile, TheSecondNameIsTheSameFileAndNothingIsReplaced)
{
    TempDir dir;
    const std::string from = dir.Write("a/Unit1.pas", "unit Unit1;");
    const std::string to = dir.Mkdir("b") + "/Unit1.pas";
    ASSERT_FALSE(os::link_file(from, to));
    EXPECT_EQ(os::file_id(from), os::file_id(to));
    EXPECT_EQ(os::entry_kind(to), os::EntryKind::kLink) << "a file with two names";

    const std::string taken = dir.Write("b/Unit2.pas", "mine");
    EXPECT_TRUE(os::already_exists(os::link_file(from, taken)));
    EXPECT_EQ(ReadFile(taken), "mine");

    const std::string refused = dir / "b/Unit3.pas";
    const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string& path) {
        return operation == os::testing::Operation::kLink && path == refused ? static_cast<int>(os::error::kNotSupported)
                                                                             : 0;
    });
    EXPECT_EQ(os::link_file(from, refused), os::error::kNotSupported);
    EXPECT_FALSE(Exists(refused));
}

TEST(RemoveTree, EverythingInTheFolderGoesButNothingALinkLeadsTo)
{
    TempDir dir;
    const std::string outside = dir.Write("outside/Unit1.pas", "kept");
    const std::string tree = dir.Mkdir("tree");
    dir.Write("tree/Main.dpr", "program Main;");
    dir.Write("tree/sub/deeper/Unit2.pas", "unit Unit2;");
    const std::string readOnly = dir.Write("tree/sub/Unit3.pas", "read-only");
    ASSERT_FALSE(os::link_file(outside, dir / "tree/sub/Unit1.pas"));
#ifdef _WIN32
    ASSERT_TRUE(std::filesystem::exists(readOnly));
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    // The shared file keeps its attribute under its other name.
    std::filesystem::permissions(outside, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
#else
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "tree/link").c_str()), 0);
#endif
    ASSERT_FALSE(os::remove_tree(tree));
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(ReadFile(outside), "kept");
#ifdef _WIN32
    const auto a = os::attributes(outside);
    ASSERT_TRUE(a);
    EXPECT_TRUE(*a & os::kReadOnly) << "the other name's attribute was taken off";
    std::filesystem::permissions(outside, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
#endif
}

TEST(RemoveTree, AnEntryThatCannotBeRemovedStopsItAndLeavesTheRest)
{
    TempDir dir;
    const std::string tree = dir.Mkdir("tree");
    dir.Write("tree/a/Unit1.pas", "1");
    const std::string stuck = dir.Write("tree/a/Unit2.pas", "2");
    const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string& path) {
        return operation == os::testing::Operation::kUnlink && path == stuck ? static_cast<int>(os::error::kAccessDenied)
                                                                            : 0;
    });
    EXPECT_EQ(os::remove_tree(tree), os::error::kAccessDenied);
    EXPECT_EQ(ReadFile(stuck), "2");
    EXPECT_TRUE(Exists(tree));
}

#ifdef __linux__
// The bytes the process has read so far (/proc/self/io's rchar).
long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// Changes path's change time and nothing else: its mode set to what it is.
void Touch(const std::string& path)
{
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_EQ(::chmod(path.c_str(), st.st_mode & 07777), 0);
}

struct timespec ChangeTime(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ctim;
}

bool Before(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Returns once a file changed now, probe, has a change time later than path's.
void WaitForTheTickAfter(const std::string& path, const std::string& probe)
{
    std::ofstream(probe).put('t');
    for (int i = 0; i < 100000 && !Before(ChangeTime(path), ChangeTime(probe)); ++i)
        Touch(probe);
    ASSERT_TRUE(Before(ChangeTime(path), ChangeTime(probe)));
}

// A copy made after its source last changed, and its folder changed after
// the copy: its bytes are the source's without a read. Any later change of
// the source or of the copy, even one that keeps size and time, has the
// bytes read again.
TEST(KeptCopy, TheTimesProveACopyTheSameOnlyWhileNeitherChangedSince)
{
    TempDir dir;
    const std::string source = dir.Write("p/Big.res", std::string(1 << 20, 'x'));
    const std::string folder = dir.Mkdir("backup");
    const std::string copy = folder + "/Big.res";
    // The copy is made in a later tick of the clock than the source's last
    // change: within one tick the times prove nothing, and the bytes are read.
    WaitForTheTickAfter(source, dir / "tick");
    ASSERT_FALSE(os::copy_new(source, copy));
    if (!os::folder_seal(folder))
        GTEST_SKIP() << "no trustworthy change times on the file system of " << folder;
    // The folder's change comes after the copy's, in a later tick of the clock.
    for (int i = 0; i < 100000 && !Before(ChangeTime(copy), ChangeTime(folder)); ++i)
        Touch(folder);
    ASSERT_TRUE(Before(ChangeTime(copy), ChangeTime(folder)));

    const auto readsFor = [&](const os::KeptCopy& kept, bool same) {
        const long long before = BytesRead();
        EXPECT_EQ(os::same_content(source, copy, kept), same);
        return BytesRead() - before;
    };
    const os::KeptCopy sealed{false, os::folder_seal(folder)};
    EXPECT_LT(readsFor(sealed, true), 1 << 16) << "the bytes were read";
    EXPECT_GE(readsFor({}, true), 2 << 20) << "without a seal the bytes are compared";

    // The copy written over with other bytes, its size and time put back.
    struct stat st;
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    {
        std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1000);
        f.put('y');
    }
    const struct timespec back[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), back, 0), 0);
    EXPECT_GE(readsFor(sealed, false), 1000);

    // The source changed after the copy was made (here only its change time).
    ASSERT_FALSE(os::remove_file(copy));
    WaitForTheTickAfter(source, dir / "tick");
    ASSERT_FALSE(os::copy_new(source, copy));
    for (int i = 0; i < 100000 && !Before(ChangeTime(copy), ChangeTime(folder)); ++i)
        Touch(folder);
    Touch(source);
    EXPECT_GE(readsFor(os::KeptCopy{false, os::folder_seal(folder)}, true), 2 << 20);
}
#endif

} // namespace
