// Projects written on Windows, laid out on disk as version control keeps them:
// names that differ in case from the files, a CP932 project source whose names
// lie on disk in the system's page, and locales of other character sets. Each
// backup holds exactly the project's files, and the project stays as it was.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands.h"
#include "engine/path_text.h"
#include "engine/source_text.h"
#include "platform/os.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using dpr::kBackUp;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::CommandRunner;
using testing_support::TempDir;
using List = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

// Where the system's lookups ignore case (Windows), the list holds the names
// as written and the copies are made under them; elsewhere the names as they
// lie on disk. Lists and folders are compared by what the system tells apart.
std::string Folded(const std::string& s)
{
    return os::kNamesIgnoreCase ? os::upper_case(s, os::PathCodePage()) : s;
}
List Folded(const List& list)
{
    List r;
    for (const std::string& s : list)
        r.push_back(Folded(s));
    return r;
}
Files Folded(const Files& files)
{
    Files r;
    for (const auto& [name, content] : files)
        r[Folded(name)] = content;
    return r;
}

// Runs a BackUp of project (under dir) and checks that the list shows expected
// (the bare names copied), that the backup folder holds exactly those files
// with the contents of the sources given for them (relative to the project's
// folder), and that nothing of the project's folder changed.
void ExpectBackUp(const TempDir& dir, const std::string& project, const std::string& backup, const List& expected,
                  const std::map<std::string, std::string>& sources)
{
    const std::string folder = dpr::FolderOf(project);
    const Files before = Snapshot(folder);
    CommandRunner w;
    w.selected = project;
    w.RunCommand(kBackUp);
    EXPECT_FALSE(w.NoticeVisible());
    EXPECT_EQ(Folded(w.FileList()), Folded(expected));
    Files copies;
    for (const auto& [name, source] : sources)
        copies[name] = ReadFile(dir / (dpr::NameOf(folder) + "/" + source));
    EXPECT_EQ(Folded(Snapshot(folder + dpr::Delimiter() + backup)), Folded(copies));
    Files after = Snapshot(folder);
    for (auto it = after.begin(); it != after.end();)
        it = it->first.rfind(backup + "/", 0) == 0 ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before) << "the project's own files changed";
}

TEST(WindowsProject, NamesInAnyCaseAreFoundAndCopiedFromTheFilesOnDisk)
{
    TempDir dir;
    const std::string project = dir.Write("Calc/Main.dpr",
                                          "program Main;\r\n"
                                          "uses\r\n"
                                          "  Forms,\r\n"
                                          "  MainWindow in 'MainWindow.pas' {Form1},\r\n"
                                          "  DMUnit in 'DMTest\\DMUnit.pas' {DM: TDataModule},\r\n"
                                          "  Unit5 in 'SUB\\Unit5.pas',\r\n"
                                          "  UNIT1,\r\n"
                                          "  Unit6 in 'sub\\unit6.pas',\r\n"
                                          "  Missing in 'Missing.pas';\r\n"
                                          "{$R *.RES}\r\n"
                                          "begin\r\n"
                                          "end.\r\n");
    // As the repository holds them: each in a case of its own.
    for (const char* f : {"Main.RES", "mainwindow.pas", "MainWindow.DFM", "DMtest/DMUnit.pas", "DMtest/DMUnit.Dfm",
                          "sub/Unit5.pas", "sub/Unit5.xfm", "sub/unit6.pas", "Unit1.pas", "UNIT1.DFM", "Other.pas"})
        dir.Write(std::string("Calc/") + f, std::string("content of ") + f);

    ExpectBackUp(dir, project, "Calc_Main_backup",
                 {"Main.dpr", "Main.RES", "mainwindow.pas", "MainWindow.DFM", "DMUnit.pas", "DMUnit.Dfm", "Unit5.pas",
                  "Unit5.xfm", "Unit1.pas", "UNIT1.DFM", "unit6.pas"},
                 {{"Main.dpr", "Main.dpr"},
                  {"Main.RES", "Main.RES"},
                  {"mainwindow.pas", "mainwindow.pas"},
                  {"MainWindow.DFM", "MainWindow.DFM"},
                  {"DMUnit.pas", "DMtest/DMUnit.pas"},
                  {"DMUnit.Dfm", "DMtest/DMUnit.Dfm"},
                  {"Unit5.pas", "sub/Unit5.pas"},
                  {"Unit5.xfm", "sub/Unit5.xfm"},
                  {"Unit1.pas", "Unit1.pas"},
                  {"UNIT1.DFM", "UNIT1.DFM"},
                  {"unit6.pas", "sub/unit6.pas"}});
}

