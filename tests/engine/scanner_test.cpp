// The project source scanner against real files: which units of a uses clause
// are found, in which order the list holds them, where the reading stops, and
// what a project source that cannot be read does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/scanner.h"
#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The sanitizers reserve vast address space for their shadow memory: a limit
// on the address space would stop them.
#if defined(__SANITIZE_ADDRESS__)
#define DPR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define DPR_SANITIZED 1
#endif
#endif

namespace {

using dpr::kBackUp;
using dpr::kShowFiles;
using dpr::kUnitFiles;
using testing_support::CommandRunner;
using testing_support::TempDir;

// The files beside the project source in every case. Unit1 has both form
// files, Unit2 only the second one; sub holds Unit5 with its form file.
const char* const kProjectFiles[] = {
    "Main.res",  "Unit1.pas",     "Unit1.dfm",     "Unit1.xfm",     "Unit2.pas",    "Unit2.xfm",
    "Unit3.pas", "Unit4.pas",     "sub/Unit5.pas", "sub/Unit5.dfm", "Unit6.pas",    "Unit7.pas",
    "it's.pas",  "it''s.pas",     "BeginUnit.pas", "QForms.dcu",
};

class Scanner : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* f : kProjectFiles)
            dir.Write(f, f);
    }

    // Scans source as Main.dpr in the given mode; returns the list relative to the folder.
    std::vector<std::string> Scan(const std::string& source, int mode)
    {
        w.FMode = mode;
        w.FProjectFile = dir.Write("Main.dpr", source);
        EXPECT_TRUE(w.CollectFiles());
        return dir.Relative(w.FileList()); // an entry outside the folder stays full and fails the case
    }

    TempDir dir;
    CommandRunner w;
};

using List = std::vector<std::string>;

struct ScanCase {
    const char* what;
    std::string source;
    int mode;
    List expected;
};

const char* const kGenerated =
    "program Main;\r\n"
    "\r\n"
    "uses\r\n"
    "  QForms,\r\n"
    "  Unit1 in 'Unit1.pas' {Form1},\r\n"
    "  Unit2 in 'Unit2.pas' {Form2},\r\n"
    "  Unit3;\r\n"
    "\r\n"
    "{$R *.res}\r\n"
    "\r\n"
    "begin\r\n"
    "  Application.Initialize;\r\n"
    "  Unit4 in 'Unit4.pas',\r\n"
    "end.\r\n";

const List kHead = {"Main.dpr", "Main.res"};

