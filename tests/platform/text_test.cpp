// Code page text: conversion to and from UTF-8, upper case under the locale,
// comparison ignoring case, and the locale's own code page.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "platform/os.h"

namespace {

// Runs each test under a locale whose case rules know more than ASCII, and
// puts the old one back afterwards. Windows takes them from the user's locale.
class LocaleText : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef _WIN32
        saved_ = std::setlocale(LC_CTYPE, nullptr);
        if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
            GTEST_SKIP() << "no C.UTF-8 locale";
#endif
    }
    void TearDown() override
    {
#ifndef _WIN32
        std::setlocale(LC_CTYPE, saved_.c_str());
#endif
    }

private:
    std::string saved_;
};

struct Page {
    const char* name;
    os::CodePage cp;
};

const os::CodePage kCp932 = os::CodePage::Cp932();
const os::CodePage kEucJp = os::CodePage::EucJp();
const os::CodePage kUtf8 = os::CodePage::Utf8();
const os::CodePage kLatin1 = os::CodePage::SingleByte("ISO-8859-1", 28591);
const os::CodePage kUnknown = os::CodePage::SingleByte("NO-SUCH-PAGE", 0);

TEST(CodePageText, ConvertsBothWays)
{
    struct Case {
        const char* what;
        const os::CodePage& cp;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"CP932 kanji with a backslash trail byte", kCp932, "\x95\x5C", "表"},
        {"CP932 half-width kana", kCp932, "\xB1", "ｱ"},
        {"CP932 name", kCp932, "Unit\x95\x5C\x83\x5C.pas", "Unit表ソ.pas"},
        {"CP932 kana with a letter trail byte", kCp932, "\x83\x61\x83\x63", "ヂツ"},
        {"EUC-JP kanji", kEucJp, "\xC9\xBD", "表"},
        {"EUC-JP half-width kana", kEucJp, "\x8E\xB1", "ｱ"},
        {"EUC-JP name", kEucJp, "a\xC9\xBD\x8E\xB1.dpr", "a表ｱ.dpr"},
        {"UTF-8", kUtf8, "Main\xE8\xA1\xA8.dpr", "Main表.dpr"},
        {"UTF-8 beyond the BMP", kUtf8, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"Latin-1", kLatin1, "caf\xE9", "café"},
        {"ASCII only", kUnknown, "Main.dpr", "Main.dpr"},
        {"empty", kCp932, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::to_utf8(c.bytes, c.cp), c.utf8) << c.what;
        EXPECT_EQ(os::from_utf8(c.utf8, c.cp), c.bytes) << c.what;
    }
}

TEST(CodePageText, BytesThatDoNotDecodeBecomeTheReplacementAndTheRestConverts)
{
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        const os::CodePage& cp;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"CP932 lead byte at the end", kCp932, "ab\x81", "ab" + r},
        {"CP932 byte that is no character", kCp932, "a\xA0z", "a" + r + "z"},
        {"CP932 lead byte before a byte that cannot follow it", kCp932, "a\x81\x20z", "a" + r + " z"},
        {"CP932 unassigned pair with a backslash trail byte", kCp932, "\x85\x5C" "a", r + "a"},
        {"EUC-JP byte that is no character", kEucJp, "a\xFF" "b", "a" + r + "b"},
        {"EUC-JP kanji cut short", kEucJp, "a\xC9", "a" + r},
        {"UTF-8 stray continuation", kUtf8, "a\x80z", "a" + r + "z"},
        {"UTF-8 sequence cut short", kUtf8, "a\xE8\xA1", "a" + r},
        {"UTF-8 sequence cut short by a letter", kUtf8, "a\xE8\xA1z", "a" + r + "z"},
        {"UTF-8 four-byte sequence cut short", kUtf8, "\xF0\x9F\x98" "a", r + "a"},
        {"UTF-8 overlong slash", kUtf8, "a\xC0\xAF", "a" + r + r},
        {"UTF-8 surrogate", kUtf8, "a\xED\xA0\x80z", "a" + r + r + r + "z"},
        {"UTF-8 beyond U+10FFFF", kUtf8, "\xF4\x90\x80\x80", r + r + r + r},
        {"unknown page, bytes above ASCII", kUnknown, "a\xE9z", "a" + r + "z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::to_utf8(c.bytes, c.cp), c.utf8) << c.what;
}

