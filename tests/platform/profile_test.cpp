// The profile (INI) functions. The two tables hold what the Windows profile
// functions do with a given file, so they run unchanged against either
// implementation; the tests after them cover paths, faults and POSIX details.
#include "platform/os.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace std::string_literals;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Lengths on both sides of the longest value a read returns: 2047 characters come back whole, 3000
// are cut to 2047. Both strings must stand above the tables, which copy them while the globals of
// this file are set up in order.
const std::string kLong3000(3000, 'x');
const std::string kLong2047(2047, 'x');

// One row of the read table: the bytes of the file, the question and the answer. The name becomes
// part of the test's name, so it has to be unique and made of letters and digits.
struct ReadCase {
    const char* name;
    std::string ini;
    std::string section;
    std::string key;
    std::string expected;
    // Rows that leave this out get "dflt", so an expected "dflt" means that the key was not found,
    // as opposed to found with an empty value.
    std::string defaultValue = "dflt";
};

// Blanks around a value go first, then one pair of matching quotes, so blanks inside quotes
// survive. Quotes also go before the cut: in LongQuotedValueCut the 3000 characters lose both
// quotes and are then cut to 2047, whereas cutting first would lose the closing quote and keep the
// opening one. The search ends with the first section of the right name, even when a later one of
// the same name has the key.
const std::vector<ReadCase> kReadCases = {
    {"Plain", "[Open]\r\nEdit1=C:\\work\\\r\n", "Open", "Edit1", "C:\\work\\"},
    {"SectionAndKeyIgnoreCase", "[oPEN]\r\nEDIT1=x\r\n", "Open", "edit1", "x"},
    {"BlanksAroundNamesAndValue", " [ \tOpen\t ] \r\n \tEdit1 \t= \t a  b \t\r\n", "Open", "Edit1", "a  b"},
    {"BlanksInTheQuery", "[Open]\r\nEdit1=x\r\n", " Open ", "\tEdit1 ", "x"},
    {"DoubleQuotesDropped", "[Open]\r\nEdit1=\"  spaced  \"\r\n", "Open", "Edit1", "  spaced  "},
    {"SingleQuotesDropped", "[Open]\r\nEdit1='x'\r\n", "Open", "Edit1", "x"},
    {"QuotesInsideBlanksDropped", "[Open]\r\nEdit1=  \"x\"  \r\n", "Open", "Edit1", "x"},
    {"MismatchedQuotesKept", "[Open]\r\nEdit1=\"x'\r\n", "Open", "Edit1", "\"x'"},
    {"OpeningQuoteOnlyKept", "[Open]\r\nEdit1=\"abc\r\n", "Open", "Edit1", "\"abc"},
    {"LoneQuoteKept", "[Open]\r\nEdit1=\"\r\n", "Open", "Edit1", "\""},
    {"EmptyQuotes", "[Open]\r\nEdit1=\"\"\r\n", "Open", "Edit1", ""},
    {"EmptyValueIsNotTheDefault", "[Open]\r\nEdit1=\r\n", "Open", "Edit1", ""},
    {"ValueWithEquals", "[Open]\r\nEdit1=a=b\r\n", "Open", "Edit1", "a=b"},
    {"MissingKey", "[Open]\r\nEdit2=x\r\n", "Open", "Edit1", "dflt"},
    {"MissingSection", "[Save]\r\nEdit1=x\r\n", "Open", "Edit1", "dflt"},
    {"KeyOfTheNextSection", "[Open]\r\nA=1\r\n[Save]\r\nEdit1=x\r\n", "Open", "Edit1", "dflt"},
    {"KeyBeforeAnySection", "Edit1=top\r\n[Open]\r\n", "Open", "Edit1", "dflt"},
    {"LineWithoutEqualsIsNoKey", "[Open]\r\nEdit1\r\n", "Open", "Edit1", "dflt"},
    {"SectionNameIsNoKey", "[Open]\r\n[Edit1]\r\n", "Open", "Edit1", "dflt"},
    {"LfLines", "[Open]\nA=1\nEdit1=lf\n", "Open", "Edit1", "lf"},
    {"LoneCrLines", "[Save]\rEdit1=no\r[Open]\rEdit1=cr\r", "Open", "Edit1", "cr"},
    {"NoFinalNewline", "[Open]\r\nEdit1=last", "Open", "Edit1", "last"},
    {"NoFinalNewlineAfterBlanks", "[Open]\r\nEdit1=last \t", "Open", "Edit1", "last"},
    {"FirstKeyWins", "[Open]\r\nEdit1=first\r\nedit1=second\r\n", "Open", "Edit1", "first"},
    {"FirstSectionWins", "[Open]\r\nEdit1=first\r\n[Save]\r\n[OPEN]\r\nEdit1=second\r\n", "Open", "Edit1", "first"},
    {"OnlyTheFirstSectionIsSearched", "[Open]\r\nA=1\r\n[open]\r\nEdit1=second\r\n", "Open", "Edit1", "dflt"},
    {"TextAfterSectionHeader", "[Open] ; note\r\nEdit1=x\r\n", "Open", "Edit1", "x"},
    {"Utf8ByteOrderMark", "\xEF\xBB\xBF[Open]\r\nEdit1=x\r\n", "Open", "Edit1", "x"},
#ifdef _WIN32
    // A file without a mark is text of the ANSI page; path text is UTF-8.
    {"AnsiPageReadAsPathText", "[Open]\r\nEdit1=C:\\\x95\x5C\\\r\n", "Open", "Edit1",
     os::to_utf8("C:\\\x95\x5C\\", os::AnsiCodePage())},
#else
    {"CodePageBytesKept", "[Open]\r\nEdit1=C:\\\x95\x5C\\\r\n", "Open", "Edit1", "C:\\\x95\x5C\\"},
#endif
    {"ValueOf2047Bytes", "[Open]\r\nEdit1=" + kLong2047 + "\r\n", "Open", "Edit1", kLong2047},
    {"LongValueCut", "[Open]\r\nEdit1=" + kLong3000 + "\r\n", "Open", "Edit1", kLong2047},
    {"LongQuotedValueCut", "[Open]\r\nEdit1=\"" + kLong3000 + "\"\r\n", "Open", "Edit1", kLong2047},
    {"DefaultLosesTrailingSpaces", "", "Open", "Edit1", "not found", "not found  "},
    {"LongDefaultCut", "", "Open", "Edit1", kLong2047, kLong3000},
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in place
// of its bytes, which may run to thousands of characters.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProfileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, ReadsWhatWindowsReads)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    std::string file = dir.Write("settings.ini", c.ini);
    // Section, key and default are handed over as the row has them, with their blanks and case,
    // because trimming and matching are part of what is tested.
    EXPECT_EQ(os::read_profile_string(c.section, c.key, c.defaultValue, file), c.expected);
}