List operator+(List a, const List& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const List kUnit1 = {"Unit1.pas", "Unit1.dfm", "Unit1.xfm"};
const List kUnit2 = {"Unit2.pas", "Unit2.xfm"};

TEST_F(Scanner, ListsTheUnitsOfTheUsesClauseInOrder)
{
    const ScanCase cases[] = {
        {"generated project: library unit skipped, last unit without comma and units after begin not found",
         kGenerated, kBackUp, kHead + kUnit1 + kUnit2},
        {"generated project, ShowFiles lists the same", kGenerated, kShowFiles, kHead + kUnit1 + kUnit2},
        {"generated project, UnitFiles lists unit sources only", kGenerated, kUnitFiles, {"Unit1.pas", "Unit2.pas"}},
        {"two plain names on one line", "uses\nUnit2, Unit3,\n", kBackUp, kHead + kUnit2 + List{"Unit3.pas"}},
        {"in-clause then a plain name", "Unit1 in 'Unit1.pas', Unit2,\n", kBackUp, kHead + kUnit1 + kUnit2},
        {"line ends after the closing quote", "Unit4 in 'Unit4.pas'\n", kBackUp, kHead + List{"Unit4.pas"}},
        {"line ends inside the quotes", "Unit4 in 'Unit4.pas\n", kBackUp, kHead + List{"Unit4.pas"}},
        {"backslash in the file name", "Unit5 in 'sub\\Unit5.pas',\n", kBackUp,
         kHead + List{"sub/Unit5.pas", "sub/Unit5.dfm"}},
        {"in written in capitals", "Unit9 IN 'Unit4.pas';\n", kBackUp, kHead + List{"Unit4.pas"}},
        {"in without a blank before it is no clause", "Unit1in 'Unit4.pas',\n", kBackUp, kHead},
        {"braces comment", "{ Unit6, }\n", kBackUp, kHead},
        {"a braces comment that closes mid-line hands back the rest", "{$IFDEF X} Unit1 in 'Unit1.pas',\n", kBackUp,
         kHead + kUnit1},
        {"an in-clause naming a file that is no unit source", "QForms in 'QForms.dcu',\n", kBackUp, kHead},
        {"the same in ShowFiles", "QForms in 'QForms.dcu',\n", kShowFiles, kHead},
        {"the same in UnitFiles", "QForms in 'QForms.dcu',\n", kUnitFiles, {}},
        {"text before the first comma is taken whole", "uses Unit1,\n", kBackUp, kHead},
        {"doubled quote at the end of the line", "Unit7 in 'Unit7.pas''\n", kBackUp, kHead},
        {"doubled quote inside the name stays doubled", "Unit8 in 'it''s.pas',\n", kBackUp,
         kHead + List{"it''s.pas"}},
        {"quoted literal hides its commas", "Unit3, ' x, Unit6, '\n", kBackUp, kHead + List{"Unit3.pas"}},
        {"unit name containing begin ends the scan", "Unit1,\nBeginUnit in 'BeginUnit.pas',\nUnit2,\n", kBackUp,
         kHead + kUnit1},
        {"comment mentioning begin ends the scan at its own line", "Unit2,\nUnit1, { BEGIN here }\nUnit3,\n",
         kBackUp, kHead + kUnit2},
        {"a unit found twice is listed twice", "Unit3,\nUnit3,\n", kBackUp, kHead + List{"Unit3.pas", "Unit3.pas"}},
        {"empty source", "", kBackUp, kHead},
        {"empty source, UnitFiles", "", kUnitFiles, {}},
        {"LF line ends", "Unit1,\nUnit2,\nbegin\nUnit3,\n", kBackUp, kHead + kUnit1 + kUnit2},
        {"CR LF line ends", "Unit1,\r\nUnit2,\r\nbegin\r\nUnit3,\r\n", kBackUp, kHead + kUnit1 + kUnit2},
        {"CR line ends", "Unit1,\rUnit2,\rbegin\rUnit3,\r", kBackUp, kHead + kUnit1 + kUnit2},
        {"a NUL byte ends the text", std::string("Unit1,\nUnit2\0,\nUnit3,\n", 22), kBackUp, kHead + kUnit1},
        {"no line break at the end", "Unit1,\nUnit4 in 'Unit4.pas'", kBackUp, kHead + kUnit1 + List{"Unit4.pas"}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Scan(c.source, c.mode), c.expected);
    }
}

TEST_F(Scanner, ResourceFileIsListedOnlyWhenPresent)
{
    std::remove((dir / "Main.res").c_str());
    EXPECT_EQ(Scan("Unit3,\n", kBackUp), (List{"Main.dpr", "Unit3.pas"}));
}

TEST_F(Scanner, BeginInALongLineIsFoundWhereverTheReadingIsCut)
{
    // "begin" placed across the places where a long line is read in pieces.
    for (std::size_t at : {65530u, 65533u, 65534u, 65536u, 131069u, 131070u, 131072u, 200000u}) {
        SCOPED_TRACE(at);
        const std::string head = "Unit1,\n";
        const std::string longLine = std::string(at - head.size(), 'x') + "bEgIn" + std::string(70000, 'y');
        EXPECT_EQ(Scan(head + longLine + "\nUnit2,\n", kBackUp), kHead + kUnit1);
    }
    // The same long line without "begin" is scanned, and so are the lines after it.
    EXPECT_EQ(Scan("Unit1,\n" + std::string(300000, 'x') + "\nUnit2,\n", kBackUp), kHead + kUnit1 + kUnit2);
}

TEST_F(Scanner, BinaryGarbageScansWithoutHarm)
{
    std::mt19937 gen(20240607);
    std::string garbage;
    garbage.reserve(1 << 20);
    for (int i = 0; i < (1 << 20); ++i) {
        char c = static_cast<char>(gen() % 255 + 1); // no NUL, so the whole text is read
        garbage += c;
    }
    // Long runs without a line break, lone lead bytes, and invalid UTF-8.
    garbage += std::string(100000, '\x81') + "\xE3\x81" + std::string(100000, '\xFF');
    for (int mode : {kBackUp, kUnitFiles}) {
        SCOPED_TRACE(mode);
        const List got = Scan(garbage, mode);
        EXPECT_EQ(got, mode == kBackUp ? kHead : List{});
    }
}

TEST_F(Scanner, MissingProjectOnlyHidesTheNoticeAndKeepsTheList)
{
    for (const std::string& path : {dir / "Missing.dpr", dir / "sub", dir.Path() + dpr::Delimiter()}) {
        SCOPED_TRACE(path);
        w.MutableFileList() = {"kept.pas"};
        w.SetNotice(true);
        const std::string cwd = dpr::WorkDir();
        w.FProjectFile = path;
        EXPECT_FALSE(w.CollectFiles());
        EXPECT_FALSE(w.NoticeVisible());
        EXPECT_EQ(w.FileList(), List{"kept.pas"});
        EXPECT_EQ(dpr::WorkDir(), cwd);
    }
}

#ifndef _WIN32
// Once the project's folder is read for a name that is missing (Gone), its
// entries answer for the other names: each kind is still taken as the system
// takes it. A link counts as what it points to; a dangling link, a folder
// and a pipe are no files a project may name.
TEST_F(Scanner, EntriesOfTheFolderReadForAMissingNameAreTakenAsTheSystemTakesThem)
{
    TempDir elsewhere;
    elsewhere.Write("real.pas");
    elsewhere.Write("folder/x");
    ASSERT_EQ(::symlink((elsewhere / "real.pas").c_str(), (dir / "Linked.pas").c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere / "folder").c_str(), (dir / "Linked.dfm").c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere / "gone.xfm").c_str(), (dir / "Linked.xfm").c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere / "gone.pas").c_str(), (dir / "Dangling.pas").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "Folder.pas").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "Pipe.pas").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "Pipe.dfm").c_str(), 0644), 0);
    for (const int mode : {kBackUp, kUnitFiles}) {
        SCOPED_TRACE(mode);
        const List found = Scan("Gone,\nLinked,\nDangling,\nFolder,\nPipe,\nUnit1,\n", mode);
        const List expected = mode == kUnitFiles ? List{"Linked.pas", "Unit1.pas"}
                                                 : kHead + List{"Linked.pas"} + kUnit1;
        EXPECT_EQ(found, expected);
    }
}

