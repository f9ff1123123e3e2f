// The folder picker: its look, its results, a folders-only tree built once and
// kept, with its selection, from one showing to the next.
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "engine/file_system.h"
#include "engine/path_text.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "tests/forms/form_test_support.h"
#include "tests/support/temp_dir.h"

using namespace form_test;
using testing_support::TempDir;

// Each test slot runs against a fresh temporary folder tree and a fresh dialog: Qt Test calls
// init() before it and cleanup() after it, and again for each data row. FormCreate() and
// FormDestroy() are called by hand, so a test that builds its own picker must pair them itself.
// Modal tests go through Exec(), which hands back the dialog's result code; the others show the
// dialog without blocking, or read the tree while it is hidden.
class PickerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> temp;
    // Declared after temp, so it is destroyed first and the dialog does not outlive the folders
    // its tree was built from.
    std::unique_ptr<TOKRightDlg> dlg;

    QTreeWidget* Tree() { return dlg->Frame41->TreeView1; }
    QTreeWidgetItem* Selected() { return dlg->Frame41->Selected(); }
    // Shows the picker modally; inside, runs action, which must end the dialog.
    int Exec(std::function<void()> action)
    {
        // A named local, because it has to stay alive until RunModal() returns; a temporary would
        // be gone before the dialog was shown.
        const Answering answer(OnceShown(dlg.get(), std::move(action)));
        return forms::RunModal(*dlg);
    }

