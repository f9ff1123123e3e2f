// Folder search and attributes on real folders: the attribute bits, the
// wildcard rules, the error codes and stopping early.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/os.h"
#ifndef _WIN32
#include "platform/posix/find.h"
#endif
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testing_support::TempDir;

#ifndef _WIN32

// A folder with one entry of every kind the search tells apart.
class FindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = dir_.Mkdir("root");
        dir_.Mkdir("root/sub");
        dir_.Mkdir("root/.hdir");
        dir_.Mkdir("root/x");
        const std::string closed = dir_.Mkdir("root/closed");
        ::chmod(closed.c_str(), 0555);
        dir_.Write("root/.hidden", "h");
        const std::string ro = dir_.Write("root/ro.txt", "r");
        ::chmod(ro.c_str(), 0444);
        dir_.Write("root/Main.DPR", "program Main;");
        dir_.Write("root/other.dpr", "program Other;");
        dir_.Write("root/unit1.pas", "unit Unit1;");
        dir_.Write("root/noext", "");
        ::symlink((root_ + "/sub").c_str(), (root_ + "/link-dir").c_str());
        ::symlink((root_ + "/unit1.pas").c_str(), (root_ + "/link-file").c_str());
        ::symlink((root_ + "/gone").c_str(), (root_ + "/dangling").c_str());
        ::symlink("self", (root_ + "/self").c_str());
        ::mkfifo((root_ + "/fifo").c_str(), 0644);
    }

    std::map<std::string, std::uint32_t> Find(const std::string& pattern, int* code = nullptr) const
    {
        std::map<std::string, std::uint32_t> found;
        const int rc = os::find_entries(pattern, [&](const os::DirEntry& e) {
            EXPECT_TRUE(found.emplace(e.name, e.attributes).second) << "twice: " << e.name;
            return true;
        });
        if (code != nullptr)
            *code = rc;
        return found;
    }

    TempDir dir_;
    std::string root_;
};

TEST_F(FindTest, EveryEntryCarriesItsWindowsAttributes)
{
    using namespace os;
    const std::map<std::string, std::uint32_t> expected = {
        {".", kDirectory},
        {"..", kDirectory},
        {"sub", kDirectory},
        {"x", kDirectory},
        {"closed", kDirectory},  // a folder without write bits still lists
        {".hdir", kDirectory | kHidden},
        {".hidden", kArchive | kHidden},
        {"ro.txt", kArchive | kReadOnly},
        {"Main.DPR", kArchive},
        {"other.dpr", kArchive},
        {"unit1.pas", kArchive},
        {"noext", kArchive},
        {"link-dir", kDirectory},
        {"link-file", kArchive},
        {"dangling", kArchive},  // never taken for a folder
        {"self", kArchive},
        {"fifo", 0},
    };
    int code = -1;
    EXPECT_EQ(Find(root_ + "/*", &code), expected);
    EXPECT_EQ(code, 0);
}

TEST_F(FindTest, WildcardsMatchAsWindowsDoes)
{
    struct Case {
        std::string pattern;
        std::set<std::string> names;
    };
    const std::set<std::string> all = {".",      "..",        "sub",       "x",        "closed",   ".hdir",
                                       ".hidden", "ro.txt",   "Main.DPR",  "other.dpr", "unit1.pas", "noext",
                                       "link-dir", "link-file", "dangling", "self",      "fifo"};
    const Case cases[] = {
        {"*", all},
        {"*.*", all},
        {"*.dpr", {"Main.DPR", "other.dpr"}},
        {"*.DpR", {"Main.DPR", "other.dpr"}},
        {"main.*", {"Main.DPR"}},
        {"?ain.dpr", {"Main.DPR"}},
        {"?", {".", "x"}},
        {"??", {".."}},
        {"*.pa?", {"unit1.pas"}},
        {"u*1*", {"unit1.pas"}},
        {"*i*", {"link-dir", "link-file", "unit1.pas", ".hidden", ".hdir", "Main.DPR", "dangling", "fifo"}},
        {"link-*", {"link-dir", "link-file"}},
        {"*e*x*", {"noext"}},
        {".*", {".", "..", ".hdir", ".hidden"}},
        {"*t", {"noext", "ro.txt"}},
        {"**d", {"closed"}},
        {"**d*", {"closed", ".hdir", ".hidden", "Main.DPR", "other.dpr", "link-dir", "dangling"}},
        {"su?", {"sub"}},
        {"sub?", {}},
    };
    for (const Case& c : cases) {
        int code = -1;
        std::set<std::string> names;
        for (const auto& [name, attributes] : Find(root_ + "/" + c.pattern, &code))
            names.insert(name);
        EXPECT_EQ(names, c.names) << c.pattern;
        EXPECT_EQ(code, c.names.empty() ? os::error::kFileNotFound : 0) << c.pattern;
    }
}

