// Path text operations on both styles, and on CP932 text whose trail byte is a backslash.
#include "engine/path_text.h"

#include <gtest/gtest.h>

#include "platform/os.h"

using dpr::Style;

namespace {

const os::CodePage kAnsi = os::CodePage::SingleByte();
const os::CodePage kSjis = os::CodePage::Cp932();

// "表" in CP932: its trail byte is 0x5C, a backslash.
const std::string kHyo = "\x95\x5C";

struct TextCase {
    const char* op;
    Style style;
    bool cp932;
    std::string in;
    std::string arg;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.op << "(\"" << c.in << "\"" << (c.arg.empty() ? "" : ", \"" + c.arg + "\"") << ")";
}

std::string Apply(const TextCase& c)
{
    const os::CodePage& cp = c.cp932 ? kSjis : kAnsi;
    const std::string op = c.op;
    if (op == "FolderOf")
        return dpr::FolderOf(c.in, c.style, cp);
    if (op == "NameOf")
        return dpr::NameOf(c.in, c.style, cp);
    if (op == "ExtOf")
        return dpr::ExtOf(c.in, c.style, cp);
    if (op == "WithExt")
        return dpr::WithExt(c.in, c.arg, c.style, cp);
    if (op == "WithDelimiter")
        return dpr::WithDelimiter(c.in, c.style, cp);
    if (op == "WithoutDelimiter")
        return dpr::WithoutDelimiter(c.in, c.style, cp);
    if (op == "LastOf")
        return std::to_string(dpr::LastOf(c.arg, c.in, cp));
    if (op == "IsAbsolute")
        return dpr::IsAbsolute(c.in, c.style) ? "true" : "false";
    if (op == "PathIn")
        return dpr::PathIn(c.in, c.arg, c.style, cp);
    return "unknown op";
}

class PathTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(PathTextTable, GivesTheExpectedText)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(Apply(c), c.expected) << c.op << "(\"" << c.in << "\", \"" << c.arg << "\")";
}

const Style W = Style::windows;
const Style P = Style::posix;

INSTANTIATE_TEST_SUITE_P(Windows, PathTextTable, ::testing::Values(
    TextCase{"FolderOf", W, false, "C:\\work\\Calc\\Main.dpr", "", "C:\\work\\Calc"},
    TextCase{"FolderOf", W, false, "C:\\Main.dpr", "", "C:\\"},
    TextCase{"FolderOf", W, false, "Main.dpr", "", ""},
    TextCase{"FolderOf", W, false, "C:Main.dpr", "", "C:"},
    TextCase{"FolderOf", W, false, "\\\\srv\\share", "", "\\\\srv"},
    TextCase{"FolderOf", W, false, "\\\\srv", "", "\\\\"},
    TextCase{"FolderOf", W, false, "C:\\work\\", "", "C:\\work"},
    TextCase{"NameOf", W, false, "C:\\work\\Calc", "", "Calc"},
    TextCase{"NameOf", W, false, "C:\\", "", ""},
    TextCase{"NameOf", W, false, "Main.dpr", "", "Main.dpr"},
    TextCase{"NameOf", W, false, "C:Main.dpr", "", "Main.dpr"},
    TextCase{"ExtOf", W, false, "C:\\work\\Unit1.pas", "", ".pas"},
    TextCase{"ExtOf", W, false, "C:\\my.dir\\Unit1", "", ""},
    TextCase{"ExtOf", W, false, "a.tar.gz", "", ".gz"},
    TextCase{"ExtOf", W, false, ".pas", "", ".pas"},
    TextCase{"ExtOf", W, false, "C:\\work\\", "", ""},
    TextCase{"WithExt", W, false, "C:\\work\\Unit1.pas", ".dfm", "C:\\work\\Unit1.dfm"},
    TextCase{"WithExt", W, false, "C:\\my.dir\\Unit1", ".dfm", "C:\\my.dir\\Unit1.dfm"},
    TextCase{"WithExt", W, false, "Main.dpr", "", "Main"},
    TextCase{"WithExt", W, false, "C:\\work\\Calc\\Main.dpr", ".res", "C:\\work\\Calc\\Main.res"},
    TextCase{"WithDelimiter", W, false, "C:\\work", "", "C:\\work\\"},
    TextCase{"WithDelimiter", W, false, "C:\\", "", "C:\\"},
    TextCase{"WithDelimiter", W, false, "", "", "\\"},
    TextCase{"WithoutDelimiter", W, false, "C:\\work\\", "", "C:\\work"},
    TextCase{"WithoutDelimiter", W, false, "C:\\", "", "C:"},
    TextCase{"WithoutDelimiter", W, false, "C:\\work", "", "C:\\work"},
    TextCase{"WithoutDelimiter", W, false, "C:\\\\", "", "C:\\"},
    TextCase{"LastOf", W, false, "C:\\work\\Calc", "\\:", "8"},
    TextCase{"LastOf", W, false, "Unit1.pas", ".", "6"},
    TextCase{"LastOf", W, false, "Unit1", ".", "0"},
    TextCase{"IsAbsolute", W, false, "C:\\work\\Unit1.pas", "", "true"},
    TextCase{"IsAbsolute", W, false, "\\work\\Unit1.pas", "", "true"},
    TextCase{"IsAbsolute", W, false, "/work/Unit1.pas", "", "true"},
    TextCase{"IsAbsolute", W, false, "C:Unit1.pas", "", "true"},
    TextCase{"IsAbsolute", W, false, "sub\\Unit1.pas", "", "false"},
    TextCase{"IsAbsolute", W, false, "", "", "false"},
    TextCase{"PathIn", W, false, "C:\\work", "sub\\Unit1.pas", "C:\\work\\sub\\Unit1.pas"},
    TextCase{"PathIn", W, false, "C:\\", "Unit1.pas", "C:\\Unit1.pas"},
    TextCase{"PathIn", W, false, "C:\\work", "D:\\Unit1.pas", "D:\\Unit1.pas"},
    TextCase{"PathIn", W, false, "", "Unit1.pas", "Unit1.pas"}));

