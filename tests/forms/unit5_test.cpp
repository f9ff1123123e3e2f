// The options dialog: opened from the menu, its check boxes kept across a
// restart through [Options], キャンセル restoring them, settings files without
// the section, and the main window's commands following the options.
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <string>

#include "app/startup.h"
#include "engine/path_text.h"
#include "forms/Unit1.h"
#include "forms/Unit5.h"
#include "tests/forms/form_test_support.h"
#include "tests/forms/program_fixture.h"
#include "tests/support/temp_dir.h"

using form_test::Program;
using testing_support::ReadFile;

namespace {

QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Opens the options dialog from the main window's menu and runs body inside it.
void FromMenu(const std::function<void()>& body)
{
    bool shown = false;
    const form_test::Answering answer(form_test::OnceShown(OptionsDlg, [&] {
        shown = true;
        body();
        if (OptionsDlg->isVisible())
            OptionsDlg->done(-1);
    }));
    Form1->Options1->trigger();
    QVERIFY(shown);
}

// The check boxes of the three list options.
QCheckBox* FormsBox()
{
    return OptionsDlg->CheckBoxOf(&dpr::Options::forms);
}
QCheckBox* CompanionsBox()
{
    return OptionsDlg->CheckBoxOf(&dpr::Options::companions);
}
QCheckBox* IncludesBox()
{
    return OptionsDlg->CheckBoxOf(&dpr::Options::includes);
}

QList<bool> Boxes()
{
    return {FormsBox()->isChecked(), CompanionsBox()->isChecked(), IncludesBox()->isChecked()};
}

// Every control of the dialog: the check boxes, the history's box and its
// number, OK and キャンセル.
QList<QWidget*> Controls()
{
    QList<QWidget*> controls(OptionsDlg->CheckBoxes.begin(), OptionsDlg->CheckBoxes.end());
    return controls << OptionsDlg->HistoryBox << OptionsDlg->HistorySpin << OptionsDlg->OKBtn
                    << OptionsDlg->CancelBtn;
}

} // namespace

class OptionsDialogTest : public QObject {
    Q_OBJECT

    // A FireMonkey project in the start folder; ShowFiles on it.
    void WriteProject(const Program& p)
    {
        p.dir.Write("Fmx/Main.dpr", "program Main;\r\n{$I defs.inc}\r\nuses\r\n  Unit1 in 'Unit1.pas' {Form1};\r\n"
                                    "{$R *.res}\r\nbegin\r\nend.\r\n");
        for (const char* f : {"Main.res", "Main.dproj", "defs.inc", "Unit1.pas", "Unit1.fmx"})
            p.dir.Write(std::string("Fmx/") + f, f);
        p.WriteSettings("[Open]\r\nEdit1=" + p.dir / "Fmx" + "\r\nRadioBtn=0\r\n");
    }
    QStringList ShowFiles()
    {
        QTreeWidgetItem* project = Form1->Frame41->Selected();
        if (project && project->text(0) != "Main.dpr")
            project = form_test::Child(project, "Main.dpr");
        if (!project)
            return {"(no project node)"};
        Form1->Frame41->TreeView1->setCurrentItem(project);
        Form1->Button2->click();
        return Items(Form1->ListBox1);
    }

private slots:
    void dialogAndControls()
    {
        Program p;
        p.Start();
        QVERIFY(OptionsDlg);
        QVERIFY(!OptionsDlg->isVisible());
        FromMenu([] {
            QVERIFY(OptionsDlg->isModal());
            QCOMPARE(OptionsDlg->windowTitle(), QString("オプション"));
            QCOMPARE(FormsBox()->text(), QString("FireMonkey と Lazarus のフォームも (.fmx, .lfm)"));
            QCOMPARE(CompanionsBox()->text(), QString("プロジェクトの付随ファイルも (.dproj, .dof, .cfg, .dsk, .lpi)"));
            QCOMPARE(IncludesBox()->text(), QString("インクルードファイルとリソースも ({$I} {$R})"));
            // One box for each option of the table, in its order, top to bottom.
            QCOMPARE(OptionsDlg->CheckBoxes.size(), std::size(dpr::kOptionRows));
            for (std::size_t i = 1; i < OptionsDlg->CheckBoxes.size(); ++i)
                QVERIFY(OptionsDlg->CheckBoxes[i - 1]->y() < OptionsDlg->CheckBoxes[i]->y());
            QCOMPARE(OptionsDlg->OKBtn->text(), QString("OK"));
            QCOMPARE(OptionsDlg->CancelBtn->text(), QString("キャンセル"));
            QCOMPARE(Boxes(), (QList<bool>{false, false, false}));
            QVERIFY(OptionsDlg->OKBtn->hasFocus());
            // Every caption is shown whole, and nothing overlaps.
            for (QCheckBox* box : OptionsDlg->CheckBoxes) {
                QVERIFY(box->width() >= box->sizeHint().width());
                QVERIFY(OptionsDlg->rect().contains(box->geometry()));
            }
            QCOMPARE(form_test::Overlapping(Controls()), QString());
            OptionsDlg->CancelBtn->click();
        });
        // A larger font: the boxes grow with their captions and stay clear of each other.
        QFont big = OptionsDlg->font();
        big.setPointSizeF(big.pointSizeF() * 2);
        OptionsDlg->setFont(big);
        QTRY_VERIFY(CompanionsBox()->width() >= CompanionsBox()->sizeHint().width());
        FromMenu([] {
            for (QCheckBox* box : OptionsDlg->CheckBoxes)
                QVERIFY(OptionsDlg->rect().contains(box->geometry()));
            QCOMPARE(form_test::Overlapping(Controls()), QString());
            OptionsDlg->CancelBtn->click();
        });
    }