private slots:
    void init()
    {
        temp = std::make_unique<TempDir>();
        temp->Mkdir("start/alpha/inner");
        temp->Mkdir("start/beta");
        temp->Write("start/main.dpr", "program main;");
        // The work directory must be set before FormCreate(), since the tree built there opens on
        // it. main.dpr is present only so that foldersOnly() can see it left out.
        dpr::SetWorkDir((*temp) / "start");
        dlg = std::make_unique<TOKRightDlg>();
        dlg->FormCreate();
    }
    void cleanup()
    {
        dlg->FormDestroy();
        // Tree() reaches through dlg, so this check has to sit between FormDestroy() and the
        // reset.
        QCOMPARE(Tree()->topLevelItemCount(), 0);
        dlg.reset();
        temp.reset();
    }

    void look()
    {
        QCOMPARE(dlg->windowTitle(), QString("ダイアログ"));
        QCOMPARE(dlg->size(), QSize(408, 205));
        // A fixed size, like the settings dialog: it can be neither resized nor maximised.
        QCOMPARE(dlg->minimumSize(), QSize(408, 205));
        QCOMPARE(dlg->maximumSize(), QSize(408, 205));
        const struct {
            QWidget* control;
            QRect place;
            QString text;
        } controls[] = {
            {dlg->Bevel1, {8, 8, 281, 161}, ""},
            {dlg->OKBtn, {300, 8, 75, 25}, "OK"},
            {dlg->CancelBtn, {300, 38, 75, 25}, "キャンセル"},
            {dlg->Frame41, {16, 16, 265, 145}, ""},
        };
        for (const auto& c : controls) {
            QCOMPARE(c.control->geometry(), c.place);
            // The cast gives null for the bevel and the frame, so their empty texts are never
            // compared. Qt turns autoDefault on for push buttons inside a dialog, so the form has
            // to switch it off explicitly.
            if (auto* button = qobject_cast<QPushButton*>(c.control)) {
                QCOMPARE(button->text(), c.text);
                QVERIFY(!button->isDefault());
                QVERIFY(!button->autoDefault());
            }
        }
        QVERIFY(dlg->Frame41->FDirsOnly);

        // Shown centred on the screen, with the tree focused and OK, キャンセル, tree in tab order.
        QPoint centre;
        QWidget* focus = nullptr;
        QList<QWidget*> tabs;
        QRect treePlace;
        // Focus and geometry are recorded inside the action and compared after it. A failing
        // QCOMPARE in the lambda would return from the lambda alone, skip the Cancel click and
        // leave the modal loop running.
        const int result = Exec([&] {
            treePlace = Tree()->geometry();
            centre = dlg->frameGeometry().center();
            focus = QApplication::focusWidget();
            dlg->OKBtn->setFocus();
            // Three Tabs from OK make the full circle: キャンセル, the tree, then OK again.
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                tabs << QApplication::focusWidget();
            }
            dlg->CancelBtn->click();
        });
        QCOMPARE(result, 2);
        // The tree fills its frame.
        QCOMPARE(treePlace, QRect(0, 0, 265, 145));
        const QPoint screenCentre = dlg->screen()->availableGeometry().center();
        // The distance is horizontal plus vertical, so one pixel of rounding on each axis still
        // passes.
        QVERIFY2((centre - screenCentre).manhattanLength() <= 2, "centred");
        QCOMPARE(focus, static_cast<QWidget*>(Tree()));
        QCOMPARE(tabs, (QList<QWidget*>{dlg->CancelBtn, Tree(), dlg->OKBtn}));
    }

    void foldersOnly()
    {
        QCOMPARE(QString::fromStdString(dlg->Frame41->NodePath()), QString::fromStdString((*temp) / "start/"));
        // Only direct subfolders are listed: main.dpr is a file and inner lies one level further
        // down.
        QCOMPARE(ChildEntries(Selected()), (QStringList{"alpha/:0", "beta/:0"}));
    }

    void results_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // Every way out other than OK must give 2. Qt's own rejected code is 0, so a plain QDialog
        // would fail the Escape and close box rows.
        QTest::newRow("OK") << "OK" << 1;
        QTest::newRow("キャンセル") << "Cancel" << 2;
        QTest::newRow("Escape") << "Escape" << 2;
        QTest::newRow("close box") << "close" << 2;
    }
    void results()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        const int got = Exec([&] {
            if (how == "OK")
                QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
            else if (how == "Cancel")
                QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
            else if (how == "Escape")
                QTest::keyClick(Tree(), Qt::Key_Escape);
            else
                dlg->close();
        });
        QCOMPARE(got, result);
        QVERIFY(!dlg->isVisible());
    }

    void keepsItsSize()
    {
        // Neither a resize nor the window's flags let the size change.
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // Minimum and maximum size are equal, so Qt clamps 600 by 400 back to 408 by 205.
        dlg->resize(600, 400);
        QApplication::processEvents();
        QCOMPARE(dlg->size(), QSize(408, 205));
        QVERIFY(!(dlg->windowFlags() & Qt::WindowMaximizeButtonHint));
        dlg->hide();
    }

    void returnOnAFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "OKBtn" << 1;
        QTest::newRow("キャンセル") << "CancelBtn" << 2;
    }
    void returnOnAFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        bool defaults = false;
        const int got = Exec([&] {
            QPushButton* b = button == "OKBtn" ? dlg->OKBtn : dlg->CancelBtn;
            b->setFocus();
            QApplication::processEvents();
            // Focus on a button makes no button the default one.
            defaults = dlg->OKBtn->isDefault() || dlg->CancelBtn->isDefault();
            QTest::keyClick(b, Qt::Key_Return);
            QApplication::processEvents();
            // If Return did not close the dialog, the modal loop would never end. The -1 ends it
            // with a code that matches neither row, so the comparison below fails instead of
            // hanging.
            if (dlg->isVisible())
                dlg->done(-1);
        });
        QCOMPARE(got, result);
        QVERIFY(!defaults);
    }

    void noTwoControlsIntersect_data() { FontRows(); }
    void noTwoControlsIntersect()
    {
        QFETCH(bool, larger);
        // The font guard comes before the picker, so the form is built under it and destroyed
        // before it. The dialog from init() already exists by then, hence a separate one.
        LargerFont font(larger);
        TOKRightDlg picker;
        picker.FormCreate();
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        // The bevel frames the tree; each of them is clear of the buttons.
        QCOMPARE(Overlapping({picker.Bevel1, picker.OKBtn, picker.CancelBtn}), QString());
        // The bevel and the frame are checked in separate lists because they overlap by design: at
        // the normal font the frame covers x 16 to 280 inside the bevel's 8 to 288, while the
        // buttons start at 300.
        QCOMPARE(Overlapping({picker.Frame41, picker.OKBtn, picker.CancelBtn}), QString());
        QVERIFY(picker.Bevel1->geometry().contains(picker.Frame41->geometry()));
        picker.FormDestroy();
    }

    void deepFolders()
    {
        const std::string chain = DeepChain(*temp);
        const std::string deep = (*temp) / chain;
        temp->Mkdir(chain + "/a_subfolder_with_a_name_of_forty_chars__");
        temp->Mkdir(chain + "/b_subfolder_with_a_name_of_forty_chars__/inner");
        dpr::SetWorkDir(deep);
        // FormCreate() built the tree for the start folder, so it has to be pointed at the new
        // work directory.
        dlg->Frame41->ShowCurrentDir();
        QTreeWidget* tree = Tree();
        // Built hidden, shown later, as at start-up.
        QTest::qWait(20);
        tree->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        QTreeWidgetItem* current = Selected();
        QTRY_VERIFY(TextInView(tree, current));
        // Proves that the path is too deep for the view; without sideways scrolling the in-view
        // checks would show little.
        QVERIFY(tree->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(CutNodes(tree), QStringList{});

        tree->setFocus();
        // End goes to the last visible row, so landing on the second child also shows that the
        // current folder is expanded.
        QTest::keyClick(tree, Qt::Key_End);
        QTreeWidgetItem* last = current->child(1);
        QCOMPARE(Selected(), last);
        QTRY_VERIFY(TextInView(tree, last));
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(Selected(), current->child(0));
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(Selected(), last);
        // Return moves into the folder; its own entries come, in view.
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(QString::fromStdString(dlg->Frame41->NodePath()),
                 QString::fromStdString(dpr::WithDelimiter(deep) + TFrame4::NodeText(last)));
        QCOMPARE(ChildTexts(last).size(), 1);
        // Down reaches the child only if Return has expanded the folder as well as filled it.
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(Selected(), last->child(0));
        QTRY_VERIFY(TextInView(tree, Selected()));
        dlg->hide();
    }

    void returnNavigatesWithoutClosing()
    {
        bool stillOpen = false;
        QString selected;
        const int result = Exec([&] {
            PressReturn(Tree(), Child(Selected(), "alpha/"));
            QApplication::processEvents();
            stillOpen = dlg->isVisible();
            selected = QString::fromStdString(dlg->Frame41->NodePath());
            // The main Return key and the keypad's Enter are different key codes in Qt, so both
            // are tried.
            QTest::keyClick(Tree(), Qt::Key_Enter, Qt::KeypadModifier);
            QApplication::processEvents();
            stillOpen = stillOpen && dlg->isVisible();
            dlg->CancelBtn->click();
        });
        QCOMPARE(result, 2);
        QVERIFY(stillOpen);
        QCOMPARE(selected, QString::fromStdString((*temp) / "start/alpha/"));
    }

    void keepsItsTreeAndSelectionBetweenShowings()
    {
        // Into a subfolder, then キャンセル.
        QCOMPARE(Exec([&] {
                     DoubleClick(Tree(), Child(Selected(), "alpha/"));
                     dlg->CancelBtn->click();
                 }),
                 2);
        // Double-clicking changes the work directory at once, and キャンセル does not put it back.
        QCOMPARE(dpr::WorkDir(), (*temp) / "start/alpha");
        // The tree is not rebuilt: a folder made meanwhile does not show.
        temp->Mkdir("start/alpha/later");
        QString shownPath;
        QStringList shownChildren;
        QWidget* focus = nullptr;
        QCOMPARE(Exec([&] {
                     shownPath = QString::fromStdString(dlg->Frame41->NodePath());
                     shownChildren = ChildTexts(Selected());
                     focus = QApplication::focusWidget();
                     dlg->OKBtn->click();
                 }),
                 1);
        QCOMPARE(shownPath, QString::fromStdString((*temp) / "start/alpha/"));
        // A rebuilt tree would list later/ here as well.
        QCOMPARE(shownChildren, QStringList{"inner/"});
        QCOMPARE(focus, static_cast<QWidget*>(Tree()));
        QCOMPARE(QString::fromStdString(dlg->Frame41->NodePath()), shownPath);
    }

    void okOnTheRootHandsOverTheRoot()
    {
        QTreeWidgetItem* root = Tree()->topLevelItem(0);
        QCOMPARE(Exec([&] {
                     // This only moves the selection, with no double click or Return, and OK must
                     // still hand over that node.
                     Tree()->setCurrentItem(root);
                     dlg->OKBtn->click();
                 }),
                 1);
#ifdef _WIN32
        // For a path such as C:\Temp\x the first three characters are C:\, the form NodePath()
        // must give for the drive.
        const std::string rootPath = temp->Path().substr(0, 3); // the drive, "C:\\"
#else
        const std::string rootPath = "/";
#endif
        QCOMPARE(dlg->Frame41->NodePath(), rootPath);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// at the end.
DPR_FORMS_TEST_MAIN(PickerTest)
#include "unit3_test.moc"