// The folders read for the lookup that ignores case are read again by the
// next command: a unit renamed since the last one is found under its new name.
TEST_F(Scanner, AUnitRenamedBetweenTwoCommandsIsFoundUnderItsNewName)
{
    dir.Write("lower.pas");
    EXPECT_EQ(Scan("Lower,\n", kBackUp), kHead + List{"lower.pas"});
    ASSERT_EQ(std::rename((dir / "lower.pas").c_str(), (dir / "LOWER.PAS").c_str()), 0);
    EXPECT_EQ(Scan("Lower,\n", kBackUp), kHead + List{"LOWER.PAS"}) << "the folder's entries of the last command";
}

// A folder that may be searched but not listed gives no entries: every name
// in it is then asked of the system, and the units are found as before.
TEST_F(Scanner, AFolderThatCannotBeListedStillHasItsUnitsFound)
{
    if (!testing_support::CanDropPrivileges())
        GTEST_SKIP() << "no unprivileged user to drop to";
    w.FMode = kBackUp;
    w.FProjectFile = dir.Write("Main.dpr", "Gone,\nUnit1,\nUnit2,\n");
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    const List expected = {dir / "Main.dpr", dir / "Main.res", dir / "Unit1.pas", dir / "Unit1.dfm",
                           dir / "Unit1.xfm", dir / "Unit2.pas", dir / "Unit2.xfm"};
    const int status = testing_support::RunAsUnprivileged([&] {
        ::alarm(60);
        if (::opendir(dir.Path().c_str()) != nullptr)
            return false; // the folder can be listed after all: no case
        return w.CollectFiles() && w.FileList() == expected;
    });
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(status, 0);
}
#endif

TEST_F(Scanner, ScanLeavesTheWorkingDirectoryAtTheProjectsFolder)
{
    TempDir elsewhere;
    dpr::SetWorkDir(elsewhere.Path());
    Scan("Unit5 in 'sub\\Unit5.pas',\n", kBackUp);
    EXPECT_EQ(dpr::WorkDir(), dir.Path());
}

// The peak memory of this process so far, in bytes; 0 when it cannot be told.
long long PeakMemory()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<long long>((std::max)(counters.PeakWorkingSetSize, counters.PeakPagefileUsage));
#else
    struct rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<long long>(usage.ru_maxrss) * 1024; // kilobytes on Linux
#endif
}

