// The main window against a real project on disk: its controls and menu, the
// commands from every button, menu item and tree gesture, and errors shown in
// the error box with the window still working afterwards.
#include <QAction>
#include <QHelpEvent>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "tests/forms/form_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_project.h"

using namespace form_test;
using testing_support::Exists;
using testing_support::TempDir;

namespace {

const char* const kProjectSource = testing_support::kWindowProjectSource;

QStringList Texts(const std::vector<std::string>& names)
{
    QStringList texts;
    for (const std::string& name : names)
        texts << QString::fromStdString(name);
    return texts;
}

const QStringList kWholeProject = Texts(testing_support::kWindowProjectFiles);
const QStringList kUnits = Texts(testing_support::kWindowProjectUnits);

QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// The files in a folder, by name, sorted.
QStringList FilesIn(const std::string& folder)
{
    QStringList names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names << QString::fromStdString(e.path().filename().string());
    names.sort();
    return names;
}

QStringList Sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> temp;
    std::string calc;     // the project's folder
    std::string saveDir;  // a save folder for the save choice "その他"

    QTreeWidget* Tree() { return Form1->Frame41->TreeView1; }
    QTreeWidgetItem* Selected() { return Form1->Frame41->Selected(); }
    QTreeWidgetItem* CalcNode()
    {
        QTreeWidgetItem* n = Selected();
        while (n && Generic(n->text(0)) != "Calc/")
            n = n->parent();
        return n;
    }
    QTreeWidgetItem* ProjectNode() { return Child(CalcNode(), "Main.dpr"); }
    void SelectProject() { Tree()->setCurrentItem(ProjectNode()); }
    int NodesNamed(const QString& text) { return ChildTexts(CalcNode()).count(text); }

    // Starts one way of running a command.
    void Run(const QString& how)
    {
        if (how == "double-click")
            DoubleClick(Tree(), Selected());
        else if (how == "Return")
            QTest::keyClick(Tree(), Qt::Key_Return);
        else if (auto* button = Form1->findChild<QPushButton*>(how))
            QTest::mouseClick(button, Qt::LeftButton);
        else if (auto* action = ActionNamed(how))
            action->trigger();
        else
            QFAIL(qPrintable("no such trigger " + how));
    }
    QAction* ActionNamed(const QString& name)
    {
        if (name == "BackUp1") return Form1->BackUp1;
        if (name == "UnitFiles1") return Form1->UnitFiles1;
        if (name == "ShowFile1") return Form1->ShowFile1;
        if (name == "Exit1") return Form1->Exit1;
        if (name == "Setting1") return Form1->Setting1;
        if (name == "About1") return Form1->About1;
        return nullptr;
    }
    // The save choice "その他" with the save folder, through the settings dialog's controls.
    void ChooseSaveFolder()
    {
        OKBottomDlg = new TOKBottomDlg();
        OKBottomDlg->RadioButton4->setChecked(true);
        OKBottomDlg->Edit2->setText(QString::fromStdString(saveDir));
    }

private slots:
    void init()
    {
        temp = std::make_unique<TempDir>();
        calc = temp->Mkdir("Calc");
        temp->Mkdir("Calc/sub/deep");
        temp->Write("Calc/Main.dpr", kProjectSource);
        temp->Write("Calc/Main.res", "res");
        temp->Write("Calc/Unit1.pas", "unit Unit1;");
        temp->Write("Calc/Unit1.dfm", "object Form1");
        temp->Write("Calc/Unit1.xfm", "object Form1");
        temp->Write("Calc/Unit2.pas", "unit Unit2;");
        saveDir = temp->Mkdir("save");
        Form1 = new TForm1();
        Form1->FormCreate();
        dpr::SetWorkDir(calc);
        Form1->Frame41->ShowCurrentDir();
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QVERIFY(ProjectNode());
    }
    void cleanup()
    {
        delete OKBottomDlg;
        OKBottomDlg = nullptr;
        if (Form1)
            Form1->FormDestroy();
        delete Form1;
        Form1 = nullptr;
        temp.reset();
    }

