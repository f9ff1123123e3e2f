// The command line as scripts and build events run it: real processes without
// a display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset) and without
// standard input. The program itself (DPRBACKUP_PROGRAM, a copy of it in a
// folder of its own for the settings file beside it) for each command and
// option, its output, its exit status and the backup folder, on the main
// window's test project with the lists the window shows for it; this test
// program started again as the command line, with the fault seam set, for a
// copy that fails and for a slow copy cut short by a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/command_line.h"
#include "engine/command_line_run.h"
#include "engine/errors.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_project.h"

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

// How long one run may take before the test fails: far more than any needs.
constexpr int kPatienceMs = 60000;
// The child started as the command line tells the test on it that a copy began.
constexpr int kStartedFd = 3;
constexpr int kSlowUnits = 30;

// The main window's test project (tests/forms/unit1_test.cpp) and the lists
// the window shows for it.
const char* const kProjectSource = testing_support::kWindowProjectSource;

// Names as the command line prints them: one a line.
std::string Lines(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

const std::string kWholeProject = Lines(testing_support::kWindowProjectFiles);
const std::string kUnits = Lines(testing_support::kWindowProjectUnits);

// The program the build made beside this test.
std::string Program()
{
    return DPRBACKUP_PROGRAM;
}

struct Ran {
    int status = -1;        // the exit status; 128 + the signal that ended it
    bool signalled = false; // a signal ended it
    std::string out, err;
};

// A process started in cwd without a display, with stdin from /dev/null and its
// output in files; HOME and XDG_CONFIG_HOME lead into home.
class Child {
public:
    // startedFd becomes the child's kStartedFd; errFd, when given, its
    // standard error; env holds further variables.
    Child(const std::vector<std::string>& argv, const std::string& cwd, const std::string& home, int startedFd = -1,
          int errFd = -1, const std::vector<std::pair<std::string, std::string>>& env = {})
        : out_(home + "/.out"), err_(home + "/.err")
    {
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        if (startedFd >= 0)
            ::dup2(startedFd, kStartedFd);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = errFd >= 0 ? errFd : ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(120);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    pid_t Pid() const { return pid_; }
    // Waits for the end, up to kPatienceMs; a child that takes longer is killed
    // and the test fails.
    Ran Wait()
    {
        Ran ran;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        pid_t got = 0;
        while ((got = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (got == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            ADD_FAILURE() << "the run did not end within " << kPatienceMs << " ms";
        }
        ran.signalled = WIFSIGNALED(status);
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ran.out = ReadFile(out_);
        ran.err = ReadFile(err_);
        return ran;
    }

private:
    std::string out_, err_;
    pid_t pid_ = -1;
};

// The project of the window's tests in temp/Calc, a save folder temp/save, and
// the program copied into temp/prog, whose settings file is beside it.
class CommandLineRuns : public ::testing::Test {
protected:
    TempDir temp;
    std::string calc = temp.Mkdir("Calc");
    std::string save = temp.Mkdir("save");
    std::string home = temp.Mkdir("home");
    std::string program = temp / "prog/dprbackup";
    std::string ini = temp / "prog/dprbackup.ini";

    void SetUp() override
    {
        ASSERT_TRUE(fs::is_regular_file(Program())) << "no program at " << Program();
        temp.Mkdir("Calc/sub/deep");
        temp.Write("Calc/Main.dpr", kProjectSource);
        temp.Write("Calc/Main.res", "res");
        temp.Write("Calc/Unit1.pas", "unit Unit1;");
        temp.Write("Calc/Unit1.dfm", "object Form1");
        temp.Write("Calc/Unit1.xfm", "object Form1");
        temp.Write("Calc/Unit2.pas", "unit Unit2;");
        temp.Mkdir("prog");
        fs::copy_file(Program(), program);
    }

    Ran Run(std::vector<std::string> args, const std::string& cwd = {})
    {
        args.insert(args.begin(), program);
        return Child(args, cwd.empty() ? calc : cwd, home).Wait();
    }

    // Every file under the temporary folder but the program's and the home's, for before/after comparisons.
    std::map<std::string, std::string> Disk() const
    {
        std::map<std::string, std::string> files = Snapshot(temp.Path());
        std::erase_if(files, [](const auto& f) { return f.first.rfind("prog/dprbackup", 0) == 0 && f.first != "prog/dprbackup.ini"; });
        std::erase_if(files, [](const auto& f) { return f.first.rfind("home/", 0) == 0; });
        return files;
    }
};

std::vector<std::string> Split(const std::string& lines)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t nl; (nl = lines.find('\n', start)) != std::string::npos; start = nl + 1)
        names.push_back(lines.substr(start, nl - start));
    return names;
}

// The files a folder holds, by name, sorted, one a line.
std::string FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& f : Snapshot(folder))
        names.push_back(f.first);
    return Lines(names);
}