    void keys()
    {
        // From OK, Tab goes on to キャンセル and round to the first check box;
        // Space turns a box on, Return on a box is OK.
        Program p;
        p.Start();
        FromMenu([] {
            QWidget* focus = QApplication::focusWidget();
            QCOMPARE(focus, static_cast<QWidget*>(OptionsDlg->OKBtn));
            QTest::keyClick(focus, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(OptionsDlg->CancelBtn));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(FormsBox()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(IncludesBox()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(!OptionsDlg->isVisible());
        });
        QVERIFY(OptionsDlg->FOptions.forms);
        QVERIFY(!OptionsDlg->FOptions.companions);
        QVERIFY(OptionsDlg->FOptions.includes);
        QCOMPARE(Form1->FExtensions, (std::vector<std::string>{".dfm", ".xfm", ".fmx", ".lfm"}));
    }

    void theOptionsReachTheCommandsAndLastAcrossARestart()
    {
        Program p;
        WriteProject(p);
        p.Start();
        QCOMPARE(ShowFiles(), (QStringList{"Main.dpr", "Main.res", "Unit1.pas"}));
        FromMenu([] {
            FormsBox()->click();
            CompanionsBox()->click();
            IncludesBox()->click();
            OptionsDlg->OKBtn->click();
        });
        const QStringList all{"Main.dpr", "Main.res", "Main.dproj", "defs.inc", "Unit1.pas", "Unit1.fmx"};
        QCOMPARE(ShowFiles(), all);
        // BackUp copies them; the double-click's repeat into the project's
        // folder and Return's repeat list them again.
        Form1->Button1->click();
        QCOMPARE(Items(Form1->ListBox1), all);
        QStringList copied;
        for (const auto& [name, content] : testing_support::Snapshot(p.dir / "Fmx/Fmx_Main_backup"))
            copied << QString::fromStdString(name);
        QStringList sorted = all;
        sorted.sort();
        QCOMPARE(copied, sorted);
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTreeWidget* tree = Form1->Frame41->TreeView1;
        for (const bool doubleClick : {true, false}) {
            Form1->ListBox1->clear();
            if (doubleClick)
                form_test::DoubleClick(tree, Form1->Frame41->Selected());
            else
                form_test::PressReturn(tree, Form1->Frame41->Selected());
            QCOMPARE(Items(Form1->ListBox1), all);
        }
        app::DestroyWindows();
        const std::string ini = ReadFile(p.ini);
        QVERIFY2(ini.find("[Options]") != std::string::npos, ini.c_str());

        app::CreateWindows();
        QCOMPARE(Boxes(), (QList<bool>{true, true, true}));
        QCOMPARE(ShowFiles(), all);
        // Turned off again, the next start reads them off.
        FromMenu([] {
            FormsBox()->click();
            IncludesBox()->click();
            OptionsDlg->OKBtn->click();
        });
        QCOMPARE(ShowFiles(), (QStringList{"Main.dpr", "Main.res", "Main.dproj", "Unit1.pas"}));
        app::DestroyWindows();
        app::CreateWindows();
        QCOMPARE(Boxes(), (QList<bool>{false, true, false}));
    }

    void optionsTurnedOnThenAllOffStayOffAfterARestart()
    {
        // Every option on, a restart, every option off with OK, a restart: all off.
        Program p;
        p.Start();
        for (const bool on : {true, false}) {
            FromMenu([on] {
                for (QCheckBox* box : OptionsDlg->CheckBoxes)
                    box->setChecked(on);
                OptionsDlg->OKBtn->click();
            });
            app::DestroyWindows();
            app::CreateWindows();
            for (QCheckBox* box : OptionsDlg->CheckBoxes)
                QVERIFY2(box->isChecked() == on, qPrintable(box->text()));
        }
        QCOMPARE(OptionsDlg->FOptions, dpr::Options{});
        QCOMPARE(Form1->FOptions, dpr::Options{});
    }

    void keptFoldersShowInTheListAndTheTree()
    {
        // With "フォルダ構成を保つ", the list shows each file's place in the
        // backup folder, and the backup folder's node opens on its sub-folders.
        Program p;
        p.dir.Write("Fmx/Main.dpr", "program Main;\r\nuses\r\n  Unit1 in 'Unit1.pas',\r\n  U2 in 'sub\\U2.pas';\r\n"
                                    "begin\r\nend.\r\n");
        p.dir.Write("Fmx/Unit1.pas", "unit1");
        p.dir.Write("Fmx/sub/U2.pas", "u2");
        p.WriteSettings("[Open]\r\nEdit1=" + p.dir / "Fmx" + "\r\nRadioBtn=0\r\n");
        p.Start();
        FromMenu([] {
            QCOMPARE(OptionsDlg->CheckBoxOf(&dpr::Options::folders)->text(), QString("フォルダ構成を保つ"));
            OptionsDlg->CheckBoxOf(&dpr::Options::folders)->click();
            OptionsDlg->OKBtn->click();
        });
        const QStringList places{"Main.dpr", "Unit1.pas", "sub/U2.pas"};
        const auto generic = [](QStringList items) {
            for (QString& item : items)
                item = form_test::Generic(item);
            return items;
        };
        QCOMPARE(generic(ShowFiles()), places);
        Form1->Button1->click();
        QCOMPARE(generic(Items(Form1->ListBox1)), places);
        QCOMPARE(ReadFile(p.dir / "Fmx/Fmx_Main_backup/sub/U2.pas"), std::string("u2"));
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTreeWidget* tree = Form1->Frame41->TreeView1;
        QTreeWidgetItem* backup = form_test::Child(Form1->Frame41->Selected()->parent(), "Fmx_Main_backup/");
        QVERIFY(backup);
        form_test::DoubleClick(tree, backup);
        QTRY_VERIFY(form_test::ChildTexts(backup).contains("sub/"));
        QVERIFY(form_test::ChildTexts(backup).contains("Main.dpr"));
    }

    void historyAndItsNumberLastAcrossARestart()
    {
        Program p;
        WriteProject(p);
        p.Start();
        FromMenu([] {
            QCOMPARE(OptionsDlg->HistoryBox->text(), QString("履歴を残す"));
            QVERIFY(!OptionsDlg->HistoryBox->isChecked());
            QVERIFY(!OptionsDlg->HistorySpin->isEnabled());
            QCOMPARE(OptionsDlg->HistorySpin->value(), 10);
            QCOMPARE(OptionsDlg->HistorySpin->minimum(), 1);
            QCOMPARE(OptionsDlg->HistorySpin->maximum(), 999);
            QVERIFY(OptionsDlg->CheckBoxes.back()->y() < OptionsDlg->HistoryBox->y());
            QVERIFY(OptionsDlg->HistoryBox->x() + OptionsDlg->HistoryBox->width() <= OptionsDlg->HistorySpin->x());
            OptionsDlg->HistoryBox->click();
            QVERIFY(OptionsDlg->HistorySpin->isEnabled());
            // Typed: the spin box keeps what it can take.
            OptionsDlg->HistorySpin->setFocus();
            OptionsDlg->HistorySpin->selectAll();
            QTest::keyClicks(OptionsDlg->HistorySpin, "3");
            OptionsDlg->OKBtn->click();
        });
        QCOMPARE(OptionsDlg->FOptions.history, 3);
        QCOMPARE(Form1->FOptions.history, 3);
        // A BackUp makes a snapshot in the backup folder.
        QCOMPARE(ShowFiles(), (QStringList{"Main.dpr", "Main.res", "Unit1.pas"}));
        Form1->Button1->click();
        QCOMPARE(Items(Form1->ListBox1), (QStringList{"Main.dpr", "Main.res", "Unit1.pas"}));
        int snapshots = 0;
        for (const auto& [name, content] : testing_support::Snapshot(p.dir / "Fmx/Fmx_Main_backup")) {
            QVERIFY2(name.size() > 18 && name[17] == '/', name.c_str());
            ++snapshots;
        }
        QCOMPARE(snapshots, 3);
        app::DestroyWindows();
        const std::string ini = ReadFile(p.ini);
        QVERIFY2(ini.find("History=3") != std::string::npos, ini.c_str());

        app::CreateWindows();
        FromMenu([] {
            QVERIFY(OptionsDlg->HistoryBox->isChecked());
            QCOMPARE(OptionsDlg->HistorySpin->value(), 3);
            // キャンセル keeps it as it was.
            OptionsDlg->HistoryBox->click();
            OptionsDlg->CancelBtn->click();
        });
        QCOMPARE(Form1->FOptions.history, 3);
        FromMenu([] {
            QVERIFY(OptionsDlg->HistoryBox->isChecked());
            OptionsDlg->HistoryBox->click();
            OptionsDlg->OKBtn->click();
        });
        QCOMPARE(Form1->FOptions.history, 0);
        app::DestroyWindows();
        QVERIFY(ReadFile(p.ini).find("History=0") != std::string::npos);
        app::CreateWindows();
        QVERIFY(!OptionsDlg->HistoryBox->isChecked());
        QCOMPARE(OptionsDlg->HistorySpin->value(), 10);
    }

    void historyInTheSettingsFile_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("number");
        QTest::newRow("no key") << QString("[Options]\r\nIncludes=1\r\n") << false << 10;
        QTest::newRow("History=0") << QString("[Options]\r\nHistory=0\r\n") << false << 10;
        QTest::newRow("History=25") << QString("[Options]\r\nHistory=25\r\n") << true << 25;
        QTest::newRow("more than the spin box takes") << QString("[Options]\r\nHistory=5000\r\n") << true << 999;
    }
    void historyInTheSettingsFile()
    {
        QFETCH(QString, settings);
        QFETCH(bool, on);
        QFETCH(int, number);
        Program p;
        p.WriteSettings(settings.toStdString());
        p.Start();
        QCOMPARE(OptionsDlg->HistoryBox->isChecked(), on);
        QCOMPARE(OptionsDlg->HistorySpin->isEnabled(), on);
        QCOMPARE(OptionsDlg->HistorySpin->value(), number);
    }

    void cancelRestoresTheCheckBoxes()
    {
        Program p;
        WriteProject(p);
        p.Start();
        FromMenu([] {
            CompanionsBox()->click();
            OptionsDlg->OKBtn->click();
        });
        // キャンセル, Escape and the close box all leave the options as they were.
        const std::function<void()> leave[] = {
            [] { OptionsDlg->CancelBtn->click(); },
            [] { QTest::keyClick(OptionsDlg, Qt::Key_Escape); },
            [] { OptionsDlg->close(); },
        };
        for (const auto& how : leave) {
            FromMenu([&] {
                FormsBox()->click();
                CompanionsBox()->click();
                IncludesBox()->click();
                how();
            });
            QCOMPARE(Boxes(), (QList<bool>{false, true, false}));
            QCOMPARE(Form1->FExtensions, (std::vector<std::string>{".dfm", ".xfm"}));
            QCOMPARE(ShowFiles(), (QStringList{"Main.dpr", "Main.res", "Main.dproj", "Unit1.pas"}));
        }
    }

    void settingsWithoutTheSection_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QList<bool>>("boxes");
        QTest::newRow("no settings file") << QString() << QList<bool>{false, false, false};
        QTest::newRow("the earlier version's file")
            << QString("[Open]\r\nEdit1=not found\r\nRadioBtn=1\r\n[Save]\r\nEdit2=not found\r\nRadioBtn=1\r\n")
            << QList<bool>{false, false, false};
        QTest::newRow("one key") << QString("[Options]\r\nIncludes=1\r\n") << QList<bool>{false, false, true};
        QTest::newRow("values that are no numbers")
            << QString("[Options]\r\nForms=yes\r\nCompanions=\r\nIncludes=0\r\n") << QList<bool>{false, false, false};
    }
    void settingsWithoutTheSection()
    {
        QFETCH(QString, settings);
        QFETCH(QList<bool>, boxes);
        Program p;
        if (!settings.isEmpty())
            p.WriteSettings(settings.toStdString());
        p.Start();
        QCOMPARE(Boxes(), boxes);
        QCOMPARE(Form1->FExtensions, (std::vector<std::string>{".dfm", ".xfm"}));
    }

    void allOffLeavesTheSettingsFileAsTheEarlierVersionWritesIt()
    {
        Program p;
        p.Start();
        app::DestroyWindows();
        const std::string first = ReadFile(p.ini);
        QVERIFY(!first.empty());
        QVERIFY2(first.find("Options") == std::string::npos, first.c_str());
        app::CreateWindows();
        FromMenu([] {
            FormsBox()->click();
            OptionsDlg->CancelBtn->click();
        });
        app::DestroyWindows();
        QCOMPARE(ReadFile(p.ini), first);
    }
};

DPR_FORMS_TEST_MAIN(OptionsDialogTest)
#include "unit5_test.moc"