    void windowAndControls()
    {
        QCOMPARE(Form1->windowTitle(), QString("Form1"));
        QCOMPARE(Form1->pos(), QPoint(244, 84));
        QCOMPARE(Form1->size(), QSize(500, 480));
        // Places are inside the client area, below the menu bar.
        QCOMPARE(Form1->centralWidget()->y(), Form1->MainMenu1->height());
        const struct {
            QWidget* control;
            QRect place;
            QString text;
        } controls[] = {
            {Form1->Button1, {392, 24, 75, 25}, "BackUp"},
            {Form1->Button2, {392, 64, 75, 25}, "ShowFiles"},
            {Form1->Button3, {392, 104, 75, 25}, "UnitFiles"},
            {Form1->Button4, {392, 160, 75, 25}, "Exit"},
            {Form1->ListBox1, {240, 8, 121, 97}, ""},
            {Form1->Frame41, {32, 192, 329, 209}, ""},
        };
        for (const auto& c : controls) {
            QCOMPARE(c.control->parentWidget(), Form1->centralWidget());
            QCOMPARE(c.control->geometry(), c.place);
            if (auto* button = qobject_cast<QPushButton*>(c.control))
                QCOMPARE(button->text(), c.text);
        }
        // The tree fills its frame.
        QCOMPARE(Form1->Frame41->TreeView1->geometry(), QRect(QPoint(0, 0), QSize(329, 209)));
        // Labels sit at their places and take the size of their text.
        QCOMPARE(Form1->Label1->pos(), QPoint(240, 136));
        QCOMPARE(Form1->Label1->text(), QString("Label1"));
        QCOMPARE(Form1->Label2->pos(), QPoint(40, 8));
        QCOMPARE(Form1->Label2->text(), QString("いくつかファイルのコピーに失敗しました。"));
        QVERIFY(Form1->Label2->width() >= Form1->Label2->sizeHint().width());
        QVERIFY(Form1->Label2->isHidden());
        Form1->Label1->setText("保存先 : [同じディレクトリ内]");
        QTRY_VERIFY(Form1->Label1->width() >= Form1->Label1->sizeHint().width());
        QCOMPARE(Form1->Label1->pos(), QPoint(240, 136));
        // The command state after FormCreate.
        QCOMPARE(Form1->FMode, 1);
        QCOMPARE(Form1->FExtensions, (std::vector<std::string>{".dfm", ".xfm"}));
        QVERIFY(!Form1->Frame41->FDirsOnly);
    }

