// A command that runs long: the window thread goes on, the progress dialog
// shows and counts, and a cancel (キャンセル, Escape, the windows' close)
// leaves the backup folder as it was. The command is made slow through the
// fault seam: each copy waits at a gate that the test opens.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/path_text.h"
#include "forms/ProgressDlg.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "platform/fault_injection.h"
#include "tests/forms/form_test_support.h"
#include "tests/forms/program_fixture.h"
#include "tests/support/temp_dir.h"

using namespace form_test;
using testing_support::Exists;
using testing_support::Snapshot;
using testing_support::TempDir;

namespace {

// How long a wait for the command's next step may take before the test fails:
// far more than any step needs, since Wine on a busy two-core machine runs
// many times slower than alone.
constexpr int kPatienceMs = 60000;

const char* const kProjectSource =
    "program Main;\n"
    "\n"
    "uses\n"
    "  Unit1 in 'Unit1.pas' {Form1},\n"
    "  Unit2 in 'Unit2.pas';\n"
    "\n"
    "{$R *.res}\n"
    "\n"
    "begin\n"
    "end.\n";

// Each copy waits here, on the command's thread, until the test lets it go.
// A copy that waits longer than a test could (a test that failed) goes on.
class Gate {
public:
    static int Hook(os::testing::Operation operation, const std::string&)
    {
        if (operation != os::testing::Operation::kCopy)
            return 0;
        std::unique_lock<std::mutex> lock(mutex_);
        const int mine = ++arrived_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [mine] { return mine <= allowed_; });
        return 0;
    }
    static void Close()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        arrived_ = 0;
        allowed_ = 0;
        hook_.emplace(Hook);
    }
    static void Let(int copies)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        allowed_ = copies > std::numeric_limits<int>::max() - allowed_ ? std::numeric_limits<int>::max()
                                                                     : allowed_ + copies;
        changed_.notify_all();
    }
    // Lets every later copy through; may be called more than once.
    static void Open()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        allowed_ = std::numeric_limits<int>::max();
        changed_.notify_all();
    }
    static int Arrived()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }
    static void Remove()
    {
        Open();
        hook_.reset();
    }

private:
    static inline std::mutex mutex_;
    static inline std::condition_variable changed_;
    static inline int arrived_ = 0;
    static inline int allowed_ = 0;
    static inline std::optional<os::testing::ScopedFaultHook> hook_;
};

TProgressDlg* Dialog()
{
    return Form1 ? Form1->findChild<TProgressDlg*>() : nullptr;
}

bool DialogShown()
{
    return Dialog() && Dialog()->isVisible();
}

QString DialogText()
{
    return Dialog() ? Dialog()->Label1->text() : QString();
}

QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Runs trigger, and during from inside the command once its first copy waits.
// The gate opens when during ends, however it ends.
void During(const std::function<void()>& trigger, const std::function<void()>& during)
{
    QTimer::singleShot(0, [during] {
        struct Opens {
            ~Opens() { Gate::Open(); }
        } opens;
        QTRY_VERIFY_WITH_TIMEOUT(Gate::Arrived() >= 1, kPatienceMs);
        during();
    });
    trigger();
}

} // namespace

class CommandRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> temp;
    std::string calc;

    void WriteProject(const TempDir& dir)
    {
        calc = dir.Mkdir("Calc");
        dir.Write("Calc/Main.dpr", kProjectSource);
        dir.Write("Calc/Main.res", "res");
        dir.Write("Calc/Unit1.pas", "unit Unit1;");
        dir.Write("Calc/Unit1.dfm", "object Form1");
        dir.Write("Calc/Unit2.pas", "unit Unit2;");
    }
    QTreeWidgetItem* ProjectNode()
    {
        QTreeWidgetItem* n = Form1->Frame41->Selected();
        while (n && Generic(n->text(0)) != "Calc/")
            n = n->parent();
        return Child(n, "Main.dpr");
    }