// How much body raises the peak memory, in bytes; -1 when body returns false.
// On POSIX it runs in a child, so that what this process held before does not
// hide the growth, and (without a sanitizer) with its address space limited,
// so that a scan that would take far too much fails soon instead of starving
// the machine. (On Windows, ctest runs each test in a process of its own.)
long long PeakGrowth(const std::function<bool()>& body)
{
#ifdef _WIN32
    const long long before = PeakMemory();
    const bool ok = body();
    return ok ? PeakMemory() - before : -1;
#else
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        long long result = -1;
#ifndef DPR_SANITIZED
        std::ifstream statm("/proc/self/statm");
        long long pages = 0;
        if (statm >> pages) {
            const long long limit = pages * ::sysconf(_SC_PAGESIZE) + (1LL << 30);
            const struct rlimit as = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            ::setrlimit(RLIMIT_AS, &as);
        }
#endif
        const long long before = PeakMemory();
        try {
            if (body())
                result = PeakMemory() - before;
        } catch (...) {
        }
        [[maybe_unused]] ssize_t n = ::write(fds[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(fds[1]);
    long long result = -1;
    if (pid < 0 || ::read(fds[0], &result, sizeof result) != sizeof result)
        result = -1;
    ::close(fds[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return result;
#endif
}

TEST_F(Scanner, MemoryIsBoundedByTheLongestLineNotByTheNumberOfLines)
{
    // 50 MB of line feeds between the lines of the uses clause, all before "begin".
    const std::string project = dir / "Main.dpr";
    {
        std::ofstream out(project, std::ios::binary);
        out << "uses\n  Unit1,\n";
        const std::string feeds(1 << 20, '\n');
        for (int i = 0; i < 50; ++i)
            out << feeds;
        out << "  Unit2,\n  Unit3;\nbegin\n";
    }
    w.FProjectFile = project;
    w.FMode = kBackUp;
    const List expected = {dir / "Main.dpr", dir / "Main.res", dir / "Unit1.pas", dir / "Unit1.dfm",
                           dir / "Unit1.xfm", dir / "Unit2.pas", dir / "Unit2.xfm"};
    const long long growth = PeakGrowth([&] { return w.CollectFiles() && w.FileList() == expected; });
    ASSERT_GE(growth, 0) << "the scan failed (out of memory?) or listed other files";
    EXPECT_LT(growth, 100LL << 20) << "the scan took " << (growth >> 20) << " MB more";
}

TEST_F(Scanner, AUnitReadForItsDirectivesTakesBoundedMemoryHoweverLongItsLine)
{
    // 100 MB on one line, without a "begin" to stop at up to its first
    // directive; read whole with every unit, with its clause before the line
    // and its directive after it.
    const struct {
        const char* what;
        bool allUnits;
        const char* head;
        const char* tail;
        List expected;
    } cases[] = {
        {"up to the first begin", false, "unit Big; {$I defs.inc} ", "",
         {"Main.dpr", "Main.res", "Big.pas", "defs.inc"}},
        {"whole, with every unit", true, "unit Big; interface uses Used; implementation begin ",
         " {$I defs.inc} end.", {"Main.dpr", "Main.res", "Big.pas", "defs.inc", "Used.pas"}},
    };
    dir.Write("defs.inc");
    dir.Write("Used.pas", "unit Used;");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(dir / "Big.pas", std::ios::binary | std::ios::trunc);
            out << c.head;
            const std::string chunk(1 << 20, 'x');
            for (int i = 0; i < 100; ++i)
                out << chunk;
            out << c.tail;
        }
        w.FProjectFile = dir.Write("Main.dpr", "uses\n  Big in 'Big.pas';\nbegin\n");
        w.FMode = kBackUp;
        w.FOptions.includes = true;
        w.FOptions.allUnits = c.allUnits;
        List expected;
        for (const std::string& f : c.expected)
            expected.push_back(dir / f);
        const long long growth = PeakGrowth([&] { return w.CollectFiles() && w.FileList() == expected; });
        ASSERT_GE(growth, 0) << "the scan failed (out of memory?) or listed other files";
        EXPECT_LT(growth, 32LL << 20) << "the scan took " << (growth >> 20) << " MB more";
    }
}

#ifndef _WIN32
TEST_F(Scanner, AProjectSourceThatCannotBeReadRaisesTheOpenErrorBeforeTheWorkingDirectoryChanges)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"no read permission",
         [&](const std::string& path) {
             dir.Write("Main.dpr", "Unit1,\n");
             ASSERT_EQ(::chmod(path.c_str(), 0), 0);
         }},
        // Nobody writes the pipe: opening it for reading must not wait.
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.FProjectFile = dir / "Main.dpr";
        std::remove(w.FProjectFile.c_str());
        c.make(w.FProjectFile);
        TempDir elsewhere;
        dpr::SetWorkDir(elsewhere.Path());
        const int status = testing_support::RunAsUnprivileged([&] {
            ::alarm(60); // a hang ends the child and fails the case
            w.MutableFileList() = {"kept.pas"};
            try {
                w.CollectFiles();
            } catch (const dpr::EFOpenError& e) {
                const std::string expected = "ファイル " + w.FProjectFile + " は開けません";
                return e.what() == expected && dpr::WorkDir() == elsewhere.Path() &&
                       w.FileList() == List{"kept.pas"};
            }
            return false;
        });
        EXPECT_EQ(status, 0);
    }
}
#endif