std::string Sorted(const std::string& lines)
{
    std::vector<std::string> names = Split(lines);
    std::sort(names.begin(), names.end());
    return Lines(names);
}

} // namespace

// Each command and option, with and without a settings file: the list on
// standard output as the window's list shows it, the status, and where the
// backup folder went (the window's own rows for Return, double-click and the
// save folder). The settings file is read, never written.
TEST_F(CommandLineRuns, EachCommandAndOption)
{
    temp.Mkdir("other");
    temp.Write("Calc/Main.dproj", "<Project/>");
    temp.Write("Calc/Unit1.fmx", "object Form1");
    const std::string saveOther = "[Save]\nEdit2=" + save + "\nRadioBtn=0\n";
    struct Case {
        const char* name;
        std::string settings; // the settings file beside the program; "" for none
        std::vector<std::string> args;
        std::string out;
        std::string made; // the backup folder made, relative to the temporary folder; "" for none
    };
    const std::string whole = kWholeProject;
    const std::vector<Case> cases = {
        {"--list", "", {"--list", "Main.dpr"}, whole, ""},
        {"--backup", "", {"--backup", "Main.dpr"}, whole, "Calc/Calc_Main_backup"},
        {"--units", "", {"--units", "Main.dpr"}, kUnits, "Calc/Calc_Main_Units"},
        {"a full path from elsewhere", "", {"--backup", calc + "/Main.dpr"}, whole, "Calc/Calc_Main_backup"},
        {"Delphi's project file", "", {"--backup", "Main.dproj"}, whole, "Calc/Calc_Main_backup"},
        {"the settings' save folder, as Return", saveOther, {"--backup", "Main.dpr"}, whole, "save/Calc_Main_backup"},
        {"the settings' save folder for UnitFiles", saveOther, {"--units", "Main.dpr"}, kUnits, "save/Calc_Main_Units"},
        {"a save folder that is gone falls back, as Return", "[Save]\nEdit2=" + temp / "gone" + "\nRadioBtn=0\n",
         {"--backup", "Main.dpr"}, whole, "Calc/Calc_Main_backup"},
        {"--here, as the double-click", saveOther, {"--backup", "Main.dpr", "--here"}, whole, "Calc/Calc_Main_backup"},
        {"--save", saveOther, {"--backup", "Main.dpr", "--save", "../other"}, whole, "other/Calc_Main_backup"},
        {"--no-settings", saveOther, {"--backup", "Main.dpr", "--no-settings"}, whole, "Calc/Calc_Main_backup"},
        {"--settings", "", {"--backup", "Main.dpr", "--settings", temp.Write("mine.ini", saveOther)}, whole,
         "save/Calc_Main_backup"},
        {"the settings' options", "[Options]\nForms=1\nCompanions=1\n", {"--list", "Main.dpr"},
         "Main.dpr\nMain.res\nMain.dproj\nUnit1.pas\nUnit1.dfm\nUnit1.xfm\nUnit1.fmx\nUnit2.pas\n", ""},
        {"--options over the settings'", "[Options]\nForms=1\nCompanions=1\n",
         {"--list", "Main.dpr", "--options", "companions"},
         "Main.dpr\nMain.res\nMain.dproj\nUnit1.pas\nUnit1.dfm\nUnit1.xfm\nUnit2.pas\n", ""},
        {"--options none", "[Options]\nForms=1\n", {"--list", "Main.dpr", "--options=none"}, whole, ""},
        {"--quiet", "", {"--backup", "Main.dpr", "--quiet"}, "", "Calc/Calc_Main_backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"Calc/Calc_Main_backup", "Calc/Calc_Main_Units", "save/Calc_Main_backup",
                              "save/Calc_Main_Units", "other/Calc_Main_backup"})
            fs::remove_all(temp / f);
        fs::remove(ini);
        if (!c.settings.empty())
            temp.Write("prog/dprbackup.ini", c.settings);
        const auto settingsBefore = fs::exists(ini) ? fs::last_write_time(ini) : fs::file_time_type{};

        const Ran ran = Run(c.args);
        EXPECT_EQ(ran.status, dpr::kExitDone) << ran.err;
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, "");
        for (const char* f : {"Calc/Calc_Main_backup", "Calc/Calc_Main_Units", "save/Calc_Main_backup",
                              "save/Calc_Main_Units", "other/Calc_Main_backup"})
            EXPECT_EQ(Exists(temp / f), c.made == f) << f;
        if (!c.made.empty()) {
            EXPECT_EQ(FilesIn(temp / c.made), Sorted(c.out.empty() ? whole : c.out));
        }
        // Read, never written: not even made when it is missing.
        EXPECT_EQ(fs::exists(ini), !c.settings.empty());
        if (!c.settings.empty()) {
            EXPECT_EQ(ReadFile(ini), c.settings);
            EXPECT_EQ(fs::last_write_time(ini), settingsBefore);
        }
    }
}

