// Full paths worked out as text against the working directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using testing_support::TempDir;

#ifdef _WIN32
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

// The path with every '/' written as the native delimiter.
std::string Native(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = kSep[0];
    return path;
}

TEST(FullPath, ResolvesDotsAsTextAgainstTheWorkingDirectory)
{
    TempDir dir;
    const std::string cwd = dir.Mkdir("a/b");
    ASSERT_EQ(os::set_cwd(cwd), os::error::kSuccess);
#ifdef _WIN32
    const std::string root = dir.Path().substr(0, 3); // "C:\"
#else
    const std::string root = "/";
#endif

    struct Case {
        std::string path;
        std::string full;
    };
    std::vector<Case> cases = {
        {".", cwd},
        {"./", cwd + kSep},
        {"..", dir / "a"},
        {"../", dir / "a/"},
        {"../..", dir.Path()},
        {"Main.dpr", cwd + kSep + "Main.dpr"},
        {"sub/", cwd + kSep + "sub" + kSep},
        {"./x/../y", cwd + kSep + "y"},
        {"x//y///z", cwd + Native("/x/y/z")},
        {"../../a/./b/Main.dpr", cwd + kSep + "Main.dpr"},
        {root, root},
        {root + "..", root},
        {root + "../../usr", root + "usr"},
        {root + "usr///lib/", root + Native("usr/lib/")},
        {root + "usr/./lib/..", root + "usr"},
        {root + "usr/lib/.", root + Native("usr/lib")},
        {root + "a/b/../../..", root},
    };
#ifdef _WIN32
    // What only Windows paths have: '/' is a delimiter too (below), a lone delimiter
    // names the root of the working directory's drive, and a drive with no
    // delimiter names that drive's working directory.
    cases.push_back({"\\", root});
    cases.push_back({"\\Windows\\..\\usr", root + "usr"});
    cases.push_back({root.substr(0, 2) + "Main.dpr", cwd + "\\Main.dpr"});
    cases.push_back({root + "usr\\lib\\..\\..\\..\\..", root});
    // A CP932 name whose trail byte is a backslash is one component.
    if (os::PathCodePage().WindowsId() == 932)
#endif
        cases.push_back({"\x95\x5C" + kSep + "..", cwd});
    for (const Case& c : cases)
        EXPECT_EQ(os::full_path(Native(c.path)), c.full) << c.path;
#ifdef _WIN32
    for (const Case& c : {Case{"x/y\\z", cwd + "\\x\\y\\z"}, Case{"./x/../", cwd + "\\"},
                          Case{root.substr(0, 2) + "/usr//lib", root + "usr\\lib"}})
        EXPECT_EQ(os::full_path(c.path), c.full) << c.path << " as written";
#endif
}

#ifndef _WIN32
TEST(FullPath, NeverGoesThroughALink)
{
    TempDir dir;
    const std::string cwd = dir.Mkdir("a/b");
    dir.Mkdir("elsewhere/deep/deeper");
    // A link whose ".." on disk is elsewhere/deep, not the folder holding the link.
    ASSERT_EQ(::symlink((dir / "elsewhere/deep/deeper").c_str(), (cwd + "/link").c_str()), 0);
    ASSERT_EQ(os::set_cwd(cwd), os::error::kSuccess);
    EXPECT_EQ(os::full_path("link/.."), cwd);
    EXPECT_EQ(os::full_path("link/../Main.dpr"), cwd + "/Main.dpr");
    EXPECT_EQ(os::full_path("//"), "/");
    EXPECT_EQ(os::full_path("//usr///lib/"), "/usr/lib/");
}
#endif

TEST(UniversalName, ALocalPathHasNone)
{
    TempDir dir;
    const std::string file = dir.Write("Main.dpr");
    for (const std::string& path : {dir.Path(), file, dir / "missing/Main.dpr"})
        EXPECT_FALSE(os::universal_name(path).has_value()) << path;
#ifndef _WIN32
    EXPECT_FALSE(os::universal_name("/usr/lib").has_value());
    EXPECT_FALSE(os::universal_name("Z:\\share\\x").has_value());
#endif
}

} // namespace
