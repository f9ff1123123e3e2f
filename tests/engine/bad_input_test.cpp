// Hostile folder contents through the tree's listing and chain: a huge folder,
// names that do not convert from the code page, a backslash inside a name, links
// that point at themselves, and folders removed while they are shown. Each one
// gives a clear result, with no crash and no hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/browse.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "platform/os.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using testing_support::TempDir;
using Listing = std::vector<std::pair<std::string, dpr::NodeImage>>;

[[maybe_unused]] Listing List(const std::string& folder, bool dirsOnly = false)
{
    Listing out;
    dpr::ListFolderEntries(folder, dirsOnly, [&](const std::string& text, dpr::NodeImage image) {
        out.emplace_back(text, image);
    });
    return out;
}

[[maybe_unused]] std::map<std::string, dpr::NodeImage> AsMap(const Listing& l)
{
    std::map<std::string, dpr::NodeImage> m;
    for (const auto& [text, image] : l)
        m[text] = image;
    return m;
}

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(BadInput, TextThatDoesNotConvertShowsAsTheReplacementCharacter)
{
    struct Case {
        const char* what;
        os::CodePage cp;
        std::string bytes;
        std::string prefix;  // what converts before the bad sequence
    };
    const Case cases[] = {
        {"a byte that never starts UTF-8", os::CodePage::Utf8(), "ok\xFF.dpr", "ok"},
        {"a UTF-8 sequence cut short", os::CodePage::Utf8(), "ab\xE8\xA1", "ab"},
        {"an encoded surrogate", os::CodePage::Utf8(), "x\xED\xA0\x80", "x"},
        {"an overlong slash", os::CodePage::Utf8(), "y\xC0\xAF", "y"},
        {"a CP932 lead byte at the end", os::CodePage::Cp932(), "Unit\x81", "Unit"},
        {"a CP932 lead byte before a byte that cannot follow it", os::CodePage::Cp932(), "u\x81\x7F", "u"},
    };
    for (const Case& c : cases) {
        const std::string utf8 = os::to_utf8(c.bytes, c.cp);
        EXPECT_EQ(utf8.substr(0, c.prefix.size()), c.prefix) << c.what;
        EXPECT_NE(utf8.find(kReplacement), std::string::npos) << c.what << ": " << utf8;
        // The result is valid UTF-8 a window can show: converting it again changes nothing.
        EXPECT_EQ(os::to_utf8(utf8, os::CodePage::Utf8()), utf8) << c.what;
    }
}

#ifndef _WIN32

// Creates an empty file with open/close, fast enough for a huge folder.
void Touch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

TEST(BadInput, AFolderWithAHundredThousandEntriesListsEachProjectAndFolderOnce)
{
    TempDir tmp;
    const std::string big = tmp.Mkdir("big");
    std::map<std::string, dpr::NodeImage> expected;
    for (int i = 0; i < 100000; ++i) {
        char name[32];
        if (i % 1000 == 0) {
            std::snprintf(name, sizeof name, "dir%06d", i);
            std::filesystem::create_directory(big + "/" + name);
            expected[std::string(name) + "/"] = dpr::kFolderImage;
            continue;
        }
        std::snprintf(name, sizeof name, i % 10 == 0 ? "p%06d.dpr" : "u%06d.pas", i);
        Touch(big + "/" + name);
        if (i % 10 == 0)
            expected[name] = dpr::kProjectImage;
    }
    const Listing listed = List(big + "/");
    EXPECT_EQ(listed.size(), expected.size()) << "an entry was listed twice or left out";
    EXPECT_EQ(AsMap(listed), expected);
    EXPECT_EQ(dpr::WorkDir(), big);

    std::size_t folders = 0;
    for (const auto& [text, image] : List(big + "/", true)) {
        EXPECT_EQ(image, dpr::kFolderImage) << text;
        ++folders;
    }
    EXPECT_EQ(folders, 100u);
}

TEST(BadInput, NamesThatDoNotConvertAreListedWithTheirBytes)
{
    TempDir tmp;
    const std::string bad = "bad\xFF\xFE.dpr";
    const std::string badDir = "dir\xC3(";
    Touch(tmp / bad);
    tmp.Mkdir(badDir);
    tmp.Write("good.dpr");
    const auto listed = AsMap(List(tmp.Path() + "/"));
    const std::map<std::string, dpr::NodeImage> expected = {
        {bad, dpr::kProjectImage}, {badDir + "/", dpr::kFolderImage}, {"good.dpr", dpr::kProjectImage}};
    EXPECT_EQ(listed, expected);
    // The window shows them with the replacement character and keeps the bytes for the path.
    EXPECT_NE(os::to_utf8(bad, os::CodePage::Utf8()).find(kReplacement), std::string::npos);
    const std::vector<std::string> chain = dpr::ChainOf(tmp / badDir, dpr::Style::posix, os::CodePage::Utf8());
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.back(), badDir + "/");
}