TEST_F(CommandLineRuns, HelpAndVersion)
{
    const Ran help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, dpr::kUsage);
    EXPECT_EQ(help.err, "");
    const Ran version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("dprbackup ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.back(), '\n');
}

// The second BackUp replaces what changed and keeps the rest, as the window's does.
TEST_F(CommandLineRuns, ASecondBackUpReplacesTheCopies)
{
    ASSERT_EQ(Run({"--backup", "Main.dpr"}).status, 0);
    temp.Write("Calc/Unit2.pas", "unit Unit2; // changed");
    const Ran again = Run({"--backup", "Main.dpr"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, kWholeProject);
    EXPECT_EQ(ReadFile(calc + "/Calc_Main_backup/Unit2.pas"), "unit Unit2; // changed");
    EXPECT_EQ(FilesIn(calc + "/Calc_Main_backup"), Sorted(kWholeProject));
}

// The failures: the status, the text on standard error (the text the window's
// error box shows where it shows one), nothing on standard output and nothing
// changed on disk.
TEST_F(CommandLineRuns, TheCommandFails)
{
    temp.Write("Calc/Blocked.dpr", kProjectSource);
    temp.Write("Calc/Calc_Blocked_backup", "a file where the backup folder goes");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err; // the first line of standard error
    };
    const std::vector<Case> cases = {
        {"a project source that is not there", {"--backup", "Gone.dpr"}, dpr::kExitFailed,
         dpr::EFOpenError(calc + "/Gone.dpr").what()},
        {"a project file without its source", {"--list", "Gone.dproj"}, dpr::kExitFailed,
         dpr::EFOpenError(calc + "/Gone.dpr").what()},
        {"a folder as the project", {"--list", "sub"}, dpr::kExitFailed, dpr::EFOpenError(calc + "/sub").what()},
        {"a save folder that does not exist", {"--backup", "Main.dpr", "--save", "../nowhere"}, dpr::kExitFailed,
         "dprbackup: the save folder ../nowhere does not exist"},
        {"a save folder that is a file", {"--backup", "Main.dpr", "--save", "Main.res"}, dpr::kExitFailed,
         "dprbackup: the save folder Main.res does not exist"},
        {"a file at the backup folder's name", {"--backup", "Blocked.dpr"}, dpr::kExitFailed,
         dpr::EInOutError(183).what()},
        {"an unknown option", {"--backup", "Main.dpr", "--bogus"}, dpr::kExitUsage,
         "dprbackup: unknown option --bogus"},
        {"no command", {"--quiet"}, dpr::kExitUsage, "dprbackup: no command: --backup, --list or --units"},
        {"a wrong options list", {"--list", "Main.dpr", "--options", "forms,bogus"}, dpr::kExitUsage,
         "dprbackup: --options: unknown option \"bogus\""},
        {"--here with --save", {"--backup", "Main.dpr", "--here", "--save", ".."}, dpr::kExitUsage,
         "dprbackup: --here and --save together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Disk();
        const Ran ran = Run(c.args);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')), c.err);
        // A wrong usage shows the usage after its reason.
        EXPECT_EQ(ran.err.find(dpr::kUsage) != std::string::npos, c.status == dpr::kExitUsage) << ran.err;
        EXPECT_EQ(Disk(), before);
    }
}

// Under a locale whose character set is EUC-JP the names on disk are EUC-JP
// bytes; the list is UTF-8 all the same, and so is the text of an error.
TEST_F(CommandLineRuns, UnderAnEucJpLocaleTheOutputIsUtf8)
{
    const TempDir locales;
    const std::string made = "localedef --no-warnings=ascii -i ja_JP -f EUC-JP '" + locales.Path() +
                             "/ja_JP.EUC-JP' >/dev/null 2>&1";
    (void)std::system(made.c_str()); // a warning gives status 1; the locale tells
    if (!fs::exists(locales / "ja_JP.EUC-JP"))
        GTEST_SKIP() << "the locale ja_JP.EUC-JP cannot be generated here (localedef -i ja_JP -f EUC-JP)";
    const std::string hyojiEuc = "\xC9\xBD\xBC\xA8"; // 表示 in EUC-JP
    temp.Write("Calc/" + hyojiEuc + ".pas", "unit Hyoji;");
    temp.Write("Calc/Euc.dpr", "program Euc;\nuses\n  Unit1 in 'Unit1.pas',\n  表示 in '表示.pas';\nbegin\nend.\n");
    const std::vector<std::pair<std::string, std::string>> euc{{"LOCPATH", locales.Path()}, {"LC_ALL", "ja_JP.EUC-JP"}};
    const Ran ran = Child({program, "--backup", "Euc.dpr"}, calc, home, -1, -1, euc).Wait();
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "Euc.dpr\nUnit1.pas\nUnit1.dfm\nUnit1.xfm\n表示.pas\n");
    EXPECT_TRUE(Exists(calc + "/Calc_Euc_backup/" + hyojiEuc + ".pas"));
    const std::string goneEuc = "\xB7\xD7\xBB\xBB"; // 計算 in EUC-JP
    const Ran gone = Child({program, "--list", goneEuc + ".dpr"}, calc, home, -1, -1, euc).Wait();
    EXPECT_EQ(gone.status, dpr::kExitFailed);
    EXPECT_EQ(gone.err, "ファイル " + calc + "/計算.dpr は開けません\n");
}