TEST(WildcardMatch, StepsByCharacterInADoubleBytePage)
{
    const os::CodePage cp932 = os::CodePage::Cp932();
    struct Case {
        const char* what;
        std::string pattern;
        std::string name;
        bool match;
    };
    const Case cases[] = {
        {"? takes a whole kanji", "?.dpr", "\x95\x5C.dpr", true},
        {"?? is two characters, not one kanji", "??.dpr", "\x95\x5C.dpr", false},
        {"* runs over kanji", "*.dpr", "\x95\x5C\x83\x5C.dpr", true},
        {"a kanji matches itself", "\x95\x5C*", "\x95\x5C" "a.pas", true},
        {"a backslash trail byte is no backslash", "*\\*", "\x95\x5C.pas", false},
        {"a trail byte a is not a trail byte A", "\x83\x61*", "\x83\x41.pas", false},
        {"kana ending the name", "*\x83\x5C", "Unit\x83\x5C", true},
        {"a * match never starts on a trail byte", "*\x5C.pas", "\x95\x5C.pas", false},
        {"ASCII ignores case", "MAIN.*", "main.dpr", true},
        {"nothing left for ?", "Main.dpr?", "Main.dpr", false},
        {"empty name", "*", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::detail::wildcard_match(c.pattern, c.name, cp932), c.match) << c.what;
}

TEST_F(FindTest, OnePathWithoutWildcardsAndTheErrorCodes)
{
    using namespace os;
    struct Case {
        std::string pattern;
        int code;
        std::map<std::string, std::uint32_t> found;
    };
    const Case cases[] = {
        {root_ + "/sub", 0, {{"sub", kDirectory}}},
        {root_ + "/Main.DPR", 0, {{"Main.DPR", kArchive}}},
        {root_ + "/.hdir", 0, {{".hdir", kDirectory | kHidden}}},
        {root_ + "/link-dir", 0, {{"link-dir", kDirectory}}},
        {root_ + "/link-file", 0, {{"link-file", kArchive}}},
        {root_ + "/dangling", error::kFileNotFound, {}},
        {root_ + "/self", error::kCantResolveFilename, {}},
        {root_ + "/sub/..", 0, {{"..", kDirectory}}},
        {root_ + "/missing.dpr", error::kFileNotFound, {}},
        {root_ + "/missing/Main.dpr", error::kPathNotFound, {}},
        {root_ + "/missing/*", error::kPathNotFound, {}},
        {root_ + "/nomatch*", error::kFileNotFound, {}},
        {root_ + "/sub/*.dpr", error::kFileNotFound, {}},
        {root_ + "/unit1.pas/*", error::kDirectory, {}},
        {root_ + "/", error::kFileNotFound, {}},
        {root_ + "/missing/", error::kPathNotFound, {}},
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(Find(c.pattern, &code), c.found) << c.pattern;
        EXPECT_EQ(code, c.code) << c.pattern;
    }
}

TEST_F(FindTest, RelativePatternsSearchTheWorkingDirectory)
{
    ASSERT_EQ(os::set_cwd(root_ + "/sub"), 0);
    dir_.Write("root/sub/Calc.dpr");
    int code = -1;
    EXPECT_EQ(Find("*.dpr", &code), (std::map<std::string, std::uint32_t>{{"Calc.dpr", os::kArchive}}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Find("../Main.DPR", &code), (std::map<std::string, std::uint32_t>{{"Main.DPR", os::kArchive}}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Find("Calc.dpr", &code).size(), 1u);
}

TEST_F(FindTest, StopsWhenTheCallbackSaysSo)
{
    int calls = 0;
    EXPECT_EQ(os::find_entries(root_ + "/*", [&](const os::DirEntry&) { return ++calls < 3; }), 0);
    EXPECT_EQ(calls, 3);
}

TEST_F(FindTest, FolderThatCannotBeReadIsAccessDenied)
{
    const std::string locked = dir_.Mkdir("locked");
    dir_.Write("locked/Main.dpr");
    ASSERT_EQ(::chmod(locked.c_str(), 0700), 0);
    EXPECT_EQ(testing_support::RunAsUnprivileged([&] {
                  return os::find_entries(locked + "/*", [](const os::DirEntry&) { return true; }) ==
                         os::error::kAccessDenied;
              }),
              0);
}

TEST_F(FindTest, AttributesOfOnePath)
{
    using namespace os;
    struct Case {
        std::string path;
        std::optional<std::uint32_t> attributes;
    };
    const Case cases[] = {
        {root_ + "/sub", kDirectory},
        {root_ + "/sub/", kDirectory},
        {root_ + "/sub/..", kDirectory},
        {root_ + "/.hdir", kDirectory | kHidden},
        {root_ + "/.hdir/", kDirectory | kHidden},
        {root_ + "/.hidden", kArchive | kHidden},
        {root_ + "/ro.txt", kArchive | kReadOnly},
        {root_ + "/link-dir", kDirectory},
        {root_ + "/dangling", kArchive},
        {root_ + "/self", kArchive},
        {"/", kDirectory},
        {root_ + "/missing", std::nullopt},
        {root_ + "/missing/x", std::nullopt},
        {root_ + "/Main.DPR/", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::attributes(c.path), c.attributes) << c.path;
}

#endif // !_WIN32

} // namespace
