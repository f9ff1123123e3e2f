// Folder search and attributes on real folders: the attribute bits, the
// wildcard rules, the error codes and stopping early.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/os.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/find.h"
#endif

namespace {

using testing_support::TempDir;

#ifdef _WIN32
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

// Hidden and read-only as each system has them: on POSIX a dot name is hidden
// and a file without write bits is read-only; Windows keeps both as attributes.
void MakeHidden([[maybe_unused]] const std::string& path)
{
#ifdef _WIN32
    const DWORD a = ::GetFileAttributesA(path.c_str());
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES) << path;
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), a | FILE_ATTRIBUTE_HIDDEN)) << path;
#endif
}

void MakeReadOnly(const std::string& path)
{
#ifdef _WIN32
    const DWORD a = ::GetFileAttributesA(path.c_str());
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES) << path;
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), a | FILE_ATTRIBUTE_READONLY)) << path;
#else
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0) << path;
#endif
}

// A folder with one entry of every kind the search tells apart; on POSIX also
// links of every kind and a FIFO.
class FindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = dir_.Mkdir("root");
        dir_.Mkdir("root/sub");
        MakeHidden(dir_.Mkdir("root/.hdir"));
        dir_.Mkdir("root/x");
        [[maybe_unused]] const std::string closed = dir_.Mkdir("root/closed");
        MakeHidden(dir_.Write("root/.hidden", "h"));
        MakeReadOnly(dir_.Write("root/ro.txt", "r"));
        dir_.Write("root/Main.DPR", "program Main;");
        dir_.Write("root/other.dpr", "program Other;");
        dir_.Write("root/unit1.pas", "unit Unit1;");
        dir_.Write("root/noext", "");
#ifndef _WIN32
        ::chmod(closed.c_str(), 0555);
        ::symlink((root_ + "/sub").c_str(), (root_ + "/link-dir").c_str());
        ::symlink((root_ + "/unit1.pas").c_str(), (root_ + "/link-file").c_str());
        ::symlink((root_ + "/gone").c_str(), (root_ + "/dangling").c_str());
        ::symlink("self", (root_ + "/self").c_str());
        ::mkfifo((root_ + "/fifo").c_str(), 0644);
#endif
    }

    std::string In(const std::string& name) const { return root_ + kSep + name; }

    std::map<std::string, std::uint32_t> Find(const std::string& pattern, int* code = nullptr,
                                              os::EntryDetail detail = os::EntryDetail::kAll) const
    {
        std::map<std::string, std::uint32_t> found;
        const os::Error rc = os::find_entries(pattern, [&](const os::DirEntry& e) {
            EXPECT_TRUE(found.emplace(e.name, e.attributes).second) << "twice: " << e.name;
            return true;
        }, detail);
        if (code != nullptr)
            *code = static_cast<int>(rc.code());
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
#ifndef _WIN32
        {"link-dir", kDirectory},
        {"link-file", kArchive},
        {"dangling", kArchive},  // never taken for a folder
        {"self", kArchive},
        {"fifo", 0},
#endif
    };
    int code = -1;
    EXPECT_EQ(Find(In("*"), &code), expected);
    EXPECT_EQ(code, 0);
}

// Only the kinds: every entry is what it is with all its attributes (a link
// what it points to), a regular file without its read-only bit on POSIX,
// where the kind comes from the folder's listing without a stat.
TEST_F(FindTest, TheKindsOfEveryEntry)
{
    using namespace os;
    std::map<std::string, std::uint32_t> expected = Find(In("*"));
#ifndef _WIN32
    expected["ro.txt"] = kArchive;
#endif
    int code = -1;
    EXPECT_EQ(Find(In("*"), &code, EntryDetail::kKinds), expected);
    EXPECT_EQ(code, 0);
}

TEST_F(FindTest, WildcardsMatchAsWindowsDoes)
{
    struct Case {
        std::string pattern;
        std::set<std::string> names;
        std::set<std::string> posixOnly; // the links and the FIFO that match too
    };
    const std::set<std::string> all = {".",        "..",       "sub",       "x",         "closed",   ".hdir",
                                       ".hidden",  "ro.txt",   "Main.DPR",  "other.dpr", "unit1.pas", "noext"};
    const std::set<std::string> special = {"link-dir", "link-file", "dangling", "self", "fifo"};
    const Case cases[] = {
        {"*", all, special},
        {"*.*", all, special},
        {"*.dpr", {"Main.DPR", "other.dpr"}, {}},
        {"*.DpR", {"Main.DPR", "other.dpr"}, {}},
        {"main.*", {"Main.DPR"}, {}},
        {"?ain.dpr", {"Main.DPR"}, {}},
        {"?", {".", "x"}, {}},
        {"??", {".."}, {}},
        {"*.pa?", {"unit1.pas"}, {}},
        {"u*1*", {"unit1.pas"}, {}},
        {"*i*", {"unit1.pas", ".hidden", ".hdir", "Main.DPR"}, {"link-dir", "link-file", "dangling", "fifo"}},
        {"link-*", {}, {"link-dir", "link-file"}},
        {"*e*x*", {"noext"}, {}},
        {".*", {".", "..", ".hdir", ".hidden"}, {}},
        {"*t", {"noext", "ro.txt"}, {}},
        {"**d", {"closed"}, {}},
        {"**d*", {"closed", ".hdir", ".hidden", "Main.DPR", "other.dpr"}, {"link-dir", "dangling"}},
        {"su?", {"sub"}, {}},
        {"sub?", {}, {}},
    };
    for (const Case& c : cases) {
        std::set<std::string> expected = c.names;
#ifndef _WIN32
        expected.insert(c.posixOnly.begin(), c.posixOnly.end());
#endif
        int code = -1;
        std::set<std::string> names;
        for (const auto& [name, attributes] : Find(In(c.pattern), &code))
            names.insert(name);
        EXPECT_EQ(names, expected) << c.pattern;
        EXPECT_EQ(code, expected.empty() ? os::error::kFileNotFound : 0) << c.pattern;
    }
}