namespace {

// The fault hooks of this program started as the command line.
int FailUnit2(os::testing::Operation operation, const std::string& path)
{
    // The copy's target: the file in a new folder, a temporary beside it in an existing one.
    const bool unit2 = path.find("Unit2.pas") != std::string::npos;
    return operation == os::testing::Operation::kCopy && unit2 ? os::error::kDiskFull : 0;
}

int SlowCopies(os::testing::Operation operation, const std::string&)
{
    if (operation == os::testing::Operation::kCopy) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(kStartedFd, &byte, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return 0;
}

std::string Self()
{
    return fs::read_symlink("/proc/self/exe").string();
}

// This program started as the command line with hook ("fail-unit2", "slow").
std::vector<std::string> AsCommandLine(const std::string& hook, std::vector<std::string> args)
{
    args.insert(args.begin(), {Self(), "--as-command-line", hook});
    return args;
}

} // namespace

// A copy that fails: the others are made, the list without it on standard
// output, the notice and the file with its reason on standard error, status 1.
TEST_F(CommandLineRuns, ACopyThatFails)
{
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "into the existing backup folder" : "into a new backup folder");
        const Ran ran = Child(AsCommandLine("fail-unit2", {"--backup", "Main.dpr", "--no-settings"}), calc, home).Wait();
        EXPECT_EQ(ran.status, dpr::kExitCopiesFailed);
        EXPECT_EQ(ran.out, "Main.dpr\nMain.res\nUnit1.pas\nUnit1.dfm\nUnit1.xfm\n");
        EXPECT_EQ(ran.err, std::string(dpr::kCopyFailedNotice) + "\n" + calc + "/Unit2.pas : " +
                               os::to_utf8(os::error_text(os::error::kDiskFull), os::PathCodePage()) + "\n");
        EXPECT_EQ(FilesIn(calc + "/Calc_Main_backup"), Sorted("Main.dpr\nMain.res\nUnit1.pas\nUnit1.dfm\nUnit1.xfm\n"));
    }
}

