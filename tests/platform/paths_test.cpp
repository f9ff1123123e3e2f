// Full paths worked out as text against the working directory.
#include <gtest/gtest.h>

#include <string>

#include "platform/os.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using testing_support::TempDir;

#ifndef _WIN32

TEST(FullPath, ResolvesDotsAsTextAgainstTheWorkingDirectory)
{
    TempDir dir;
    const std::string cwd = dir.Mkdir("a/b");
    dir.Mkdir("elsewhere/deep/deeper");
    // A link whose ".." on disk is elsewhere/deep, not the folder holding the link.
    ASSERT_EQ(::symlink((dir / "elsewhere/deep/deeper").c_str(), (cwd + "/link").c_str()), 0);
    ASSERT_EQ(os::set_cwd(cwd), 0);

    struct Case {
        std::string path;
        std::string full;
    };
    const Case cases[] = {
        {".", cwd},
        {"./", cwd + "/"},
        {"..", dir / "a"},
        {"../", dir / "a/"},
        {"../..", dir.Path()},
        {"Main.dpr", cwd + "/Main.dpr"},
        {"sub/", cwd + "/sub/"},
        {"./x/../y", cwd + "/y"},
        {"x//y///z", cwd + "/x/y/z"},
        {"link/..", cwd},
        {"link/../Main.dpr", cwd + "/Main.dpr"},
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"/../../usr", "/usr"},
        {"//usr///lib/", "/usr/lib/"},
        {"/usr/./lib/..", "/usr"},
        {"/usr/lib/.", "/usr/lib"},
        {"/a/b/../../..", "/"},
        {"\x95\x5C/..", cwd},  // a CP932 name whose trail byte is a backslash is one component
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::full_path(c.path), c.full) << c.path;
}

TEST(UniversalName, ThereIsNone)
{
    EXPECT_FALSE(os::universal_name("/usr/lib").has_value());
    EXPECT_FALSE(os::universal_name("Z:\\share\\x").has_value());
}

#endif // !_WIN32

} // namespace