TEST(CodePageText, CharactersThePageLacksBecomeAQuestionMark)
{
    struct Case {
        const char* what;
        const os::CodePage& cp;
        std::string utf8;
        std::string bytes;
    };
    const std::string r = "\xEF\xBF\xBD";
    // A character beyond U+FFFF is two UTF-16 units on Windows, so two "?".
    const Case cases[] = {
        {"accented letter in CP932", kCp932, "caf\xC3\xA9", "caf?"},
        {"emoji in EUC-JP", kEucJp, "a\xF0\x9F\x98\x80z", "a??z"},
        {"emoji in CP932", kCp932, "\xF0\x9F\x98\x80", "??"},
        {"kanji in Latin-1", kLatin1, "x表y", "x?y"},
        {"anything above ASCII in an unknown page", kUnknown, "表a", "?a"},
        {"emoji in an unknown page", kUnknown, "a\xF0\x9F\x98\x80", "a??"},
        // Invalid UTF-8 is U+FFFD, one for each longest well-formed start,
        // which a page without it shows as "?".
        {"invalid UTF-8 into CP932", kCp932, "a\xFF\xE8\xA1", "a??"},
        {"invalid UTF-8 into an unknown page", kUnknown, "a\xC0\xAF", "a??"},
        {"invalid UTF-8 into UTF-8", kUtf8, "a\xC0\xAFz", "a" + r + r + "z"},
        {"UTF-8 cut short into UTF-8", kUtf8, "a\xE8\xA1", "a" + r},
        {"surrogate into UTF-8", kUtf8, "\xED\xA0\x80", r + r + r},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::from_utf8(c.utf8, c.cp), c.bytes) << c.what;
}

TEST_F(LocaleText, UpperCaseKeepsTheByteLengthAndNeverTouchesATrailByte)
{
    struct Case {
        const char* what;
        const os::CodePage& cp;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"ASCII", kCp932, "main.dpr Unit1.Pas", "MAIN.DPR UNIT1.PAS"},
        {"trail byte 0x5C", kCp932, "\x95\x5C" "a", "\x95\x5C" "A"},
        {"kana with trail bytes a, b, c", kCp932, "\x83\x61\x83\x62\x83\x63", "\x83\x61\x83\x62\x83\x63"},
        {"full-width B with trail byte a", kCp932, "\x82\x61", "\x82\x61"},
        {"full-width a", kCp932, "\x82\x81", "\x82\x60"},
        {"Greek alpha", kCp932, "\x83\xBF", "\x83\x9F"},
        {"half-width kana", kCp932, "\xB1" "b", "\xB1" "B"},
        {"lead byte at the end", kCp932, "a\x83", "A\x83"},
        {"lead byte before a trail it cannot take", kCp932, "\x85\x61z", "\x85\x61Z"},
        {"EUC-JP full-width a", kEucJp, "\xA3\xE1x", "\xA3\xC1X"},
        {"EUC-JP half-width kana", kEucJp, "\x8E\xB1" "a", "\x8E\xB1" "A"},
        {"UTF-8 accented", kUtf8, "caf\xC3\xA9", "CAF\xC3\x89"},
        {"UTF-8 dotless i has a shorter upper case", kUtf8, "\xC4\xB1x", "\xC4\xB1X"},
        {"UTF-8 long s has a shorter upper case", kUtf8, "\xC5\xBF", "\xC5\xBF"},
        {"UTF-8 full-width a", kUtf8, "\xEF\xBD\x81", "\xEF\xBC\xA1"},
        {"UTF-8 invalid byte", kUtf8, "\xFF" "a", "\xFF" "A"},
        {"Latin-1 e acute", kLatin1, "\xE9t\xE9", "\xC9T\xC9"},
        {"Latin-1 y diaeresis has no upper case there", kLatin1, "\xFF", "\xFF"},
        {"unknown page: ASCII only", kUnknown, "a\xE9z", "A\xE9Z"},
    };
    for (const Case& c : cases) {
        const std::string upper = os::upper_case(c.in, c.cp);
        EXPECT_EQ(upper, c.out) << c.what;
        EXPECT_EQ(upper.size(), c.in.size()) << c.what;
    }
}