// Turns each row into a test of its own, named after the row, so one failing row does not hide the
// rest and can be run alone by a filter.
INSTANTIATE_TEST_SUITE_P(Table, ProfileRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

struct Write {
    std::string section;
    std::string key;
    std::string value;
};

// One row of the write table: the file before, the writes in order, and the exact bytes after the
// last of them.
struct WriteCase {
    const char* name;
    // Optional, because no file and an empty file are different starts: FirstRun has none,
    // EmptyFile has one of zero bytes.
    std::optional<std::string> before;  // nothing: no file yet
    std::vector<Write> writes;
    std::string after;
    // Needed where reading does not return what was written: a value in quotes loses its blanks
    // and quotes, and one of 3000 characters is cut.
    std::optional<std::string> readBack = std::nullopt;  // nothing: the last value written
};

// A replacement touches the value's bytes alone: "  edit1 = old  " becomes "  edit1 = new  " with
// its blanks and its line ending. A new key goes after the last key of the section, or right after
// the header if there is none, so blank lines and lines without "=" stay below it. Lines that are
// added end in CRLF, whatever the file uses elsewhere, and a last line without an ending gets one
// before anything is put after it.
const std::vector<WriteCase> kWriteCases = {
    {"FirstRun", std::nullopt,
     {{"Open", "Edit1", "not found"}, {"Save", "Edit2", "not found"}, {"Open", "RadioBtn", "1"}, {"Save", "RadioBtn", "1"}},
     "[Open]\r\nEdit1=not found\r\nRadioBtn=1\r\n[Save]\r\nEdit2=not found\r\nRadioBtn=1\r\n"},
    {"RewriteKeepsLayout",
     "[Open]\r\nEdit1=a\r\nRadioBtn=0\r\n[Save]\r\nEdit2=b\r\nRadioBtn=0\r\n",
     {{"Open", "Edit1", "C:\\new"}, {"Save", "Edit2", "D:\\"}, {"Open", "RadioBtn", "1"}, {"Save", "RadioBtn", "1"}},
     "[Open]\r\nEdit1=C:\\new\r\nRadioBtn=1\r\n[Save]\r\nEdit2=D:\\\r\nRadioBtn=1\r\n"},
    {"EmptyFile", "", {{"Open", "Edit1", "x"}}, "[Open]\r\nEdit1=x\r\n"},
    {"ReplaceOnlyTheValue",
     "; top\n[OPEN]\n  edit1 = old  \nOther=1\n\n[Save]\nEdit2=s\n",
     {{"Open", "Edit1", "new"}},
     "; top\n[OPEN]\n  edit1 = new  \nOther=1\n\n[Save]\nEdit2=s\n"},
    {"ReplaceEmptyValue", "[Open]\r\nEdit1=\r\n", {{"Open", "Edit1", "x"}}, "[Open]\r\nEdit1=x\r\n"},
    {"ReplaceWithEmptyValue", "[Open]\r\nEdit1=old\r\n", {{"Open", "Edit1", ""}}, "[Open]\r\nEdit1=\r\n"},
    {"ReplaceLastLineWithoutNewline", "[Open]\r\nEdit1=old", {{"Open", "Edit1", "new"}}, "[Open]\r\nEdit1=new"},
    {"ReplaceFirstOfTwoKeys", "[Open]\r\nEdit1=a\r\nEdit1=b\r\n", {{"Open", "Edit1", "c"}},
     "[Open]\r\nEdit1=c\r\nEdit1=b\r\n"},
    {"WriteGoesToTheFirstSection", "[Open]\r\nA=1\r\n[Save]\r\n[Open]\r\nEdit1=old\r\n", {{"Open", "Edit1", "new"}},
     "[Open]\r\nA=1\r\nEdit1=new\r\n[Save]\r\n[Open]\r\nEdit1=old\r\n"},
    {"NewKeyBeforeClosingBlankLines", "[Open]\r\nEdit1=a\r\n\r\n[Save]\r\nEdit2=b\r\n", {{"Open", "RadioBtn", "1"}},
     "[Open]\r\nEdit1=a\r\nRadioBtn=1\r\n\r\n[Save]\r\nEdit2=b\r\n"},
    {"NewKeyInSectionWithoutKeys", "[Open]\r\n\r\n[Save]\r\n", {{"Open", "RadioBtn", "1"}},
     "[Open]\r\nRadioBtn=1\r\n\r\n[Save]\r\n"},
    {"NewKeyAfterLastLineWithoutNewline", "[Open]\r\nEdit1=a", {{"Open", "RadioBtn", "1"}},
     "[Open]\r\nEdit1=a\r\nRadioBtn=1\r\n"},
    {"NewKeyInLastSectionKeepsOthers", "x\n[Save]\nEdit2=b\n[Open]\nEdit1=a\n", {{"Open", "RadioBtn", "0"}},
     "x\n[Save]\nEdit2=b\n[Open]\nEdit1=a\nRadioBtn=0\r\n"},
    {"LineWithoutEqualsKept", "[Open]\r\nEdit1=a\r\nnote\r\n[Save]\r\n", {{"Open", "RadioBtn", "0"}},
     "[Open]\r\nEdit1=a\r\nRadioBtn=0\r\nnote\r\n[Save]\r\n"},
    {"LineWithoutEqualsIsNotReplaced", "[Open]\r\nRadioBtn\r\n", {{"Open", "RadioBtn", "1"}},
     "[Open]\r\nRadioBtn=1\r\nRadioBtn\r\n"},
    {"NamesMatchIgnoringCase", "[oPeN]\r\nEDIT1=a\r\n", {{"open", "Edit1", "b"}}, "[oPeN]\r\nEDIT1=b\r\n"},
    {"LoneCrLines", "[Open]\rEdit1=a\r[Save]\r", {{"Open", "RadioBtn", "1"}},
     "[Open]\rEdit1=a\rRadioBtn=1\r\n[Save]\r"},
    {"NewSectionAfterNoFinalNewline", "[Open]\r\nEdit1=a", {{"Save", "Edit2", "b"}},
     "[Open]\r\nEdit1=a\r\n[Save]\r\nEdit2=b\r\n"},
    {"NewSectionKeepsLfLines", "[Open]\nEdit1=a\n", {{"Save", "Edit2", "b"}},
     "[Open]\nEdit1=a\n[Save]\r\nEdit2=b\r\n"},
    {"ValueWrittenAsGiven", std::nullopt, {{"Open", "Edit1", " \"a b\" "}}, "[Open]\r\nEdit1= \"a b\" \r\n", "a b"},
    {"LongValueWrittenWhole", std::nullopt, {{"Open", "Edit1", kLong3000}}, "[Open]\r\nEdit1=" + kLong3000 + "\r\n", kLong2047},
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

// The section names of file, or the key names of one of its sections, as the
// system's profile functions list them.
std::vector<std::string> ProfileNames(const char* section, const std::string& file)
{
    std::vector<std::string> names;
#ifdef _WIN32
    // One MiB, far more than the names in these tables need, so that no list is cut short.
    std::vector<char> buffer(1 << 20);
    const DWORD size = static_cast<DWORD>(buffer.size());
    // A null key asks for the key names of the section instead of a value. Both functions fill the
    // buffer with names that each end in a NUL, with one more NUL after the last.
    const DWORD n = section ? ::GetPrivateProfileStringA(section, nullptr, "", buffer.data(), size, file.c_str())
                            : ::GetPrivateProfileSectionNamesA(buffer.data(), size, file.c_str());
    // Steps from one name to the next by its length plus its NUL. The empty name that closes the
    // list, or the end of the n characters, stops the loop.
    for (const char* p = buffer.data(); p < buffer.data() + n && *p; p += std::strlen(p) + 1)
        names.emplace_back(p);
#else
    (void)section;
    (void)file;
#endif
    // Empty on POSIX, where the comparison that uses it is not reached, as ExpectWritten takes
    // that way under Wine alone.
    return names;
}

// The file holds what the text expected holds, by what both read: Wine's
// profile functions rewrite the whole file in a layout of their own, so there
// the bytes Windows writes can only be checked this way.
void ExpectSameReadings(const std::string& file, const std::string& expected)
{
    // The reference file gets a folder of its own, so the callers that count the files in the
    // tested folder still find one.
    TempDir other;
    const std::string reference = other.Write("expected.ini", expected);
    EXPECT_EQ(ProfileNames(nullptr, file), ProfileNames(nullptr, reference));
    for (const std::string& section : ProfileNames(nullptr, reference)) {
        std::vector<std::string> keys = ProfileNames(section.c_str(), reference);
        const std::vector<std::string> written = ProfileNames(section.c_str(), file);
        // Keys of both files are asked for. A key that just one of them has reads as "dflt" on the
        // other side and so shows up as a difference; repeated names merely repeat a check.
        keys.insert(keys.end(), written.begin(), written.end());
        for (const std::string& key : keys)
            EXPECT_EQ(os::read_profile_string(section, key, "dflt", file),
                      os::read_profile_string(section, key, "dflt", reference))
                << section << "/" << key;
    }
}

// Picks the strictest check the system allows: the exact bytes on Windows and POSIX, equal
// readings under Wine.
void ExpectWritten(const std::string& file, const std::string& expected)
{
    if (testing_support::RunningUnderWine()) {
        ExpectSameReadings(file, expected);
    } else {
        EXPECT_EQ(ReadFile(file), expected);
    }
}

class ProfileWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, WritesWhatWindowsWrites)
{
    const WriteCase& c = GetParam();
    TempDir dir;
    // Just the path; the file appears below if the row has a start, or else with the first write.
    std::string file = dir / "settings.ini";
    if (c.before)
        dir.Write("settings.ini", *c.before);
    // The writes build on each other, so the first failure ends the test rather than comparing a
    // file that is half done.
    for (const Write& w : c.writes)
        ASSERT_EQ(os::write_profile_string(w.section, w.key, w.value, file), os::error::kSuccess) << w.section << "/" << w.key;
    ExpectWritten(file, c.after);
    // The last value reads back, and nothing but the file is left in the folder.
    const Write& last = c.writes.back();
    // value_or falls back on the value just written for the rows that name no other reading.
    EXPECT_EQ(os::read_profile_string(last.section, last.key, "dflt", file), c.readBack.value_or(last.value));
    // One file in the folder means that no temporary was left beside the settings file.
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

TEST(ProfilePaths, MissingFileReadsTheDefaultAndIsCreatedOnWrite)
{
    TempDir dir;
    std::string file = dir / "new.ini";
    // A read has no error to report: a missing file looks like a missing key and gives the
    // default.
    EXPECT_EQ(os::read_profile_string("Open", "Edit1", "not found", file), "not found");
    ASSERT_EQ(os::write_profile_string("Open", "Edit1", "x", file), os::error::kSuccess);
    EXPECT_EQ(os::read_profile_string("Open", "Edit1", "not found", file), "x");
}

TEST(ProfilePaths, MissingFolderFailsAndCreatesNothing)
{
    TempDir dir;
    std::string file = dir / "missing/settings.ini";
    EXPECT_EQ(os::read_profile_string("Open", "Edit1", "d", file), "d");
    // A write creates the file but not the folders above it, and reports the missing folder as
    // kPathNotFound.
    EXPECT_EQ(os::write_profile_string("Open", "Edit1", "x", file), os::error::kPathNotFound);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(ProfilePaths, FolderInPlaceOfTheFile)
{
    TempDir dir;
    // The folder takes the very name that the settings file would have. The read then falls back
    // on the default and the write is refused, and neither may remove or fill the folder.
    std::string file = dir.Mkdir("settings.ini");
    EXPECT_EQ(os::read_profile_string("Open", "Edit1", "d", file), "d");
    EXPECT_EQ(os::write_profile_string("Open", "Edit1", "x", file), os::error::kAccessDenied);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_TRUE(fs::is_empty(file));
    // Snapshot does not count folders: settings.ini exists here and the result is still 0. A
    // temporary left beside it would make it 1.
    EXPECT_EQ(Snapshot(dir.Path()).size(), 0u);
}

TEST(ProfilePaths, ReadOnlyFileIsLeftAsItWas)
{
    TempDir dir;
    const std::string before = "[Open]\r\nEdit1=old\r\n";
    std::string file = dir.Write("settings.ini", before);
    // Takes the write bits away from everyone. On Windows the same call sets the read-only
    // attribute.
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(os::write_profile_string("Open", "Edit1", "new", file), os::error::kAccessDenied);
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u);
    // Windows does not delete read-only files, so the bit is given back before the folder is
    // cleaned up. The checks above are EXPECTs, which let the test reach this line even when they
    // fail.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

// A settings file deeper than MAX_PATH (an executable there) is read and
// written as any other.
TEST(ProfilePaths, ADeepFileIsReadAndWritten)
{
    TempDir dir;
    std::string relative;
    // Each round adds 51 characters: from a folder path of 20, six rounds give 326. The depth
    // comes from many folders of 50 characters, as a single name that long would break the limit
    // on one component.
    while (dir.Path().size() + relative.size() < 300)
        relative += std::string(50, 'd') + "/";
    const std::string file = dir.Write(relative + "dprbackup.ini", "[Open]\r\nEdit1=C:\\work\\\r\n");
    // Guards the test itself: a path of more than 300 characters is beyond the 260 of MAX_PATH.
    ASSERT_GT(file.size(), 300u);
    EXPECT_EQ(os::read_profile_string("Open", "Edit1", "d", file), "C:\\work\\");
    // Adds a second section to a file that already exists, so the deep path goes through reading
    // the old content as well as writing the new. The old key is read again below.
    ASSERT_EQ(os::write_profile_string("Save", "Edit2", "C:\\save\\", file), os::error::kSuccess);
    EXPECT_EQ(os::read_profile_string("Save", "Edit2", "d", file), "C:\\save\\");
    EXPECT_EQ(os::read_profile_string("Open", "Edit1", "d", file), "C:\\work\\");
    EXPECT_EQ(os::read_profile_string("Open", "Missing", "d", file), "d");
}

TEST(ProfileLarge, HugeFileReadAndWritten)
{
    TempDir dir;
    // Many sections and keys before the one looked for, and lines of every ending.
    std::string text;
#ifdef _WIN32
    constexpr int kSections = 200;  // the profile functions of the system are slow on many keys
#else
    constexpr int kSections = 20000;
#endif
    // Every section has the same 20 key names, so a search that ran over a section's end would
    // find a wrong Key19 rather than none. The remainder of k by 3 picks LF, CR or CRLF, which
    // mixes the endings inside each section.
    for (int s = 0; s < kSections; ++s) {
        text += "[S" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 20; ++k)
            text += "Key" + std::to_string(k) + "=value " + std::to_string(k) + (k % 3 == 0 ? "\n" : k % 3 == 1 ? "\r" : "\r\n");
    }
    text += "[Open]\r\nEdit1=found\r\n";
    std::string file = dir.Write("big.ini", text);
    // The section sought is the last one, behind all the others, and is asked for in another case
    // than the file has.
    EXPECT_EQ(os::read_profile_string("open", "edit1", "d", file), "found");
    // 19 leaves 1 when divided by 3, so this value ends in a lone CR, right before the header of
    // the next section.
    EXPECT_EQ(os::read_profile_string("S" + std::to_string(kSections - 1), "Key19", "d", file), "value 19");
    ASSERT_EQ(os::write_profile_string("S0", "New", "1", file), os::error::kSuccess);
    std::string expected = text;
    // The new key belongs after Key19 of S0, which is the place just before the header of S1. The
    // closing bracket in the searched text keeps it from matching S10 and the like.
    expected.insert(expected.find("[S1]\r\n"), "New=1\r\n");
    ExpectWritten(file, expected);
}

// A line break or NUL in a name or value would split the line and plant
// other keys in the file; such a write is refused and changes nothing.
TEST(ProfileWriteGuard, LineBreaksAreRefused)
{
    TempDir dir;
    const std::string before = "[Open]\r\nEdit1=a\r\n";
    std::string file = dir.Write("settings.ini", before);
    // Breaks in the value, the section and the key are tried in turn. Written as it stands, the
    // first value would end its own line and add a section Save with a key Edit2. The row with \0
    // needs the s suffix, since a plain literal would end at the NUL and pass a harmless "x".
    const Write bad[] = {
        {"Open", "Edit1", "x\r\n[Save]\r\nEdit2=evil"},
        {"Open", "Edit1", "x\ny"},
        {"Open", "Edit1", "x\ry"},
        {"Open", "Edit1", "x\0y"s},
        {"Open\r\n", "Edit1", "x"},
        {"Open", "Ed\nit1", "x"},
    };
    for (const Write& w : bad) {
        // PrintToString shows the breaks as escapes, so that the message stays on one line.
        EXPECT_EQ(os::write_profile_string(w.section, w.key, w.value, file), os::error::kInvalidParameter)
            << testing::PrintToString(w.value);
        EXPECT_EQ(ReadFile(file), before);
    }
}

#ifdef _WIN32
// The first call measures and the second converts. The length is passed explicitly, so no closing
// NUL is counted or written; an empty text measures 0 and gives an empty string.
std::wstring Wide(const std::string& utf8)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// A settings file as the earlier version wrote it, through the A functions in
// the ANSI page (ASCII and Japanese folders), is read as path text and
// rewritten byte for byte: the file of an ordinary user never changes.
TEST(ProfileEncoding, AFileOfTheAnsiPageIsReadAndRewrittenByteForByte)
{
    // The byte sequences below are CP932, so under another ANSI page the same bytes would be other
    // characters and the comparisons would mean nothing.
    if (::GetACP() != 932)
        GTEST_SKIP() << "needs the Japanese ANSI code page (LC_ALL=ja_JP.UTF-8 under Wine)";
    TempDir dir;
    const std::string file = dir / "dprbackup.ini";
    const std::vector<std::pair<std::string, std::string>> earlier = {
        {"Edit1", "C:\\work\\"},
        {"Edit2", "C:\\\x95\x5C\x8E\xA6\\\x83\x5C\x81\x5B\x83\x58\\"}, // C:\表示\ソース\ in CP932
        {"RadioBtn", "1"},
    };
    // The file comes from the system's own A function, not from the layer under test, so the layer
    // is held against a layout it did not make.
    for (const auto& [key, value] : earlier)
        ASSERT_TRUE(::WritePrivateProfileStringA("Save", key.c_str(), value.c_str(), file.c_str()));
    // Bytes and file identity are both kept: the first shows that the content is the same, the
    // second that it is still the same file and not an equal one put in its place.
    const std::string bytes = ReadFile(file);
    const auto id = os::file_id(file);

    EXPECT_EQ(os::read_profile_string("Save", "Edit2", "", file), "C:\\表示\\ソース\\");
    // Reads each value as UTF-8 and writes that very text back, so every value goes from the ANSI
    // page to UTF-8 and back again.
    for (const auto& [key, value] : earlier) {
        const std::string text = os::read_profile_string("Save", key, "", file);
        ASSERT_EQ(os::write_profile_string("Save", key, text, file), os::error::kSuccess) << key;
    }
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(os::file_id(file), id) << "a write of the values there already replaced the file";

    // A new Japanese value goes in the ANSI page too, as the A function writes it.
    const std::string twin = dir / "twin.ini";
    // Two equal files get the same new value, one through the system's A function in CP932 and one
    // through the layer in UTF-8. Equal bytes afterwards show that the layer converted to the page
    // as the system does.
    ASSERT_TRUE(::CopyFileA(file.c_str(), twin.c_str(), FALSE));
    ASSERT_TRUE(::WritePrivateProfileStringA("Save", "Edit2", "D:\\\x95\x5C\\", twin.c_str()));
    ASSERT_EQ(os::write_profile_string("Save", "Edit2", "D:\\表\\", file), os::error::kSuccess);
    EXPECT_EQ(ReadFile(file), ReadFile(twin));
}

// A value the ANSI page cannot hold (Hangul, é outside CP932, an emoji) turns
// the file into the profile functions' Unicode form, UTF-16LE after FF FE, so
// that it round-trips; the values in it before read as they did.
TEST(ProfileEncoding, AValueTheAnsiPageLacksTurnsTheFileUnicodeAndRoundTrips)
{
    if (::GetACP() != 932)
        GTEST_SKIP() << "needs the Japanese ANSI code page (LC_ALL=ja_JP.UTF-8 under Wine)";
    TempDir dir;
    const std::string file = dir.Write("dprbackup.ini", "[Open]\r\nEdit1=C:\\\x95\x5C\\\r\n");
    // The first value turns the file, which starts in the ANSI page, into Unicode; the next two
    // are written to a file that is Unicode already. Both ways are covered by one loop.
    const std::string values[] = {"C:\\한글\\", "C:\\Café\\", "C:\\📁emoji\\"};
    for (const std::string& value : values) {
        ASSERT_EQ(os::write_profile_string("Save", "Edit2", value, file), os::error::kSuccess) << value;
        EXPECT_EQ(ReadFile(file).substr(0, 2), "\xFF\xFE") << value;
        EXPECT_EQ(os::read_profile_string("Save", "Edit2", "", file), value);
        // The old value was stored in CP932 and must be carried over when the form changes.
        // Copying its bytes unconverted behind the mark would ruin it.
        EXPECT_EQ(os::read_profile_string("Open", "Edit1", "", file), "C:\\表\\");
    }
    // The system's own wide function reads the same file alike.
    wchar_t buffer[64] = {};
    ::GetPrivateProfileStringW(L"Save", L"Edit2", L"", buffer, 64, Wide(file).c_str());
    // The buffer still holds the last value of the loop, as nothing was written after it. Asking
    // the system directly shows that the file suits other programs and not merely the layer's own
    // reader.
    EXPECT_EQ(std::wstring(buffer), Wide(values[2]));
    // Later values of the page are written in the Unicode form as well.
    ASSERT_EQ(os::write_profile_string("Save", "Edit2", "C:\\work\\", file), os::error::kSuccess);
    EXPECT_EQ(os::read_profile_string("Save", "Edit2", "", file), "C:\\work\\");
    // The form does not go back: a value that the ANSI page could hold leaves the mark in place.
    EXPECT_EQ(ReadFile(file).substr(0, 2), "\xFF\xFE");
}
#endif

#ifndef _WIN32

// Binary content: no crash, the keys that are there are found, and a write
// keeps every other byte.
TEST(ProfileBinary, NulAndBinaryBytes)
{
    TempDir dir;
    // A fixed seed gives the same bytes on every run and every standard library, so a failure can
    // be repeated.
    std::mt19937 gen(7);
    std::string junk;
    for (int i = 0; i < 200000; ++i)
        junk += static_cast<char>(gen() & 0xFF);
    // The line break before [Open] makes the header start a line whatever the junk ends with. The
    // s suffix keeps the text past the NUL in Edit1, which would otherwise cut off Edit2 and the
    // rest.
    const std::string text = junk + "\r\n[Open]\r\n\x01\x02=\x03\r\nEdit1=a\0b\r\nEdit2=ok\xFF\r\n"s + junk;
    std::string file = dir.Write("bin.ini", text);
    EXPECT_EQ(os::read_profile_string("Open", "Edit1", "d", file), "a");  // a C string ends at NUL
    EXPECT_EQ(os::read_profile_string("Open", "Edit2", "d", file), "ok\xFF");
    EXPECT_EQ(os::read_profile_string("Open", "Missing", "d", file), "d");
    ASSERT_EQ(os::write_profile_string("Open", "Edit2", "new", file), os::error::kSuccess);
    std::string expected = text;
    // Three bytes are replaced by three, and everything around them, junk and NUL included, has to
    // come through unchanged.
    expected.replace(expected.find("ok\xFF"), 3, "new");
    EXPECT_EQ(ReadFile(file), expected);

    std::string onlyJunk = dir.Write("junk.ini", junk);
    // The junk alone has no such section and key, so the read has to go through all of it and end
    // with the default.
    EXPECT_EQ(os::read_profile_string("Open", "Edit1", "d", onlyJunk), "d");
}

TEST(ProfilePosix, PermissionBitsKept)
{
    TempDir dir;
    std::string file = dir.Write("settings.ini", "[Open]\r\nEdit1=a\r\n");
    // 0664 and 0604 are not what a new file gets under the usual umask of 022, so they show that
    // the bits are carried over and not left to the system.
    for (mode_t mode : {0600, 0640, 0664, 0604}) {
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        // The value changes with the mode (0600 is written as 384), so each round has something
        // new to write. A value that is there already might not lead to a write at all.
        ASSERT_EQ(os::write_profile_string("Open", "Edit1", std::to_string(mode), file), os::error::kSuccess);
        struct stat st;
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask drops the file type from st_mode and leaves the permission bits with setuid,
        // setgid and sticky.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST(ProfilePosix, LinkKeptAndTargetWritten)
{
    TempDir dir;
    // Target and link lie in different folders, so that a temporary left in either can be told
    // apart.
    std::string target = dir.Write("real/settings.ini", "[Open]\r\nEdit1=a\r\n");
    std::string link = dir / "link.ini";
    fs::create_symlink(target, link);
    ASSERT_EQ(os::write_profile_string("Open", "Edit1", "b", link), os::error::kSuccess);
    // Replacing the path that was given would put a plain file where the link was and leave the
    // target with its old value.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "[Open]\r\nEdit1=b\r\n");
    // No temporary beside the link or beside the target.
    auto count = [](const std::string& folder) {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    // The two entries are the folder real and the link; in real there is the settings file alone.
    EXPECT_EQ(count(dir.Path()), 2);
    EXPECT_EQ(count(dir / "real"), 1);
}

TEST(ProfilePosix, UnwritableFolderLeavesTheFileAndNoTemporary)
{
    TempDir dir;
    const std::string before = "[Open]\r\nEdit1=old\r\n";
    std::string folder = dir.Mkdir("locked");
    std::string file = dir.Write("locked/settings.ini", before);
    // The file is open to everyone and the folder is not, so the refusal below comes from the
    // folder. Root would pass both, hence the other user.
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // Tries an existing file and one that would have to be made. Both need a new entry in the
    // locked folder, so both are expected to be refused.
    int status = testing_support::RunAsUnprivileged([&] {
        return os::write_profile_string("Open", "Edit1", "new", file) == os::error::kAccessDenied &&
               os::write_profile_string("Save", "Edit2", "new", dir / "locked/other.ini") == os::error::kAccessDenied;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(file), before);
    // One file is left: the settings file, with no other.ini and no temporary.
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u);
}

TEST(ProfilePosix, UnwritableFileLeftAsItWas)
{
    TempDir dir;
    const std::string before = "[Open]\r\nEdit1=old\r\n";
    std::string file = dir.Write("settings.ini", before);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);  // writable only by its owner, root
    int status = testing_support::RunAsUnprivileged(
        [&] { return os::write_profile_string("Open", "Edit1", "new", file) == os::error::kAccessDenied; });
    // 0 says that the lambda saw kAccessDenied. The checks after it show that the refusal came
    // before anything was changed.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u);
}

// A write that fails half way (here: the file size limit) leaves the old file
// whole and no temporary behind.
TEST(ProfilePosix, FailedWriteLeavesOldFile)
{
    TempDir dir;
    const std::string before = "[Open]\r\nEdit1=old\r\n";
    std::string file = dir.Write("settings.ini", before);
    // Open to the other user, so that the write gets as far as the size limit and is not refused
    // earlier for want of rights.
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    int status = testing_support::RunAsUnprivileged([&] {
        // Going over the limit sends SIGXFSZ, which by default ends the process. Ignored, it
        // leaves the write to fail with an error code that the layer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 4096 bytes, while the value alone has 100000, so the new
        // content cannot be written whole.
        struct rlimit limit = {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        return os::write_profile_string("Open", "Edit1", std::string(100000, 'y'), file) == os::error::kDiskFull;
    });
    EXPECT_EQ(status, 0);
    // The old text must still be complete, which rules out writing the new content straight over
    // it.
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u);
}

#endif

} // namespace