#ifdef __linux__
// The bytes this process has read so far (rchar of /proc/self/io), or -1.
long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        long long value = 0;
        io >> value;
        if (key == "rchar:")
            return value;
    }
    return -1;
}

TEST_F(Scanner, OnlyTheHeadOfALargeProjectSourceIsRead)
{
    // 32 MB of uses lines after an early "begin".
    std::string rest;
    while (rest.size() < (std::size_t(32) << 20))
        rest += "  Unit3 in 'Unit3.pas',\r\n";
    const std::string source = "uses\r\n  Unit1,\r\nbegin\r\n" + rest;
    w.FProjectFile = dir.Write("Main.dpr", source);
    w.FMode = kBackUp;
    const long long before = BytesRead();
    if (before < 0)
        GTEST_SKIP() << "no read counter here";
    ASSERT_TRUE(w.CollectFiles());
    const long long read = BytesRead() - before;
    EXPECT_LT(read, 4 << 20) << "read " << read << " bytes of a " << source.size() << "-byte source";
    EXPECT_EQ(w.FileList(), (List{dir / "Main.dpr", dir / "Main.res", dir / "Unit1.pas", dir / "Unit1.dfm",
                                  dir / "Unit1.xfm"}));
}

TEST_F(Scanner, OnlyTheHeadOfALargeUnitIsReadForItsDirectives)
{
    // A 100 MB unit: its directives near the top, then its first "begin".
    dir.Write("defs.inc");
    dir.Write("late.inc");
    const std::string unit = dir / "Big.pas";
    {
        std::ofstream out(unit, std::ios::binary);
        out << "unit Big;\r\n{$I defs.inc}\r\ninterface\r\nimplementation\r\n{$R *.dfm}\r\n"
               "procedure P;\r\nbegin\r\n";
        std::string body;
        while (body.size() < (std::size_t(1) << 20))
            body += "  Caption := 'x';\r\n";
        for (int i = 0; i < 100; ++i)
            out << body;
        out << "{$I late.inc}\r\nend;\r\nend.\r\n";
    }
    w.FProjectFile = dir.Write("Main.dpr", "uses\n  Big in 'Big.pas';\nbegin\n");
    w.FMode = kBackUp;
    w.FOptions.includes = true;
    const long long before = BytesRead();
    if (before < 0)
        GTEST_SKIP() << "no read counter here";
    ASSERT_TRUE(w.CollectFiles());
    const long long read = BytesRead() - before;
    EXPECT_LT(read, 4 << 20) << "read " << read << " bytes of a 100 MB unit";
    EXPECT_EQ(w.FileList(), (List{dir / "Main.dpr", dir / "Main.res", dir / "Big.pas", dir / "defs.inc"}));
}

TEST_F(Scanner, EachUnitIsReadOnceForItsDirectivesAndItsUsesClauses)
{
    // Three units of 8 MB each that name one another: with every unit and
    // the include files followed, each is read whole, and only once.
    std::string body;
    while (body.size() < (std::size_t(8) << 20))
        body += "  Caption := 'x';\r\n";
    for (const char* name : {"A", "B", "C"}) {
        std::ofstream out(dir / (std::string(name) + ".pas"), std::ios::binary);
        out << "unit " << name << ";\r\ninterface\r\nuses A, B, C;\r\nimplementation\r\nbegin\r\n" << body
            << "{$I " << name << ".inc}\r\nend.\r\n";
        dir.Write(std::string(name) + ".inc");
    }
    w.FProjectFile = dir.Write("Main.dpr", "uses\r\n  A, B;\r\nbegin\r\nend.\r\n");
    w.FMode = kBackUp;
    w.FOptions.includes = true;
    w.FOptions.allUnits = true;
    const long long before = BytesRead();
    if (before < 0)
        GTEST_SKIP() << "no read counter here";
    ASSERT_TRUE(w.CollectFiles());
    const long long read = BytesRead() - before;
    const long long units = 3 * static_cast<long long>(body.size());
    EXPECT_GE(read, units);
    EXPECT_LT(read, units + (2 << 20)) << "read " << read << " bytes of three units of " << body.size();
    EXPECT_EQ(w.FileList(), (List{dir / "Main.dpr", dir / "Main.res", dir / "A.pas", dir / "A.inc", dir / "B.pas",
                                  dir / "B.inc", dir / "C.pas", dir / "C.inc"}));
}
#endif

} // namespace