TEST(WindowsProject, TheScanListsFullPathsAsTheyLieOnDisk)
{
    TempDir dir;
    const std::string project = dir.Write("p/Main.dpr", "uses\r\n  A in 'SUB\\DEEP\\Unit1.PAS';\r\n");
    dir.Write("p/Sub/deep/unit1.pas");
    dir.Write("p/Sub/deep/Unit1.dfm");
    CommandRunner w;
    w.FProjectFile = project;
    ASSERT_TRUE(w.CollectFiles());
    const std::string p = dir / "p";
    const char d = dpr::Delimiter();
    EXPECT_EQ(Folded(w.FileList()),
              Folded(List{project, os::kNamesIgnoreCase ? p + d + "SUB" + d + "DEEP" + d + "Unit1.PAS"
                                                        : p + "/Sub/deep/unit1.pas",
                          os::kNamesIgnoreCase ? p + d + "SUB" + d + "DEEP" + d + "Unit1.dfm"
                                               : p + "/Sub/deep/Unit1.dfm"}));
}

// A project source saved on Windows in CP932, whose names lie on disk in the
// system's page. Its names hold trail bytes that read otherwise as ASCII:
// 0x5C ("\") in 表, ソ and 能, "b" in ッ (before "egin"), "a" and "A" in ヂ and ア.
const char* const kCp932Source =
    "program Main;\r\n"
    "uses\r\n"
    "  \x95\x5C\x8E\xA6 in '\x95\x5C\x8E\xA6.pas' {Form1},\r\n"           // 表示 in '表示.pas'
    "  \x90\xDD\x92\xE8 in '\x83\x5C\x81\x5B\x83\x58\\\x90\xDD\x92\xE8.pas',\r\n" // 設定 in 'ソース\設定.pas'
    "  { \x83\x8D\x83\x62" "egin }\r\n"                                           // { ロッegin }
    "  \x83\x41 in '\x83\x41.pas',\r\n"                                           // ア in 'ア.pas'
    "  \x83\x61 in '\x83\x61.pas',\r\n"                                           // ヂ in 'ヂ.pas'
    "  \x94\x5C\x97\xCD,\r\n"                                                     // 能力,
    "  Last;\r\n"
    "begin\r\n"
    "end.\r\n";

// Lays the CP932 project out under the system's page and backs it up.
void BackUpCp932Project()
{
    const os::CodePage& cp = os::PathCodePage();
    const auto name = [&](const char* utf8) { return os::from_utf8(utf8, cp); };
    TempDir dir;
    const std::string project = dir.Write("Calc/Main.dpr", kCp932Source);
    for (const char* f : {"Main.res", "表示.pas", "表示.dfm", "ソース/設定.pas", "ア.pas", "ヂ.pas", "能力.pas"})
        dir.Write("Calc/" + name(f), std::string("content of ") + f);
    ExpectBackUp(dir, project, "Calc_Main_backup",
                 {"Main.dpr", "Main.res", name("表示.pas"), name("表示.dfm"), name("設定.pas"), name("ア.pas"),
                  name("ヂ.pas"), name("能力.pas")},
                 {{"Main.dpr", "Main.dpr"},
                  {"Main.res", "Main.res"},
                  {name("表示.pas"), name("表示.pas")},
                  {name("表示.dfm"), name("表示.dfm")},
                  {name("設定.pas"), name("ソース/設定.pas")},
                  {name("ア.pas"), name("ア.pas")},
                  {name("ヂ.pas"), name("ヂ.pas")},
                  {name("能力.pas"), name("能力.pas")}});
}

TEST(Cp932Source, NamesAreFoundAsTheDiskHoldsThem)
{
    BackUpCp932Project();
}

TEST(Cp932Source, ASourceInTheSystemsPageIsReadAsItIs)
{
    // The same names written in the system's page: a source that is text of
    // that page is never converted, also where it would be CP932 text too.
    const os::CodePage& cp = os::PathCodePage();
    TempDir dir;
    const std::string source = "uses\r\n  A in '" + os::from_utf8("表示.pas", cp) + "',\r\n  " +
                               os::from_utf8("能力", cp) + ",\r\n";
    const std::string project = dir.Write("Calc/Main.dpr", source);
    for (const char* f : {"表示.pas", "能力.pas"})
        dir.Write("Calc/" + os::from_utf8(f, cp), f);
    ExpectBackUp(dir, project, "Calc_Main_backup",
                 {"Main.dpr", os::from_utf8("表示.pas", cp), os::from_utf8("能力.pas", cp)},
                 {{"Main.dpr", "Main.dpr"},
                  {os::from_utf8("表示.pas", cp), os::from_utf8("表示.pas", cp)},
                  {os::from_utf8("能力.pas", cp), os::from_utf8("能力.pas", cp)}});
}