private slots:
    void init()
    {
        temp = std::make_unique<TempDir>();
        WriteProject(*temp);
        Form1 = new TForm1();
        Form1->FormCreate();
        dpr::SetWorkDir(calc);
        Form1->Frame41->ShowCurrentDir();
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->Frame41->TreeView1->setCurrentItem(ProjectNode());
    }
    void cleanup()
    {
        Gate::Remove();
        if (Form1)
            Form1->FormDestroy();
        delete Form1;
        Form1 = nullptr;
        temp.reset();
    }

    void theWindowGoesOnAndTheDialogCounts()
    {
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        Gate::Close();
        bool menuOpened = false;
        During([] { Form1->Button1->click(); },
               [&] {
                   // The window thread runs its timers while the copy waits.
                   const int before = ticks;
                   QTRY_VERIFY_WITH_TIMEOUT(ticks > before + 3, kPatienceMs);
                   QTRY_VERIFY_WITH_TIMEOUT(DialogShown(), kPatienceMs);
                   QCOMPARE(Dialog()->windowTitle(), QString("処理中"));
                   QCOMPARE(Dialog()->CancelBtn->text(), QString("キャンセル"));
                   QCOMPARE(DialogText(), QString("ファイルをコピーしています (0 / 5)"));
                   Gate::Let(2);
                   QTRY_COMPARE_WITH_TIMEOUT(DialogText(), QString("ファイルをコピーしています (2 / 5)"), kPatienceMs);
                   QCOMPARE(Dialog()->ProgressBar1->value(), 2);
                   QCOMPARE(Dialog()->ProgressBar1->maximum(), 5);
                   // The main window takes no input meanwhile: neither a click nor the menu key.
                   QTest::mouseClick(Form1->Button2, Qt::LeftButton);
                   QTest::keyClick(Form1->Frame41->TreeView1, Qt::Key_E, Qt::AltModifier);
                   menuOpened = Form1->Else1->isVisible();
               });
        QVERIFY(!menuOpened);
        QCOMPARE(Dialog(), nullptr);
        // The BackUp's outcome, and no ShowFiles after it.
        QCOMPARE(Form1->FMode, 1);
        QCOMPARE(Items(Form1->ListBox1), (QStringList{"Main.dpr", "Main.res", "Unit1.pas", "Unit1.dfm", "Unit2.pas"}));
        QCOMPARE(Snapshot(calc + "/Calc_Main_backup").size(), std::size_t{5});
        QCOMPARE(ChildTexts(ProjectNode()->parent()), (QStringList{"Calc_Main_backup/", "Main.dpr"}));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void aCancelLeavesTheBackupFolderAsItWas_data()
    {
        QTest::addColumn<bool>("replacing"); // a BackUp over the copies of an earlier one
        QTest::addColumn<QString>("how");
        QTest::newRow("new folder, キャンセル") << false << "button";
        QTest::newRow("new folder, Escape in the dialog") << false << "Escape";
        QTest::newRow("replacing, キャンセル") << true << "button";
        QTest::newRow("replacing, the dialog's close") << true << "close";
    }
    void aCancelLeavesTheBackupFolderAsItWas()
    {
        QFETCH(bool, replacing);
        QFETCH(QString, how);
        if (replacing) {
            Form1->Button1->click();
            // Every source changes, so that every copy is made again.
            for (const char* name : {"Main.res", "Unit1.pas", "Unit1.dfm", "Unit2.pas"})
                temp->Write(std::string("Calc/") + name, std::string("changed ") + name);
        }
        Form1->ListBox1->clear();
        Form1->ListBox1->addItem("before");
        Form1->Label2->setVisible(replacing);
        const auto before = Snapshot(temp->Path());
        Gate::Close();
        During([] { Form1->Button1->click(); },
               [&] {
                   QTRY_VERIFY_WITH_TIMEOUT(DialogShown(), kPatienceMs);
                   Gate::Let(2);
                   QTRY_COMPARE_WITH_TIMEOUT(DialogText(), QString("ファイルをコピーしています (2 / 5)"), kPatienceMs);
                   QTRY_COMPARE_WITH_TIMEOUT(Gate::Arrived(), 3, kPatienceMs); // the third copy has begun
                   if (how == "button")
                       QTest::mouseClick(Dialog()->CancelBtn, Qt::LeftButton);
                   else if (how == "Escape")
                       QTest::keyClick(Dialog(), Qt::Key_Escape);
                   else
                       Dialog()->close();
                   // The dialog stays until the command has stopped, saying so.
                   QCOMPARE(DialogText(), QString("キャンセルしています..."));
                   QVERIFY(Dialog()->isVisible());
                   QVERIFY(!Dialog()->CancelBtn->isEnabled());
               });
        // Nothing of the command is left, and nothing of it is shown.
        QCOMPARE(Snapshot(temp->Path()), before);
        QCOMPARE(Items(Form1->ListBox1), QStringList{"before"});
        QCOMPARE(Form1->Label2->isVisible(), replacing);
        QCOMPARE(ChildTexts(ProjectNode()->parent()),
                 replacing ? (QStringList{"Calc_Main_backup/", "Main.dpr"}) : QStringList{"Main.dpr"});
        QCOMPARE(Dialog(), nullptr);
        QVERIFY(Form1->isVisible());
        // The next command runs as usual.
        Gate::Remove();
        Form1->Button1->click();
        QCOMPARE(Items(Form1->ListBox1), (QStringList{"Main.dpr", "Main.res", "Unit1.pas", "Unit1.dfm", "Unit2.pas"}));
        QCOMPARE(testing_support::ReadFile(calc + "/Calc_Main_backup/Unit2.pas"),
                 std::string(replacing ? "changed Unit2.pas" : "unit Unit2;"));
    }

    void aCancelWhileTheCopiesArePutInPlaceComesTooLate()
    {
        // The new backup folder's rename waits until the test lets it go.
        static std::atomic<bool> placing{false};
        static std::atomic<bool> go{false};
        placing = false;
        go = false;
        const os::testing::ScopedFaultHook hook([](os::testing::Operation operation, const std::string& path) {
            const std::string folder = "Calc_Main_backup";
            const bool backupFolder =
                path.size() >= folder.size() && path.compare(path.size() - folder.size(), folder.size(), folder) == 0;
            if (operation == os::testing::Operation::kRename && backupFolder && !placing.exchange(true)) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
                while (!go && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 0;
        });
        QString before, afterCancel;
        QTimer::singleShot(0, [&] {
            struct Goes {
                ~Goes() { go = true; }
            } goes;
            QTRY_VERIFY_WITH_TIMEOUT(placing.load(), kPatienceMs);
            QTRY_VERIFY_WITH_TIMEOUT(DialogShown(), kPatienceMs);
            Dialog()->Refresh();
            before = DialogText();
            QTest::mouseClick(Dialog()->CancelBtn, Qt::LeftButton);
            Dialog()->Refresh();
            afterCancel = DialogText();
        });
        Form1->Button1->click();
        // The dialog says what runs: the copies are being put in place, which a cancel no longer stops.
        const QString placingText = TProgressDlg::StepText(dpr::CommandStep::kPlacing, 0, 0);
        QCOMPARE(before, placingText);
        QCOMPARE(afterCancel, placingText);
        // The BackUp completed and shows its outcome.
        QCOMPARE(Dialog(), nullptr);
        QCOMPARE(Items(Form1->ListBox1), (QStringList{"Main.dpr", "Main.res", "Unit1.pas", "Unit1.dfm", "Unit2.pas"}));
        QCOMPARE(Snapshot(calc + "/Calc_Main_backup").size(), std::size_t{5});
        QCOMPARE(ChildTexts(ProjectNode()->parent()), (QStringList{"Calc_Main_backup/", "Main.dpr"}));
    }

    void escapeAndTheCloseCancelAndEndTheProgram_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape in the main window") << "Escape";
        QTest::newRow("the main window's close") << "close";
    }
    void escapeAndTheCloseCancelAndEndTheProgram()
    {
        QFETCH(QString, how);
        cleanup(); // the program's own windows instead of the test's
        Program p;
        WriteProject(p.dir);
        p.WriteSettings("[Open]\nEdit1=" + calc + "\nRadioBtn=0\n[Save]\nEdit2=\nRadioBtn=0\n");
        const auto before = Snapshot(calc);
        Gate::Close();
        QTimer::singleShot(0, [&] {
            Form1->Frame41->TreeView1->setCurrentItem(ProjectNode());
            During([] { Form1->Button1->click(); },
                   [&] {
                       if (how == "Escape")
                           QTest::keyClick(Form1->Frame41->TreeView1, Qt::Key_Escape);
                       else
                           Form1->close();
                   });
        });
        QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
        QCOMPARE(app::Run(), 0);
        QCOMPARE(Snapshot(calc), before);
        // The settings were written at the end.
        QVERIFY(testing_support::ReadFile(p.ini).find("[Save]") != std::string::npos);
        QVERIFY(testing_support::ReadFile(p.ini).find("Edit1=" + calc) != std::string::npos);
    }
};

DPR_FORMS_TEST_MAIN(CommandRunTest)
#include "command_run_test.moc"
