// Two programs backing up into one folder: one copy fails on a real fault (the
// file size limit, the way a full disk fails a write) at the moment when the
// other program puts its finished copy of the same name in place. The failing
// side removes only what it wrote itself: the other's copy stays, and the
// failing entry is dropped from the list with the notice shown.
#include <gtest/gtest.h>

#include <cerrno>

#ifndef _WIN32

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/commands.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::CommandRunner;
using testing_support::TempDir;
using Files = std::map<std::string, std::string>;

constexpr rlim_t kFileSizeLimit = 64 * 1024;
const char* const kOthersCopy = "the other program's finished copy of Unit2.pas\n";

// The other program, run at the moment the write past the limit fails: the
// kernel raises SIGXFSZ just before the write returns its error. Where the
// backup folder is new, the command's copies are still in a folder of its
// own, so the other program makes the backup folder first.
const char* g_othersFile = nullptr;
const char* g_backupFolder = nullptr;
const char* g_finalName = nullptr;
volatile sig_atomic_t g_placed = 0;

void OtherProgramPutsItsCopyInPlace(int)
{
    // The interrupted write reports its own errno, not one of these calls'.
    const int saved = errno;
    if (!g_placed) {
        g_placed = 1;
        ::mkdir(g_backupFolder, 0777);
        ::rename(g_othersFile, g_finalName);
    }
    errno = saved;
}

TEST(SecondWriter, ACopyThatFailsWhileAnotherProgramPutsItsCopyInPlaceLeavesThatCopy)
{
    for (bool earlierBackup : {false, true}) {
        SCOPED_TRACE(earlierBackup ? "over an earlier backup" : "into a new folder");
        TempDir tmp;
        tmp.Write("Calc/Main.dpr", "program Main;\r\nuses\r\n  Unit1 in 'Unit1.pas',\r\n  Unit2 in 'Unit2.pas',\r\n"
                                   "  Unit3 in 'Unit3.pas';\r\nbegin\r\nend.\r\n");
        tmp.Write("Calc/Unit1.pas", "unit1");
        tmp.Write("Calc/Unit3.pas", "unit3");
        tmp.Write("Calc/Unit2.pas", "old");
        tmp.Mkdir("save");
        CommandRunner w;
        w.selected = tmp / "Calc/Main.dpr";
        w.saveOther = true;
        w.saveText = tmp / "save";
        const std::string backup = tmp / "save/Calc_Main_backup";
        if (earlierBackup) {
            w.RunCommand(dpr::kBackUp);
            ASSERT_EQ(ReadFile(backup + "/Unit2.pas"), "old");
        }
        // Unit2.pas outgrows the limit; the others fit.
        tmp.Write("Calc/Unit2.pas", std::string(4 * kFileSizeLimit, 'x'));
        const std::string others = tmp.Write("save/others-copy.tmp", kOthersCopy);
        const std::string finalName = backup + "/Unit2.pas";

        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(out[0]);
            ::alarm(60);
            g_othersFile = others.c_str();
            g_backupFolder = backup.c_str();
            g_finalName = finalName.c_str();
            struct sigaction action {};
            action.sa_handler = OtherProgramPutsItsCopyInPlace;
            ::sigaction(SIGXFSZ, &action, nullptr);
            const rlimit limit{kFileSizeLimit, kFileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(2);
            std::string report;
            try {
                w.RunCommand(dpr::kBackUp);
            } catch (const std::exception& e) {
                report += std::string("error: ") + e.what() + "\n";
            }
            report += g_placed ? "" : "the write never failed\n";
            report += w.NoticeVisible() ? "notice\n" : "no notice\n";
            for (const std::string& name : w.FileList())
                report += name + "\n";
            ::_exit(::write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1);
        }
        ::close(out[1]);
        std::string report;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

        EXPECT_EQ(report, "notice\nMain.dpr\nUnit1.pas\nUnit3.pas\n");
        const Files expected = {{"Main.dpr", ReadFile(tmp / "Calc/Main.dpr")},
                                {"Unit1.pas", "unit1"},
                                {"Unit2.pas", kOthersCopy},
                                {"Unit3.pas", "unit3"}};
        const Files actual = Snapshot(backup);
        EXPECT_TRUE(actual == expected) << "the other program's copy is gone, or a temporary is left: "
                                        << ::testing::PrintToString(actual).substr(0, 400);
    }
}

} // namespace

#endif // !_WIN32