TEST(BadInput, ABackslashInANameIsPartOfTheNameOnPosix)
{
    TempDir tmp;
    Touch(tmp / "a\\b.dpr");
    tmp.Mkdir("x\\y");
    tmp.Mkdir("x\\y/inner");
    const std::map<std::string, dpr::NodeImage> expected = {{"a\\b.dpr", dpr::kProjectImage},
                                                            {"x\\y/", dpr::kFolderImage}};
    EXPECT_EQ(AsMap(List(tmp.Path() + "/")), expected);

    // The chain cuts only at "/", and the folder behind the backslash name lists.
    const std::vector<std::string> chain = dpr::ChainOf(tmp / "x\\y", dpr::Style::posix);
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain.back(), "x\\y/");
    std::string joined;
    for (const std::string& run : chain)
        joined += run;
    EXPECT_EQ(joined, tmp / "x\\y/");
    EXPECT_EQ(AsMap(List(joined)), (std::map<std::string, dpr::NodeImage>{{"inner/", dpr::kFolderImage}}));
    EXPECT_EQ(dpr::NameOf(tmp / "a\\b.dpr", dpr::Style::posix), "a\\b.dpr");
}

TEST(BadInput, LinksThatPointAtThemselvesNeverBecomeFoldersAndNeverHang)
{
    TempDir tmp;
    const std::string f = tmp.Path();
    ASSERT_EQ(::symlink("loop.dpr", (f + "/loop.dpr").c_str()), 0);
    ASSERT_EQ(::symlink("loopdir", (f + "/loopdir").c_str()), 0);
    ASSERT_EQ(::symlink("pong", (f + "/ping").c_str()), 0);
    ASSERT_EQ(::symlink("ping", (f + "/pong").c_str()), 0);
    ASSERT_EQ(::symlink(".", (f + "/self").c_str()), 0);  // a folder that holds itself
    tmp.Write("Main.dpr");

    const Listing listed = List(f + "/");
    const auto m = AsMap(listed);
    EXPECT_EQ(listed.size(), m.size()) << "an entry was listed twice";
    EXPECT_EQ(m.count("Main.dpr"), 1u);
    EXPECT_EQ(m.count("self/"), 1u);
    for (const char* loop : {"loop.dpr", "loopdir", "ping", "pong"})
        EXPECT_EQ(m.count(std::string(loop) + "/"), 0u) << loop << " is shown as a folder";
    for (const char* loop : {"loop.dpr", "loopdir", "ping"}) {
        EXPECT_FALSE(dpr::IsFolder(f + "/" + loop)) << loop;
        EXPECT_FALSE(dpr::IsFile(f + "/" + loop)) << loop;
    }

    // Going down the folder that holds itself, again and again, lists the same each time.
    std::string deep = f + "/";
    for (int i = 0; i < 20; ++i)
        deep += "self/";
    EXPECT_EQ(AsMap(List(deep)), m);
}

TEST(BadInput, AFolderRemovedWhileShownListsNothingAndKeepsTheWorkingDirectory)
{
    TempDir tmp;
    const std::string shown = tmp.Mkdir("shown");
    tmp.Write("shown/Main.dpr");
    tmp.Mkdir("shown/sub");
    const std::string other = tmp.Mkdir("other");
    tmp.Write("other/Other.dpr");
    ASSERT_EQ(List(shown + "/").size(), 2u);
    ASSERT_EQ(dpr::WorkDir(), shown);

    // Removed while the tree shows it: listing it again gives nothing, and the
    // working directory stays where it was.
    dpr::SetWorkDir(other);
    std::filesystem::remove_all(shown);
    EXPECT_TRUE(List(shown + "/").empty());
    EXPECT_TRUE(List(shown + "/sub/").empty());
    EXPECT_EQ(dpr::WorkDir(), other);

    // The working directory itself removed: listing it yields nothing, and the
    // tree can still go elsewhere.
    const std::string gone = tmp.Mkdir("gone");
    tmp.Write("gone/Gone.dpr");
    dpr::SetWorkDir(gone);
    std::filesystem::remove_all(gone);
    EXPECT_TRUE(List(gone + "/").empty());
    (void)dpr::ChainOf(dpr::WorkDir(), dpr::Style::posix);  // whatever it gives, it returns
    EXPECT_EQ(AsMap(List(other + "/")),
              (std::map<std::string, dpr::NodeImage>{{"Other.dpr", dpr::kProjectImage}}));
    EXPECT_EQ(dpr::WorkDir(), other);
}

#endif // !_WIN32

} // namespace