INSTANTIATE_TEST_SUITE_P(Posix, PathTextTable, ::testing::Values(
    TextCase{"FolderOf", P, false, "/home/a/Calc/Main.dpr", "", "/home/a/Calc"},
    TextCase{"FolderOf", P, false, "/Main.dpr", "", "/"},
    TextCase{"FolderOf", P, false, "Main.dpr", "", ""},
    TextCase{"FolderOf", P, false, "C:\\work\\Main.dpr", "", ""},
    TextCase{"NameOf", P, false, "/home/a/Calc", "", "Calc"},
    TextCase{"NameOf", P, false, "/", "", ""},
    TextCase{"NameOf", P, false, "a\\b.pas", "", "a\\b.pas"},
    TextCase{"ExtOf", P, false, "/home/my.dir/Unit1", "", ""},
    TextCase{"ExtOf", P, false, "/home/a/Unit1.pas", "", ".pas"},
    TextCase{"ExtOf", P, false, ".pas", "", ".pas"},
    TextCase{"WithExt", P, false, "/home/my.dir/Unit1", ".dfm", "/home/my.dir/Unit1.dfm"},
    TextCase{"WithExt", P, false, "/home/a/Unit1.pas", ".xfm", "/home/a/Unit1.xfm"},
    TextCase{"WithDelimiter", P, false, "/home", "", "/home/"},
    TextCase{"WithDelimiter", P, false, "/", "", "/"},
    TextCase{"WithDelimiter", P, false, "", "", "/"},
    TextCase{"WithoutDelimiter", P, false, "/", "", ""},
    TextCase{"WithoutDelimiter", P, false, "/home/", "", "/home"},
    TextCase{"IsAbsolute", P, false, "/home/a/Unit1.pas", "", "true"},
    TextCase{"IsAbsolute", P, false, "sub/Unit1.pas", "", "false"},
    TextCase{"IsAbsolute", P, false, "C:\\work\\Unit1.pas", "", "false"},
    TextCase{"IsAbsolute", P, false, "", "", "false"},
    TextCase{"PathIn", P, false, "/home/a", "Unit1.pas", "/home/a/Unit1.pas"},
    TextCase{"PathIn", P, false, "/home/a/", "sub/Unit1.pas", "/home/a/sub/Unit1.pas"},
    TextCase{"PathIn", P, false, "/home/a", "/src/Unit1.pas", "/src/Unit1.pas"},
    TextCase{"PathIn", P, false, "", "Unit1.pas", "Unit1.pas"}));

// A backslash byte inside a double-byte character is not a delimiter.
INSTANTIATE_TEST_SUITE_P(DoubleByte, PathTextTable, ::testing::Values(
    TextCase{"NameOf", W, true, "C:\\dir\\" + kHyo, "", kHyo},
    TextCase{"NameOf", W, false, "C:\\dir\\" + kHyo, "", ""},
    TextCase{"FolderOf", W, true, "C:\\" + kHyo + "\\a.pas", "", "C:\\" + kHyo},
    TextCase{"FolderOf", W, true, "C:\\dir\\" + kHyo, "", "C:\\dir"},
    TextCase{"FolderOf", W, true, "C:\\" + kHyo + "\\", "", "C:\\" + kHyo},
    TextCase{"WithDelimiter", W, true, "C:\\" + kHyo, "", "C:\\" + kHyo + "\\"},
    TextCase{"WithDelimiter", W, false, "C:\\" + kHyo, "", "C:\\" + kHyo},
    TextCase{"WithoutDelimiter", W, true, "C:\\" + kHyo, "", "C:\\" + kHyo},
    TextCase{"LastOf", W, true, "a\\" + kHyo, "\\", "2"},
    TextCase{"ExtOf", W, true, kHyo + ".pas", "", ".pas"},
    // 0x81 0x2E is no CP932 character, but a dot after a lead byte is its trail byte.
    TextCase{"ExtOf", W, true, "a\x81.b", "", ""},
    // A lead byte at the very end stands alone.
    TextCase{"WithDelimiter", W, true, "C:\\a\x95", "", "C:\\a\x95\\"},
    TextCase{"PathIn", W, true, "C:\\" + kHyo, "a.pas", "C:\\" + kHyo + "\\a.pas"},
    TextCase{"PathIn", W, false, "C:\\" + kHyo, "a.pas", "C:\\" + kHyo + "a.pas"}));