TEST(CodePageText, TellsTextOfAPageAndConvertsStrictly)
{
    struct Case {
        const char* what;
        std::string bytes;
        const os::CodePage& from;
        bool valid;
        const os::CodePage& to;
        std::optional<std::string> converted;
    };
    const Case cases[] = {
        {"CP932 with backslash trail bytes", "\x95\x5C\x83\x5C", kCp932, true, kUtf8, "表ソ"},
        {"CP932 into EUC-JP", "\x95\x5C\x8E\xA6", kCp932, true, kEucJp, "\xC9\xBD\xBC\xA8"},
        {"CP932 is no UTF-8", "\x95\x5C\x83\x5C", kUtf8, false, kCp932, std::nullopt},
        {"UTF-8 into CP932", "表示", kUtf8, true, kCp932, "\x95\x5C\x8E\xA6"},
        {"a lead byte cut short", "a\x95", kCp932, false, kUtf8, std::nullopt},
        {"EUC-JP", "\xC9\xBD", kEucJp, true, kUtf8, "表"},
        {"a C1 control is no text", "\x95\x5C", kEucJp, false, kUtf8, std::nullopt},
        {"a character the page lacks", "\x95\x5C", kCp932, true, kLatin1, std::nullopt},
        {"ASCII", "Unit1.pas", kUtf8, true, kCp932, "Unit1.pas"},
        {"empty", "", kCp932, true, kUtf8, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::valid_text(c.bytes, c.from), c.valid) << c.what;
        EXPECT_EQ(os::convert_text(c.bytes, c.from, c.to), c.converted) << c.what;
    }
}

#ifndef _WIN32
TEST(CodePageText, AsciiUpperCaseHoldsUnderTheCLocale)
{
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(os::upper_case("unit1.pas", kUtf8), "UNIT1.PAS");
    EXPECT_EQ(os::upper_case("\x95\x5C" "dpr", kCp932), "\x95\x5C" "DPR");
    std::setlocale(LC_CTYPE, saved.c_str());
}
#endif

TEST_F(LocaleText, EqualNoCase)
{
    struct Case {
        const char* what;
        const os::CodePage& cp;
        std::string a;
        std::string b;
        bool equal;
    };
    const Case cases[] = {
        {"extension", kCp932, ".DPR", ".dpr", true},
        {"keyword", kCp932, " In ", " in ", true},
        {"different text", kCp932, "Unit1.pas", "Unit2.pas", false},
        {"different length", kCp932, "begin", "begin;", false},
        {"both empty", kCp932, "", "", true},
        {"one empty", kCp932, "", "a", false},
        {"full-width letters", kCp932, "\x82\x81", "\x82\x60", true},
        {"kana trail a is not kana trail A", kCp932, "\x83\x61", "\x83\x41", false},
        {"kanji with backslash trail", kCp932, "\x95\x5Cx", "\x95\x5CX", true},
        {"UTF-8 accented", kUtf8, "Caf\xC3\xA9", "CAF\xC3\x89", true},
        {"EUC-JP full-width", kEucJp, "\xA3\xE1", "\xA3\xC1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::equal_no_case(c.a, c.b, c.cp), c.equal) << c.what;
}

#ifndef _WIN32
TEST(PathCodePage, FollowsTheLocaleWhenLookedUpAgainAndKeepsEveryPageItGave)
{
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    os::ReloadPathCodePage();
    const os::CodePage& utf8 = os::PathCodePage();
    EXPECT_EQ(utf8, os::CodePage::Utf8());

    // A locale whose character set is ASCII takes names as UTF-8, as Qt does.
    for (const char* ascii : {"C", "POSIX"}) {
        std::setlocale(LC_CTYPE, ascii);
        os::ReloadPathCodePage();
        EXPECT_EQ(os::PathCodePage(), os::CodePage::Utf8()) << ascii;
    }

    std::setlocale(LC_CTYPE, "C.UTF-8");
    os::ReloadPathCodePage();
    EXPECT_EQ(&os::PathCodePage(), &utf8);
    EXPECT_EQ(utf8, os::CodePage::Utf8()) << "a page handed out earlier stays valid";
    std::setlocale(LC_CTYPE, saved.c_str());
    os::ReloadPathCodePage();
}

#endif // !_WIN32

} // namespace