TEST(Cp932Source, ALongLineEndsTheScanOnlyAtABeginOfEitherReading)
{
    // Lines far longer than one piece of the reading, in CP932 (表, 0x95 0x5C).
    const std::string fill(200000, 'x');
    std::string kanji;
    for (int i = 0; i < 100000; ++i)
        kanji += "\x95\x5C";
    struct Case {
        const char* what;
        std::string line;
        bool ends;
    };
    const Case cases[] = {
        {"an ASCII begin after CP932 text", kanji + " begin" + kanji, true},
        {"an ASCII begin before CP932 text", fill + "BEGIN" + kanji, true},
        {"the trail byte b of \u30c3 before egin", kanji + "\x83\x62" "egin" + kanji, false},
    };
    const os::CodePage& cp = os::PathCodePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("p/Unit1.pas");
        dir.Write("p/Unit2.pas");
        CommandRunner w;
        w.FProjectFile = dir.Write("p/Main.dpr", "Unit1,\r\n" + c.line + "\r\nUnit2,\r\n");
        ASSERT_TRUE(w.CollectFiles());
        List expected{w.FProjectFile, dir / "p/Unit1.pas"};
        if (!c.ends)
            expected.push_back(dir / "p/Unit2.pas");
        EXPECT_EQ(w.FileList(), expected) << "system page " << cp.Name();
    }
}

// A CP932 line that the 64 KiB pieces of the reading cut in two is read as
// one line of CP932: its name is found wherever the cut falls, right after its
// CP932 bytes, between a lead byte and its trail byte, or right before them;
// in a project source's uses clause and in a unit's include directive alike.
TEST(Cp932Source, ALineCutByThePiecesOfTheReadingIsReadWhole)
{
    const std::string hyoji932 = "\x95\x5C\x8E\xA6"; // 表示 in CP932
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    const os::CodePage& cp = os::PathCodePage();
    const std::string unitName = os::from_utf8("表示.pas", cp);
    const std::string includeName = os::from_utf8("表示.inc", cp);
    struct Case {
        const char* what;
        std::size_t cutAfter; // bytes of the name's line before the cut
    };
    // The line "  A in '表示.pas'," or "{$I 表示.inc}": the name's CP932 bytes start at byte 8 or 4.
    for (const bool inUnit : {false, true}) {
        const std::string before = inUnit ? "{$I " : "  A in '";
        const std::string line = before + hyoji932 + (inUnit ? ".inc}" : ".pas',");
        const Case cases[] = {
            {"right after the CP932 bytes", before.size() + hyoji932.size()},
            {"between a lead byte and its trail byte", before.size() + 1},
            {"right before the CP932 bytes", before.size()},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(inUnit ? "a unit's include: " : "the project's uses clause: ") + c.what);
            // Comment lines fill the source up to the cut.
            const std::string head = inUnit ? "unit U;\r\n" : "program Main;\r\nuses\r\n";
            const std::size_t lineStart = kPiece - c.cutAfter;
            const std::size_t room = lineStart - head.size();
            const std::size_t full = (room - 4) / 80; // lines "//xx...\r\n" of 80 bytes, then a shorter one
            std::string text = head;
            for (std::size_t k = 0; k < full; ++k)
                text += "//" + std::string(76, 'x') + "\r\n";
            text += "//" + std::string(room - full * 80 - 4, 'x') + "\r\n";
            ASSERT_EQ(text.size(), lineStart);
            text += line + "\r\n";
            ASSERT_EQ(text.substr(kPiece - c.cutAfter, line.size()), line);
            TempDir dir;
            CommandRunner w;
            if (inUnit) {
                dir.Write("p/U.pas", text + "interface\r\nimplementation\r\nend.\r\n");
                dir.Write("p/" + includeName, "");
                w.FProjectFile = dir.Write("p/Main.dpr", "uses\r\n  U in 'U.pas';\r\nbegin\r\n");
                w.FOptions.includes = true;
            } else {
                dir.Write("p/" + unitName, "unit A;");
                w.FProjectFile = dir.Write("p/Main.dpr", text + "  Last;\r\nbegin\r\nend.\r\n");
            }
            ASSERT_TRUE(w.CollectFiles());
            const List expected = inUnit ? List{w.FProjectFile, dir / "p/U.pas", dir / ("p/" + includeName)}
                                         : List{w.FProjectFile, dir / ("p/" + unitName)};
            EXPECT_EQ(w.FileList(), expected);
        }
    }
}

