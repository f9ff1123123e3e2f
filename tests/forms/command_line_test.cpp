// The command line gives what the window gives: for the same project and the
// same settings file, the main window's command (its button, Return or
// double-click on the project node) and the program run as the command line
// (a process without a display) list the same files and leave the same files
// on disk, in the project's folder or the save folder.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forms/Unit1.h"
#include "forms/Unit4.h"
#include "tests/forms/form_test_support.h"
#include "tests/forms/program_fixture.h"
#include "tests/support/temp_dir.h"

using namespace form_test;
using testing_support::ReadFile;
using testing_support::Snapshot;

namespace {

namespace fs = std::filesystem;

const char* const kProjectSource =
    "program Main;\n"
    "{$I defs.inc}\n"
    "uses\n"
    "  QForms,\n"
    "  Unit1 in 'Unit1.pas' {Form1},\n"
    "  Unit2 in 'sub/Unit2.pas';\n"
    "\n"
    "{$R *.res}\n"
    "\n"
    "begin\n"
    "end.\n";

// The program run as the command line in folder, without a display; its
// standard output, and its exit status in status.
QStringList RunCommandLine(const std::vector<std::string>& args, const std::string& folder, int& status)
{
    const std::string out = folder + "/../cli.out";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = ::open("/dev/null", O_RDWR);
        if (fd < 0 || none < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(120);
        ::dup2(none, 0);
        ::dup2(fd, 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        std::vector<char*> argv{const_cast<char*>(DPRBACKUP_PROGRAM)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    QStringList lines = QString::fromStdString(ReadFile(out)).split('\n');
    fs::remove(out);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void theSameAsTheWindow_data()
    {
        QTest::addColumn<QString>("gesture");   // the window's
        QTest::addColumn<QStringList>("args");  // the command line's, after the project
        QTest::addColumn<bool>("saveOther");    // the settings' save choice "その他"
        QTest::addColumn<QString>("options");   // the settings' [Options] lines
        const QString all = "Forms=1\nCompanions=1\nIncludes=1\n";
        QTest::newRow("BackUp") << "Button1" << QStringList{"--backup"} << false << "";
        QTest::newRow("BackUp into the save folder") << "Button1" << QStringList{"--backup"} << true << "";
        QTest::newRow("Return into the save folder") << "Return" << QStringList{"--backup"} << true << "";
        QTest::newRow("double-click, the project's folder") << "double-click" << QStringList{"--backup", "--here"}
                                                            << true << "";
        QTest::newRow("ShowFiles") << "Button2" << QStringList{"--list"} << true << "";
        QTest::newRow("UnitFiles into the save folder") << "Button3" << QStringList{"--units"} << true << "";
        QTest::newRow("BackUp with every option") << "Button1" << QStringList{"--backup"} << true << all;
        QTest::newRow("ShowFiles with every option") << "Button2" << QStringList{"--list"} << false << all;
        QTest::newRow("BackUp keeping the folders, with every unit")
            << "Button1" << QStringList{"--backup"} << true << "Folders=1\nAllUnits=1\n";
        QTest::newRow("Return keeping the folders, --options in place of the settings'")
            << "Return" << QStringList{"--backup", "--options", "folders,includes"} << false
            << "Folders=1\nIncludes=1\n";
    }
    void theSameAsTheWindow()
    {
        QFETCH(QString, gesture);
        QFETCH(QStringList, args);
        QFETCH(bool, saveOther);
        QFETCH(QString, options);
        Program program;
        const testing_support::TempDir& temp = program.dir;
        const std::string calc = temp.Mkdir("Calc");
        const std::string save = temp.Mkdir("save");
        temp.Write("Calc/Main.dpr", kProjectSource);
        temp.Write("Calc/Main.res", "res");
        temp.Write("Calc/Main.dproj", "<Project/>");
        temp.Write("Calc/defs.inc", "{$DEFINE X}");
        temp.Write("Calc/Unit1.pas", "unit Unit1;");
        temp.Write("Calc/Unit1.dfm", "object Form1");
        temp.Write("Calc/Unit1.fmx", "object Form1");
        temp.Write("Calc/sub/Unit2.pas", "unit Unit2;");
        temp.Write("Calc/sub/Unit2.dfm", "object Form2 (a second Unit1.dfm would get a ~)");
        temp.Write("Calc/sub/Unit1.dfm", "never listed");
        program.WriteSettings("[Open]\nEdit1=" + calc + "\nRadioBtn=0\n[Save]\nEdit2=" + save +
                              "\nRadioBtn=" + (saveOther ? "0" : "1") + "\n[Options]\n" + options.toStdString());
        const std::string settings = ReadFile(program.ini);
        const auto before = Snapshot(temp.Path());

        // The window.
        program.Start();
        QVERIFY(Form1);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QTreeWidgetItem* project = Child(Form1->Frame41->Selected(), "Main.dpr");
        QVERIFY(project);
        QTreeWidget* tree = Form1->Frame41->TreeView1;
        tree->setCurrentItem(project);
        if (gesture == "Return")
            PressReturn(tree, project);
        else if (gesture == "double-click")
            DoubleClick(tree, project);
        else
            Form1->findChild<QPushButton*>(gesture)->click();
        const QStringList windowList = Items(Form1->ListBox1);
        auto windowDisk = Snapshot(temp.Path());
        QVERIFY(!windowList.isEmpty());
        QCOMPARE(windowList.contains("Main.dproj"), options.contains("Companions"));

        // The disk as it was, the settings file too, then the command line.
        for (const char* made : {"Calc/Calc_Main_backup", "Calc/Calc_Main_Units", "save/Calc_Main_backup",
                                 "save/Calc_Main_Units"})
            fs::remove_all(temp / made);
        program.WriteSettings(settings);
        QCOMPARE(Snapshot(temp.Path()), before);
        std::vector<std::string> cli{args.front().toStdString(), "Main.dpr"};
        for (qsizetype i = 1; i < args.size(); ++i)
            cli.push_back(args[i].toStdString());
        cli.insert(cli.end(), {"--settings", program.ini});
        int status = -1;
        const QStringList lineList = RunCommandLine(cli, calc, status);
        auto lineDisk = Snapshot(temp.Path());

        QCOMPARE(status, 0);
        QCOMPARE(lineList, windowList);
        // The settings file as each left it aside (the window writes it when it ends).
        windowDisk.erase("dprbackup.ini");
        lineDisk.erase("dprbackup.ini");
        QCOMPARE(lineDisk, windowDisk);
        QCOMPARE(ReadFile(program.ini), settings);
    }
};

DPR_FORMS_TEST_MAIN(CommandLineTest)

#include "command_line_test.moc"
