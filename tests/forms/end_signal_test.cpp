// The program sent SIGTERM, SIGINT or SIGHUP in the middle of a BackUp: a real
// process (this test program started again as the program) cancels the
// command, ends normally with its settings written, and leaves nothing of
// the command behind.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/application.h"
#include "app/startup.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "platform/fault_injection.h"
#include "tests/forms/form_test_support.h"
#include "tests/support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;

namespace {

constexpr int kUnits = 30;
constexpr int kStartedFd = 3; // the child tells the test on it that its copies began

// The program as it runs, with its settings file given, and a BackUp of the
// project in its start folder started at once; each copy is slowed down, so
// that the BackUp lasts some seconds.
int RunAsProgram(int argc, char** argv, const char* ini)
{
    TApplication application(argc, argv);
    TOKBottomDlg::SetSettingsPath(ini);
    const os::testing::ScopedFaultHook hook([](os::testing::Operation operation, const std::string&) {
        if (operation == os::testing::Operation::kCopy) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(kStartedFd, &byte, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return 0;
    });
    QTimer::singleShot(0, [] {
        if (!Form1)
            return;
        if (QTreeWidgetItem* project = form_test::Child(Form1->Frame41->Selected(), "Main.dpr"))
            Form1->Frame41->TreeView1->setCurrentItem(project);
        Form1->Button1->click();
    });
    return app::Run();
}

} // namespace

class EndSignalTest : public QObject {
    Q_OBJECT

private slots:
    void aSignalCancelsTheCommandAndEndsTheProgram_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void aSignalCancelsTheCommandAndEndsTheProgram()
    {
        QFETCH(int, signal);
        TempDir temp;
        const std::string calc = temp.Mkdir("Calc");
        std::string uses = "program Main;\nuses\n";
        for (int i = 1; i <= kUnits; ++i) {
            const std::string unit = "Unit" + std::to_string(i);
            uses += "  " + unit + (i < kUnits ? ",\n" : ";\n");
            temp.Write("Calc/" + unit + ".pas", "unit " + unit + ";");
        }
        temp.Write("Calc/Main.dpr", uses + "begin\nend.\n");
        const std::string ini = temp / "dprbackup.ini";
        temp.Write("dprbackup.ini", "[Open]\nEdit1=" + calc + "\nRadioBtn=0\n[Save]\nEdit2=\nRadioBtn=0\n");
        const auto before = Snapshot(calc);

        int started[2];
        QCOMPARE(::pipe(started), 0);
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(started[1], kStartedFd);
            ::execl(self.c_str(), self.c_str(), "--as-program", ini.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        QVERIFY(pid > 0);
        ::close(started[1]);
        pollfd wait{started[0], POLLIN, 0};
        const bool began = ::poll(&wait, 1, 60000) == 1;
        char byte = 0;
        const bool copying = began && ::read(started[0], &byte, 1) == 1;
        ::kill(pid, copying ? signal : SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        ::close(started[0]);
        QVERIFY2(copying, "the BackUp never began");
        QVERIFY2(WIFEXITED(status), qPrintable(QString("ended by signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), 0);
        // Nothing of the command is left; the settings were written at the end.
        QCOMPARE(Snapshot(calc), before);
        QVERIFY(ReadFile(ini).find("Edit1=" + calc) != std::string::npos);
        QVERIFY(ReadFile(ini).find("[Save]") != std::string::npos);
    }
};

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    if (argc == 3 && std::strcmp(argv[1], "--as-program") == 0) {
        int programArgc = 1;
        return RunAsProgram(programArgc, argv, argv[2]);
    }
    TApplication app(argc, argv);
    const form_test::Watchdog watchdog;
    EndSignalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "end_signal_test.moc"