// SIGINT, SIGTERM (and SIGHUP) in the middle of a BackUp cancel it as キャンセル
// does: status 130, the backup folder as it was (none for a first BackUp, the
// old copies for a second one), nothing of the command left behind.
TEST_F(CommandLineRuns, ASignalCancelsTheBackUp)
{
    std::string uses = "program Slow;\nuses\n";
    for (int i = 1; i <= kSlowUnits; ++i) {
        const std::string unit = "Unit" + std::to_string(i);
        uses += "  " + unit + (i < kSlowUnits ? ",\n" : ";\n");
        temp.Write("Calc/" + unit + ".pas", "unit " + unit + ";");
    }
    temp.Write("Calc/Slow.dpr", uses + "begin\nend.\n");
    for (const bool second : {false, true}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(second ? "a second BackUp, " : "a first BackUp, ") + ::strsignal(signal));
            fs::remove_all(calc + "/Calc_Slow_backup");
            if (second) {
                ASSERT_EQ(Run({"--backup", "Slow.dpr", "--quiet"}).status, 0);
                temp.Write("Calc/Unit3.pas", "unit Unit3; // changed");
            }
            const auto before = Disk();
            int started[2];
            ASSERT_EQ(::pipe(started), 0);
            Child child(AsCommandLine("slow", {"--backup", "Slow.dpr", "--no-settings"}), calc, home, started[1]);
            ::close(started[1]);
            pollfd wait{started[0], POLLIN, 0};
            char byte = 0;
            const bool copying = ::poll(&wait, 1, kPatienceMs) == 1 && ::read(started[0], &byte, 1) == 1;
            ::kill(child.Pid(), copying ? signal : SIGKILL);
            const Ran ran = child.Wait();
            ::close(started[0]);
            ASSERT_TRUE(copying) << "the BackUp never began copying";
            EXPECT_FALSE(ran.signalled) << "the signal ended the program instead of cancelling the command";
            EXPECT_EQ(ran.status, dpr::kExitCancelled) << ran.err;
            EXPECT_EQ(ran.out, "");
            EXPECT_EQ(ran.err, "dprbackup: cancelled; the backup folder is as it was\n");
            EXPECT_EQ(Disk(), before);
            // Not even an empty private folder or a temporary.
            for (const auto& e : fs::directory_iterator(calc))
                EXPECT_FALSE(os::is_temporary_name(e.path().filename().string())) << e.path();
            if (second) {
                for (const auto& e : fs::directory_iterator(calc + "/Calc_Slow_backup"))
                    EXPECT_FALSE(os::is_temporary_name(e.path().filename().string())) << e.path();
                EXPECT_EQ(ReadFile(calc + "/Calc_Slow_backup/Unit3.pas"), "unit Unit3;");
            }
            temp.Write("Calc/Unit3.pas", "unit Unit3;");
        }
    }
}

// On a terminal, standard error shows the progress on one line rewritten in
// place and cleared at the end; the list still goes to standard output.
TEST_F(CommandLineRuns, TheProgressOnATerminal)
{
    std::string uses = "program Slow;\nuses\n";
    for (int i = 1; i <= 8; ++i) {
        const std::string unit = "Part" + std::to_string(i);
        uses += "  " + unit + " in '" + unit + ".pas'" + (i < 8 ? ",\n" : ";\n");
        temp.Write("Calc/" + unit + ".pas", "unit " + unit + ";");
    }
    temp.Write("Calc/Slow.dpr", uses + "begin\nend.\n");
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    Child child(AsCommandLine("slow", {"--backup", "Slow.dpr", "--no-settings"}), calc, home, started[1], terminal);
    ::close(started[1]);
    ::close(terminal);
    // The terminal's output until the program ends (the read then fails with
    // EIO), or until the patience runs out.
    std::string shown;
    char buffer[4096];
    pollfd readable{master, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (std::chrono::steady_clock::now() < deadline && ::poll(&readable, 1, 1000) >= 0) {
        if (readable.revents == 0)
            continue;
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(master);
    const Ran ran = child.Wait();
    ::close(started[0]);
    EXPECT_EQ(ran.status, dpr::kExitDone);
    EXPECT_EQ(Split(ran.out).size(), 9u);
    EXPECT_NE(shown.find("\rcopying "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" / 9"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
    // Cleared: the last thing written is a carriage return after blanks.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\r');
    EXPECT_EQ(shown.substr(shown.rfind('\r', shown.size() - 2) + 1, 1), " ");
}

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    if (argc >= 3 && std::strcmp(argv[1], "--as-command-line") == 0) {
        const std::string hook = argv[2];
        const os::testing::ScopedFaultHook scoped(hook == "slow" ? os::testing::FaultHook(SlowCopies)
                                                                 : os::testing::FaultHook(FailUnit2));
        std::vector<std::string> args = os::arguments(argc, argv);
        args.erase(args.begin(), args.begin() + 2);
        return dpr::RunCommandLine(args, Self());
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