    void focusAndTabOrder()
    {
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Tree()));
        Form1->Button1->setFocus();
        const QList<QWidget*> order{Form1->Button2, Form1->Button3, Form1->Button4, Tree(), Form1->Button1};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY(!(Form1->ListBox1->focusPolicy() & Qt::TabFocus));
    }

    void menu()
    {
        const QList<QAction*> menus = Form1->MainMenu1->actions();
        QStringList titles;
        for (QAction* m : menus)
            titles << m->text();
        QCOMPARE(titles, (QStringList{"&File", "&Else", "&Help"}));
        const struct {
            QMenu* menu;
            QStringList items; // "-" is a separator
        } expected[] = {
            {Form1->File1, {"&BackUp", "&UnitFiles", "-", "&Exit"}},
            {Form1->Else1, {"&ShowFile", "-", "Setting", "Options"}},
            {Form1->Help1, {"&About"}},
        };
        for (const auto& e : expected) {
            QStringList items;
            for (QAction* a : e.menu->actions())
                items << (a->isSeparator() ? QString("-") : a->text());
            QCOMPARE(items, e.items);
        }
        QVERIFY(Form1->N1->isSeparator());
        QVERIFY(Form1->N2->isSeparator());
    }

    void commands_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("folder");   // made in the project's folder, "" for none
        QTest::addColumn<QStringList>("list");
        QTest::newRow("Button1") << "Button1" << 1 << "Calc_Main_backup" << kWholeProject;
        QTest::newRow("BackUp1") << "BackUp1" << 1 << "Calc_Main_backup" << kWholeProject;
        QTest::newRow("Button2") << "Button2" << 0 << "" << kWholeProject;
        QTest::newRow("ShowFile1") << "ShowFile1" << 0 << "" << kWholeProject;
        QTest::newRow("Button3") << "Button3" << 2 << "Calc_Main_Units" << kUnits;
        QTest::newRow("UnitFiles1") << "UnitFiles1" << 2 << "Calc_Main_Units" << kUnits;
    }
    void commands()
    {
        QFETCH(QString, trigger);
        QFETCH(int, mode);
        QFETCH(QString, folder);
        QFETCH(QStringList, list);
        SelectProject();
        Run(trigger);
        QCOMPARE(Form1->FMode, mode);
        QCOMPARE(Items(Form1->ListBox1), list);
        QVERIFY(Form1->Label2->isHidden());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        for (const char* made : {"Calc_Main_backup", "Calc_Main_Units"})
            QCOMPARE(Exists(calc + "/" + made), folder == made);
        if (folder.isEmpty()) {
            QCOMPARE(ChildTexts(CalcNode()), (QStringList{"Main.dpr", "sub/"}));
            return;
        }
        QCOMPARE(FilesIn(calc + "/" + folder.toStdString()), Sorted(list));
        // The new folder shows beside the project, once, neither selected nor listed.
        QCOMPARE(ChildTexts(CalcNode()), (QStringList{folder + "/", "Main.dpr", "sub/"}));
        QCOMPARE(Selected(), ProjectNode());
        QCOMPARE(Child(CalcNode(), folder + "/")->childCount(), 0);
        Run(trigger);
        QCOMPARE(NodesNamed(folder + "/"), 1);
        QCOMPARE(Items(Form1->ListBox1), list);
    }

    void treeGestures_data()
    {
        QTest::addColumn<QString>("before");   // a command run first, "" for none
        QTest::addColumn<bool>("saveOther");   // the save choice "その他" with an existing folder
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("mode");         // FMode afterwards
        QTest::addColumn<QString>("made");     // the folder made, relative to the temporary folder
        QTest::addColumn<QStringList>("list");
        QTest::newRow("first double-click backs up into the project's folder")
            << "" << false << "double-click" << 1 << "Calc/Calc_Main_backup" << kWholeProject;
        QTest::newRow("first Return backs up into the project's folder")
            << "" << false << "Return" << 1 << "Calc/Calc_Main_backup" << kWholeProject;
        QTest::newRow("Return honours the save folder")
            << "" << true << "Return" << 1 << "save/Calc_Main_backup" << kWholeProject;
        QTest::newRow("double-click ignores the save folder")
            << "" << true << "double-click" << 1 << "Calc/Calc_Main_backup" << kWholeProject;
        QTest::newRow("Return after ShowFiles shows the files again")
            << "Button2" << false << "Return" << 0 << "" << kWholeProject;
        QTest::newRow("double-click after ShowFiles shows the files again")
            << "Button2" << true << "double-click" << 0 << "" << kWholeProject;
        QTest::newRow("double-click after UnitFiles copies the units into the project's folder")
            << "Button3" << true << "double-click" << 2 << "Calc/Calc_Main_Units" << kUnits;
        QTest::newRow("Return after UnitFiles copies the units into the save folder")
            << "Button3" << true << "Return" << 2 << "save/Calc_Main_Units" << kUnits;
    }
    void treeGestures()
    {
        QFETCH(QString, before);
        QFETCH(bool, saveOther);
        QFETCH(QString, gesture);
        QFETCH(int, mode);
        QFETCH(QString, made);
        QFETCH(QStringList, list);
        if (saveOther)
            ChooseSaveFolder();
        SelectProject();
        if (!before.isEmpty()) {
            Run(before);
            // Start again from a clean disk, so that only the gesture's work shows.
            for (const char* f : {"Calc/Calc_Main_Units", "save/Calc_Main_Units"})
                std::filesystem::remove_all((*temp) / f);
            Form1->ListBox1->clear();
        }
        SelectProject();
        Run(gesture);
        QCOMPARE(Form1->FMode, mode);
        QCOMPARE(Items(Form1->ListBox1), list);
        QCOMPARE(Selected(), ProjectNode());
        for (const char* f : {"Calc/Calc_Main_backup", "Calc/Calc_Main_Units", "save/Calc_Main_backup", "save/Calc_Main_Units"})
            QVERIFY2(Exists((*temp) / f) == (made == f), f);
        if (!made.isEmpty())
            QCOMPARE(FilesIn((*temp) / made.toStdString()), Sorted(list));
        // A folder node appears only for a folder made beside the project.
        const QString node = QString::fromStdString(std::filesystem::path(made.toStdString()).filename().string()) + "/";
        QCOMPARE(NodesNamed(node), made.startsWith("Calc/") ? 1 : 0);
    }

    void gesturesOnAFolderNodeNavigate_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("double-click") << "double-click";
        QTest::newRow("Return") << "Return";
    }
    void gesturesOnAFolderNodeNavigate()
    {
        QFETCH(QString, gesture);
        Tree()->setCurrentItem(Child(CalcNode(), "sub/"));
        Run(gesture);
        QCOMPARE(Generic(Selected()->text(0)), QString("sub/"));
        QCOMPARE(ChildTexts(CalcNode()), QStringList{"sub/"});
        QCOMPARE(ChildTexts(Selected()), QStringList{"deep/"});
        QCOMPARE(dpr::WorkDir(), (*temp) / "Calc/sub");
        QCOMPARE(Form1->ListBox1->count(), 0);
        QVERIFY(!Exists((*temp) / "Calc/Calc_Main_backup"));
        // A command with a folder selected does nothing visible.
        Run("Button1");
        QCOMPARE(Form1->ListBox1->count(), 0);
        QVERIFY(!Exists((*temp) / "Calc/sub/sub_deep_backup"));
    }

    void failedCopyShowsTheNotice()
    {
        // A folder where a copy should land: that copy fails, the others go on.
        temp->Mkdir("Calc/Calc_Main_backup/Unit1.pas");
        SelectProject();
        Run("Button1");
        QCOMPARE(Items(Form1->ListBox1), (QStringList{"Main.dpr", "Main.res", "Unit1.dfm", "Unit1.xfm", "Unit2.pas"}));
        QVERIFY(Form1->Label2->isVisible());
        // At its place and width, on as many lines as its text needs, never over the list.
        QLabel* notice = Form1->Label2;
        QCOMPARE(notice->pos(), QPoint(40, 8));
        QCOMPARE(notice->width(), 183);
        QVERIFY(notice->height() >= notice->heightForWidth(183));
        QVERIFY(notice->height() > notice->fontMetrics().height());
        QVERIFY(!notice->geometry().intersects(Form1->ListBox1->geometry()));
        // The next command hides it.
        Run("Button2");
        QVERIFY(Form1->Label2->isHidden());
    }

    void theNoticesTooltipNamesTheFailedFiles_data()
    {
        QTest::addColumn<bool>("diskFull"); // else a folder stands where a copy is put
        QTest::addColumn<QString>("named");  // relative to the project's folder
        QTest::newRow("the disk full at a copy into a new folder") << true << "Unit2.pas";
        QTest::newRow("a copy that cannot be put in place") << false << "Calc_Main_backup/Unit1.pas";
    }
    void theNoticesTooltipNamesTheFailedFiles()
    {
        QFETCH(bool, diskFull);
        QFETCH(QString, named);
        {
            const os::testing::ScopedFaultHook hook(
                !diskFull ? os::testing::FaultHook() : [](os::testing::Operation operation, const std::string& p) {
                    const bool unit2 = p.size() >= 9 && p.compare(p.size() - 9, 9, "Unit2.pas") == 0;
                    return operation == os::testing::Operation::kCopy && unit2 ? os::error::kDiskFull : 0;
                });
            if (!diskFull)
                temp->Mkdir("Calc/Calc_Main_backup/Unit1.pas");
            SelectProject();
            Run("Button1");
        }
        QVERIFY(Form1->Label2->isVisible());
        QTextDocument tip;
        tip.setHtml(Form1->Label2->toolTip());
        const QStringList lines = tip.toPlainText().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QString("コピーに失敗したファイル: 1 個"));
        const QString path = QString::fromStdString(os::to_utf8(calc, os::PathCodePage())) + Native("/" + named);
        QVERIFY2(lines[1].startsWith(path + " : "), qPrintable(lines[1]));
        if (diskFull)
            QCOMPARE(lines[1].mid(path.size() + 3),
                     QString::fromStdString(os::to_utf8(os::error_text(os::error::kDiskFull), os::PathCodePage())));
        else
            QVERIFY(lines[1].size() > path.size() + 3);
        // The next command without a failure clears it.
        Run("Button2");
        QVERIFY(Form1->Label2->toolTip().isEmpty());
    }

    void theTooltipNamesTheFirstFiveFailuresInTheListsOrder()
    {
        // Seven units, every one failing with the disk full.
        std::string uses = "program Main;\nuses\n";
        for (int i = 1; i <= 7; ++i) {
            temp->Write("Calc/Unit" + std::to_string(i) + ".pas", "unit");
            uses += "  Unit" + std::to_string(i) + ",\n";
        }
        temp->Write("Calc/Main.dpr", uses + "  Last;\nbegin\nend.\n");
        {
            const os::testing::ScopedFaultHook hook([](os::testing::Operation operation, const std::string& p) {
                const bool unit = p.find("Unit") != std::string::npos && p.size() >= 4 &&
                                  p.compare(p.size() - 4, 4, ".pas") == 0;
                return operation == os::testing::Operation::kCopy && unit ? os::error::kDiskFull : 0;
            });
            SelectProject();
            Run("Button1");
        }
        QVERIFY(Form1->Label2->isVisible());
        QTextDocument tip;
        tip.setHtml(Form1->Label2->toolTip());
        QStringList expected{"コピーに失敗したファイル: 7 個"};
        const QString reason = QString::fromStdString(os::to_utf8(os::error_text(os::error::kDiskFull), os::PathCodePage()));
        for (int i = 1; i <= 5; ++i)
            expected << QString::fromStdString(os::to_utf8(calc, os::PathCodePage())) + Native(QString("/Unit%1.pas").arg(i)) +
                            " : " + reason;
        expected << "ほか 2 個";
        QCOMPARE(tip.toPlainText().split('\n'), expected);
    }

    void ioErrorInTheErrorBox_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Button1") << "Button1";
        QTest::newRow("BackUp1") << "BackUp1";
        QTest::newRow("double-click") << "double-click";
        QTest::newRow("Return") << "Return";
        QTest::newRow("Button3, another folder") << "Button3";
    }
    void ioErrorInTheErrorBox()
    {
        QFETCH(QString, trigger);
        // A file where the backup folder must be made: the folder cannot be made.
        const std::string blocker = trigger == "Button3" ? "Calc/Calc_Main_Units" : "Calc/Calc_Main_backup";
        temp->Write(blocker, "in the way");
        SelectProject();
        {
            BoxWatcher boxes;
            Run(trigger);
            QTRY_COMPARE(boxes.texts.size(), 1);
            QCOMPARE(boxes.texts.first(), QString::fromUtf8(dpr::EInOutError(183).what()));
            QCOMPARE(boxes.icons.first(), QMessageBox::Critical);
        }
        // The handler stopped after the scan: full paths, nothing copied, no node, normal cursor.
        QCOMPARE(Form1->ListBox1->count(), trigger == "Button3" ? 2 : 6);
        QCOMPARE(Form1->ListBox1->item(0)->text(), QString::fromStdString(calc) + Native(trigger == "Button3" ? "/Unit1.pas" : "/Main.dpr"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(NodesNamed(QString::fromStdString(std::filesystem::path(blocker).filename().string()) + "/"), 0);
        // The window goes on working.
        QVERIFY(Form1->isVisible());
        std::filesystem::remove((*temp) / blocker);
        BoxWatcher none;
        SelectProject();
        Run(trigger);
        QCOMPARE(Items(Form1->ListBox1), trigger == "Button3" ? kUnits : kWholeProject);
        QVERIFY(Exists((*temp) / blocker + "/Unit1.pas"));
        QVERIFY(none.texts.isEmpty());
    }

    void aProjectSourceGoneSinceListingIsSkippedQuietly()
    {
        SelectProject();
        std::filesystem::remove(calc + "/Main.dpr");
        BoxWatcher boxes;
        Run("Button1");
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(Form1->ListBox1->count(), 0);
        QVERIFY(!Exists(calc + "/Calc_Main_backup"));
    }

    void exit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Button4") << "Button4";
        QTest::newRow("Exit1") << "Exit1";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Return on Exit") << "Return on Exit";
    }
    void exit()
    {
        QFETCH(QString, how);
        // Closing ends the event loop; the window stays until it is destroyed.
        QTimer::singleShot(0, Form1, [&] {
            if (how == "Escape")
                QTest::keyClick(Tree(), Qt::Key_Escape);
            else if (how == "Return on Exit") {
                Form1->Button4->setFocus();
                QTest::keyClick(Form1->Button4, Qt::Key_Return);
            } else
                Run(how);
        });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(Form1->isVisible());
    }

    void returnOnAFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("BackUp") << "Button1" << 1 << kWholeProject;
        QTest::newRow("ShowFiles") << "Button2" << 0 << kWholeProject;
        QTest::newRow("UnitFiles") << "Button3" << 2 << kUnits;
    }
    void returnOnAFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, mode);
        QFETCH(QStringList, list);
        SelectProject();
        Form1->FMode = -1;
        auto* b = Form1->findChild<QPushButton*>(button);
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Return);
        QCOMPARE(Form1->FMode, mode);
        QCOMPARE(Items(Form1->ListBox1), list);
        // No button of the main window is a default button.
        for (QPushButton* p : Form1->findChildren<QPushButton*>())
            QVERIFY2(!p->isDefault() && !p->autoDefault(), qPrintable(p->objectName()));
    }

    void noTwoControlsIntersect_data() { FontRows(); }
    void noTwoControlsIntersect()
    {
        QFETCH(bool, larger);
        LargerFont font(larger);
        const QList<QWidget*> controls{Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4,
                                       Form1->ListBox1, Form1->Label1, Form1->Label2, Form1->Frame41};
        // The longest save-choice text, the notice shown and the list filled.
        Form1->Label1->setText("保存先 : [同じディレクトリ内]");
        temp->Mkdir("Calc/Calc_Main_backup/Unit1.pas");
        SelectProject();
        Run("Button1");
        QVERIFY(Form1->Label2->isVisible());
        QApplication::processEvents();
        QCOMPARE(Overlapping(controls), QString());
        QCOMPARE(Form1->Label2->geometry().topLeft(), QPoint(40, 8));
        QCOMPARE(Form1->Label2->width(), 183);
        QVERIFY(Form1->Label2->height() >= Form1->Label2->heightForWidth(183));
        // Every label shows its whole text.
        QVERIFY(Form1->Label1->width() >= Form1->Label1->sizeHint().width());
        QVERIFY(Form1->Label1->height() >= Form1->Label1->sizeHint().height());
    }

    void deepFolders()
    {
        // A chain of long names, with the project and a subfolder at its end.
        const std::string chain = DeepChain(*temp);
        const std::string deep = (*temp) / chain;
        temp->Write(chain + "/Main.dpr", kProjectSource);
        temp->Write(chain + "/Unit1.pas", "unit Unit1;");
        temp->Mkdir(chain + "/zz_a_subfolder_with_a_name_of_forty_chars");
        temp->Mkdir(chain + "/" + os::from_utf8("日本語のバックアップフォルダ_長い名前のプロジェクト_backup", os::PathCodePage()));
        dpr::SetWorkDir(deep);
        Form1->Frame41->ShowCurrentDir();
        QTreeWidget* tree = Tree();
        QTreeWidgetItem* current = Selected();
        QCOMPARE(QString::fromStdString(Form1->Frame41->NodePath()), QString::fromStdString(dpr::WithDelimiter(deep)));
        QTRY_VERIFY(TextInView(tree, current));
        // Rows wider than the view scroll sideways; no name is cut.
        QVERIFY(tree->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(CutNodes(tree), QStringList{});
        QVERIFY(tree->indentation() <= 12);

        // The keys select at any depth, and the view follows.
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_End);
        QCOMPARE(Selected(), current->child(current->childCount() - 1));
        QTRY_VERIFY(TextInView(tree, Selected()));
        QTest::keyClick(tree, Qt::Key_Home);
        QCOMPARE(Selected(), tree->topLevelItem(0));
        QTRY_VERIFY(TextInView(tree, Selected()));
        QTest::keyClick(tree, Qt::Key_End);
        for (int i = 0; i < current->childCount(); ++i)
            QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(Selected(), current);
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(Selected()->text(0), QString("Main.dpr"));
        QTRY_VERIFY(TextInView(tree, Selected()));

        // Return backs the project up, and BackUp does it again.
        const std::string backup = dpr::WithDelimiter(deep) + chain.substr(chain.rfind('/') + 1) + "_Main_backup";
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(Items(Form1->ListBox1), (QStringList{"Main.dpr", "Unit1.pas"}));
        QVERIFY(Exists(dpr::WithDelimiter(backup) + "Main.dpr"));
        std::filesystem::remove_all(backup);
        Form1->ListBox1->clear();
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(Items(Form1->ListBox1), (QStringList{"Main.dpr", "Unit1.pas"}));
        QVERIFY(Exists(dpr::WithDelimiter(backup) + "Main.dpr"));
    }

    void aNodeShowsItsPathAsATooltip()
    {
        QTreeWidgetItem* project = ProjectNode();
        Tree()->scrollToItem(project);
        const QPoint at = Tree()->visualItemRect(project).center();
        QHelpEvent help(QEvent::ToolTip, at, Tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(Tree()->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), QString::fromStdString(dpr::WithDelimiter(calc) + "Main.dpr"));
        QToolTip::hideText();
    }

    void aboutAndSetting()
    {
        BoxWatcher boxes;
        // About shows its box modally (tests/forms/about_test.cpp has the box itself).
        QString aboutTitle;
        const Answering about([&](QDialog& dialog) {
            if (dialog.objectName() != "AboutBox")
                return false;
            aboutTitle = dialog.isModal() ? dialog.windowTitle() : "not modal";
            dialog.accept();
            return true;
        });
        Run("About1");
        QCOMPARE(aboutTitle, QString("バージョン情報"));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // Without the settings dialog, Setting does nothing.
        Run("Setting1");
        QVERIFY(Form1->isVisible());
        QVERIFY(boxes.texts.isEmpty());
        // With it, Setting shows it modally.
        OKBottomDlg = new TOKBottomDlg();
        bool shown = false;
        WhenShown(OKBottomDlg, [&] {
            shown = OKBottomDlg->isModal() || QApplication::activeModalWidget() == OKBottomDlg;
            OKBottomDlg->CancelBtn->click();
        });
        Run("Setting1");
        QVERIFY(shown);
        QVERIFY(!OKBottomDlg->isVisible());
    }
};

DPR_FORMS_TEST_MAIN(MainWindowTest)
#include "unit1_test.moc"