#ifndef _WIN32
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

#endif

TEST_F(FindTest, OnePathWithoutWildcardsAndTheErrorCodes)
{
    using namespace os;
    // Windows answers a file searched as a folder with 267 and a missing folder
    // with a trailing delimiter with 3; Wine says 123 and 2 there.
    const bool wine = testing_support::RunningUnderWine();
    const int notAFolder = wine ? error::kInvalidName : error::kNotADirectory;
    const int missingFolder = wine ? error::kFileNotFound : error::kPathNotFound;
    struct Case {
        std::string pattern;
        int code;
        std::map<std::string, std::uint32_t> found;
    };
    const Case cases[] = {
        {In("sub"), 0, {{"sub", kDirectory}}},
        {In("Main.DPR"), 0, {{"Main.DPR", kArchive}}},
#ifdef _WIN32
        {In("main.dpr"), 0, {{"Main.DPR", kArchive}}}, // names are found in any case there
#endif
        {In(".hdir"), 0, {{".hdir", kDirectory | kHidden}}},
        {In("ro.txt"), 0, {{"ro.txt", kArchive | kReadOnly}}},
#ifndef _WIN32
        {In("link-dir"), 0, {{"link-dir", kDirectory}}},
        {In("link-file"), 0, {{"link-file", kArchive}}},
        {In("dangling"), error::kFileNotFound, {}},
        {In("self"), error::kCantResolveFilename, {}},
#endif
        // "." and ".." are resolved on the text first: the entry found is the folder's own.
        {In("sub" + kSep + ".."), 0, {{"root", kDirectory}}},
        {In("sub" + kSep + "."), 0, {{"sub", kDirectory}}},
        {In("sub" + kSep + ".." + kSep + "Main.DPR"), 0, {{"Main.DPR", kArchive}}},
        {In("sub" + kSep + ".." + kSep + "*.dpr"), 0, {{"Main.DPR", kArchive}, {"other.dpr", kArchive}}},
        {In("missing" + kSep + ".." + kSep + "ro.txt"), 0, {{"ro.txt", kArchive | kReadOnly}}},
        {In("missing.dpr"), error::kFileNotFound, {}},
        {In("missing" + kSep + "Main.dpr"), error::kPathNotFound, {}},
        {In("missing" + kSep + "*"), error::kPathNotFound, {}},
        {In("nomatch*"), error::kFileNotFound, {}},
        {In("sub" + kSep + "*.dpr"), error::kFileNotFound, {}},
        {In("unit1.pas" + kSep + "*"), notAFolder, {}},
        {In(""), error::kFileNotFound, {}},
        {In("missing" + kSep), missingFolder, {}},
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(Find(c.pattern, &code), c.found) << c.pattern;
        EXPECT_EQ(code, c.code) << c.pattern;
    }
}

TEST_F(FindTest, RelativePatternsSearchTheWorkingDirectory)
{
    ASSERT_EQ(os::set_cwd(In("sub")), os::error::kSuccess);
    dir_.Write("root/sub/Calc.dpr");
    int code = -1;
    EXPECT_EQ(Find("*.dpr", &code), (std::map<std::string, std::uint32_t>{{"Calc.dpr", os::kArchive}}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Find(".." + kSep + "Main.DPR", &code),
              (std::map<std::string, std::uint32_t>{{"Main.DPR", os::kArchive}}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Find(".." + kSep + "sub" + kSep + "*.dpr", &code).size(), 1u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Find("Calc.dpr", &code).size(), 1u);
}

TEST_F(FindTest, StopsWhenTheCallbackSaysSo)
{
    int calls = 0;
    EXPECT_EQ(os::find_entries(In("*"), [&](const os::DirEntry&) { return ++calls < 3; }), os::error::kSuccess);
    EXPECT_EQ(calls, 3);
}

#ifndef _WIN32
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
#endif

TEST_F(FindTest, AttributesOfOnePath)
{
    using namespace os;
    struct Case {
        std::string path;
        std::optional<std::uint32_t> attributes;
    };
    const Case cases[] = {
        {In("sub"), kDirectory},
        {In("sub" + kSep), kDirectory},
        {In("sub" + kSep + ".."), kDirectory},
        {In(".hdir"), kDirectory | kHidden},
        {In(".hdir" + kSep), kDirectory | kHidden},
        {In(".hidden"), kArchive | kHidden},
        {In("ro.txt"), kArchive | kReadOnly},
#ifdef _WIN32
        {In("main.dpr"), kArchive},
#else
        {In("main.dpr"), std::nullopt},
        {In("link-dir"), kDirectory},
        {In("dangling"), kArchive},
        {In("self"), kArchive},
        {"/", kDirectory},
#endif
        {In("missing"), std::nullopt},
        {In("missing" + kSep + "x"), std::nullopt},
        {In("Main.DPR" + kSep), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::attributes(c.path), c.attributes) << c.path;
}

} // namespace