TEST(IsDelimiterAt, ChecksRangeAndTrailBytes)
{
    EXPECT_TRUE(dpr::IsDelimiterAt("C:\\work", 3, W, kAnsi));
    EXPECT_FALSE(dpr::IsDelimiterAt("C:\\work", 0, W, kAnsi));
    EXPECT_FALSE(dpr::IsDelimiterAt("C:\\work", 8, W, kAnsi));
    EXPECT_FALSE(dpr::IsDelimiterAt("C:\\work", -1, W, kAnsi));
    EXPECT_FALSE(dpr::IsDelimiterAt(kHyo, 2, W, kSjis));
    EXPECT_TRUE(dpr::IsDelimiterAt(kHyo, 2, W, kAnsi));
    EXPECT_TRUE(dpr::IsDelimiterAt(kHyo + "\\", 3, W, kSjis));
    EXPECT_FALSE(dpr::IsDelimiterAt("a\\b", 2, P, kAnsi));
    EXPECT_TRUE(dpr::IsDelimiterAt("a/b", 2, P, kAnsi));
}

TEST(TextSlices, TrimSliceInsert)
{
    EXPECT_EQ(dpr::Trim("  Unit1\t"), "Unit1");
    EXPECT_EQ(dpr::Trim("\r\n \x01"), "");
    EXPECT_EQ(dpr::Trim(" a b "), "a b");
    EXPECT_EQ(dpr::Trim(std::string("\0x\0", 3)), "x");

    EXPECT_EQ(dpr::Slice("abcdef", 2, 3), "bcd");
    EXPECT_EQ(dpr::Slice("abcdef", 0, 2), "ab");
    EXPECT_EQ(dpr::Slice("abcdef", -5, 2), "ab");
    EXPECT_EQ(dpr::Slice("abcdef", 5, 10), "ef");
    EXPECT_EQ(dpr::Slice("abcdef", 7, 1), "");
    EXPECT_EQ(dpr::Slice("abcdef", 2, -1), "");
    EXPECT_EQ(dpr::Slice("abcdef", 2, 0), "");

    EXPECT_EQ(dpr::InsertAt("Unit1.pas", "~", 6), "Unit1~.pas");
    EXPECT_EQ(dpr::InsertAt("abc", "~", 0), "~abc");
    EXPECT_EQ(dpr::InsertAt("abc", "~", 1), "~abc");
    EXPECT_EQ(dpr::InsertAt("abc", "~", 3), "ab~c");
    EXPECT_EQ(dpr::InsertAt("abc", "~", 4), "abc~");
    EXPECT_EQ(dpr::InsertAt("abc", "~", 9), "abc~");
}

TEST(NoCase, SameAndContains)
{
    EXPECT_TRUE(dpr::SameNoCase(".PAS", ".pas", kAnsi));
    EXPECT_TRUE(dpr::SameNoCase(".Dpr", ".dPR", kAnsi));
    EXPECT_FALSE(dpr::SameNoCase(".pas", ".pa", kAnsi));
    EXPECT_FALSE(dpr::SameNoCase(".pas", ".pat", kAnsi));
    EXPECT_TRUE(dpr::SameNoCase("", "", kAnsi));

    EXPECT_TRUE(dpr::ContainsNoCase("  BEGIN", "begin", kAnsi));
    EXPECT_TRUE(dpr::ContainsNoCase("Unit1 in 'Unit1.pas'", " in ", kAnsi));
    EXPECT_TRUE(dpr::ContainsNoCase("xBeGiNx", "begin", kAnsi));
    EXPECT_FALSE(dpr::ContainsNoCase("Unit1,", "", kAnsi));
    EXPECT_FALSE(dpr::ContainsNoCase("beg", "begin", kAnsi));
    EXPECT_FALSE(dpr::ContainsNoCase("", "begin", kAnsi));
    // A match never begins on a trail byte: 0x5C IN here is the tail of "表".
    EXPECT_FALSE(dpr::ContainsNoCase("x" + kHyo + "IN", "\\IN", kSjis));
    EXPECT_TRUE(dpr::ContainsNoCase("x" + kHyo + "IN", "\\IN", kAnsi));
    EXPECT_TRUE(dpr::ContainsNoCase(kHyo + "\\in", "\\IN", kSjis));
}

} // namespace