// Project sources as the IDEs save them: UTF-8 with the mark, UTF-8 without
// it, and CP932 lines beside UTF-8 ones. With the mark the whole source is
// UTF-8; without it each line that is valid UTF-8 is, and any other line is
// CP932. The names are found as the disk holds them, in the system's page.
TEST(SourceEncodings, EachLineIsReadInTheEncodingItIsWrittenIn)
{
    const std::string mark = "\xEF\xBB\xBF";
    const std::string hyoji932 = "\x95\x5C\x8E\xA6"; // 表示 in CP932
    const std::string utf8Head = "program Main;\r\nuses\r\n  Unit1 in 'Unit1.pas' {Form1},\r\n"
                                 "  表示 in '表示.pas',\r\n  ソース in 'sub\\ソース.pas';\r\nbegin\r\nend.\r\n";
    const std::string mixedUses = "uses\r\n  " + hyoji932 + " in '" + hyoji932 + ".pas',\r\n"
                                  "  ソース in 'sub\\ソース.pas';\r\nbegin\r\nend.\r\n";
    struct Case {
        const char* what;
        std::string source;
        std::vector<const char*> units; // the files listed after Main.dpr and Main.res
    };
    const Case cases[] = {
        {"UTF-8 with the mark", mark + utf8Head, {"Unit1.pas", "Unit1.dfm", "表示.pas", "ソース.pas"}},
        {"UTF-8 without the mark", utf8Head, {"Unit1.pas", "Unit1.dfm", "表示.pas", "ソース.pas"}},
        {"a CP932 line, then a UTF-8 line", mixedUses, {"表示.pas", "ソース.pas"}},
        {"with the mark a CP932 line is no UTF-8 and names nothing", mark + mixedUses, {"ソース.pas"}},
    };
    const os::CodePage& cp = os::PathCodePage();
    const auto name = [&](const char* utf8) { return os::from_utf8(utf8, cp); };
    const std::map<std::string, std::string> onDisk = {
        {"Main.res", "Main.res"}, {"Unit1.pas", "Unit1.pas"}, {"Unit1.dfm", "Unit1.dfm"},
        {"表示.pas", "表示.pas"},   {"ソース.pas", "sub/ソース.pas"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string project = dir.Write("Calc/Main.dpr", c.source);
        for (const auto& [bare, relative] : onDisk)
            dir.Write("Calc/" + name(relative.c_str()), "content of " + relative);
        List expected{"Main.dpr", "Main.res"};
        std::map<std::string, std::string> sources{{"Main.dpr", "Main.dpr"}, {"Main.res", "Main.res"}};
        for (const char* unit : c.units) {
            expected.push_back(name(unit));
            sources[name(unit)] = name(onDisk.at(unit).c_str());
        }
        ExpectBackUp(dir, project, "Calc_Main_backup", expected, sources);
    }
}

#ifndef _WIN32
// Sets LC_CTYPE to a locale for the life of the object, generating it with
// localedef into a folder of its own (LOCPATH) when it is not installed.
class Locale {
public:
    Locale(const std::string& name, const std::string& charmap) : saved_(std::setlocale(LC_CTYPE, nullptr))
    {
        if (std::setlocale(LC_CTYPE, name.c_str()) != nullptr)
            return;
        if (charmap.empty()) {
            why_ = "the locale " + name + " is not installed";
            return;
        }
        const std::string command = "localedef --no-warnings=ascii -i ja_JP -f " + charmap + " '" +
                                    generated_.Path() + "/" + name + "' >/dev/null 2>&1";
        (void)std::system(command.c_str()); // a warning gives status 1; the locale tells
        ::setenv("LOCPATH", generated_.Path().c_str(), 1);
        if (std::setlocale(LC_CTYPE, name.c_str()) == nullptr)
            why_ = "the locale " + name + " cannot be generated here (localedef -i ja_JP -f " + charmap +
                   " failed: are the locale sources of the locales package installed?)";
    }
    ~Locale()
    {
        ::unsetenv("LOCPATH");
        std::setlocale(LC_CTYPE, saved_.c_str());
        os::ReloadPathCodePage();
    }
    // Why the locale could not be set, or "" when it is set.
    const std::string& Why() const { return why_; }

private:
    std::string saved_;
    TempDir generated_;
    std::string why_;
};

TEST(Cp932Source, EveryLocaleFindsTheNamesInItsOwnPage)
{
    struct Case {
        const char* locale;
        const char* charmap; // to generate it, when it is not installed
        unsigned page;       // the system's page under it
    };
    const Case cases[] = {
        {"C.UTF-8", "", 65001},
        {"C", "", 65001}, // ASCII: names are UTF-8, as Qt takes them
        {"ja_JP.SJIS", "SHIFT_JIS", 932},
        {"ja_JP.EUC-JP", "EUC-JP", 20932},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const unsigned kept = os::PathCodePage().WindowsId();
        const Locale locale(c.locale, c.charmap);
        if (!locale.Why().empty()) {
            skipped += "\n  " + locale.Why();
            continue;
        }
        // The page is looked up once: the new locale counts once it is looked up again.
        EXPECT_EQ(os::PathCodePage().WindowsId(), kept);
        os::ReloadPathCodePage();
        ASSERT_EQ(os::PathCodePage().WindowsId(), c.page);
        BackUpCp932Project();
    }
    if (!skipped.empty())
        GTEST_SKIP() << "cases left out:" << skipped;
}
// Each line of a source without the mark is read in its own encoding, also
// where the system's page is neither UTF-8 nor the ANSI page: after a CP932
// line, a UTF-8 line whose bytes are also valid CP932 is still read as UTF-8.
TEST(Cp932Source, AUtf8LineAfterACp932LineIsReadAsUtf8ThoughItsBytesAreValidCp932)
{
    const std::string hyoji932 = "\x95\x5C\x8E\xA6"; // 表示 in CP932
    const std::string utf8Line = "  ソース in 'ソース.pas';";
    ASSERT_TRUE(os::valid_text(utf8Line, os::CodePage::Cp932()));
    ASSERT_EQ(os::AnsiCodePage().WindowsId(), 932u);
    std::string skipped;
    for (const auto& [name, charmap] : {std::pair{"ja_JP.SJIS", "SHIFT_JIS"}, std::pair{"ja_JP.EUC-JP", "EUC-JP"}}) {
        SCOPED_TRACE(name);
        const Locale locale(name, charmap);
        if (!locale.Why().empty()) {
            skipped += "\n  " + locale.Why();
            continue;
        }
        os::ReloadPathCodePage();
        const os::CodePage& cp = os::PathCodePage();
        const dpr::SourceText text;
        std::string first = "  " + hyoji932 + " in '" + hyoji932 + ".pas',";
        std::string second = utf8Line;
        text.ToPathText(first);
        text.ToPathText(second);
        EXPECT_EQ(first, os::from_utf8("  表示 in '表示.pas',", cp));
        EXPECT_EQ(second, os::from_utf8(utf8Line, cp));
    }
    if (!skipped.empty())
        GTEST_SKIP() << "cases left out:" << skipped;
}

// The UTF-8 mark on the first line of a source is no part of it, under every
// locale: where the system's page is Shift_JIS or EUC-JP, the mark (U+FEFF,
// which neither page has) left on the line kept the whole line from being
// converted, and an include named on it was not found. A unit's first line and
// the project source's alike.
TEST(SourceEncodings, TheMarkIsTakenOffTheFirstLineUnderEveryLocale)
{
    const std::string mark = "\xEF\xBB\xBF";
    std::string skipped;
    for (const auto& [name, charmap] : {std::pair{"ja_JP.SJIS", "SHIFT_JIS"}, std::pair{"ja_JP.EUC-JP", "EUC-JP"}}) {
        SCOPED_TRACE(name);
        const Locale locale(name, charmap);
        if (!locale.Why().empty()) {
            skipped += "\n  " + locale.Why();
            continue;
        }
        os::ReloadPathCodePage();
        const os::CodePage& cp = os::PathCodePage();
        TempDir dir;
        CommandRunner w;
        w.FOptions.includes = true;
        w.FProjectFile = dir.Write("p/Main.dpr", mark + "{$I 表示.inc} program Main;\r\nuses\r\n  U in 'U.pas';\r\nbegin\r\n");
        dir.Write("p/U.pas", mark + "{$I 設定.inc} unit U;\r\ninterface\r\nimplementation\r\nend.\r\n");
        dir.Write("p/" + os::from_utf8("表示.inc", cp), "");
        dir.Write("p/" + os::from_utf8("設定.inc", cp), "");
        ASSERT_TRUE(w.CollectFiles());
        EXPECT_EQ(w.FileList(), (List{w.FProjectFile, dir / ("p/" + os::from_utf8("表示.inc", cp)), dir / "p/U.pas",
                                      dir / ("p/" + os::from_utf8("設定.inc", cp))}));
    }
    os::ReloadPathCodePage();
    if (!skipped.empty())
        GTEST_SKIP() << "cases left out:" << skipped;
}
#endif // !_WIN32

} // namespace
