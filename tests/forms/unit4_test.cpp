// The folder tree frame against real folders: the chain of the working
// directory, what a folder lists, navigation by double-click and Return.
#include <QKeyEvent>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <optional>

#include "engine/file_system.h"
#include "engine/path_text.h"
#include "forms/Unit4.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "tests/forms/form_test_support.h"
#include "tests/support/temp_dir.h"

using namespace form_test;
using testing_support::TempDir;

namespace {

// The chain nodes from the root down to the selected node.
QList<QTreeWidgetItem*> ChainTo(QTreeWidgetItem* node)
{
    QList<QTreeWidgetItem*> chain;
    for (; node; node = node->parent())
        chain.prepend(node);
    return chain;
}

} // namespace

class FrameTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> temp;
    std::unique_ptr<TFrame4> frame;

    // Makes the folder (relative to the temporary folder) the working directory and shows it.
    void ShowAt(const std::string& relative)
    {
        dpr::SetWorkDir(relative.empty() ? temp->Path() : (*temp) / relative);
        frame->ShowCurrentDir();
    }
    QTreeWidgetItem* Selected() { return frame->Selected(); }
    void Gesture(const QString& how, QTreeWidgetItem* node)
    {
        QTreeWidget* tree = frame->TreeView1;
        if (how == "double-click") {
            DoubleClick(tree, node);
        } else if (how == "Return") {
            PressReturn(tree, node);
        } else { // a double-click on empty space below the nodes acts on the selected node
            tree->setCurrentItem(node);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, QPoint(5, tree->viewport()->height() - 3));
        }
    }

private slots:
    void init()
    {
        // Siblings sort as the user's language reads them; in English case does
        // not come first, which the C locale's order would not show.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        temp = std::make_unique<TempDir>();
        frame = std::make_unique<TFrame4>();
        frame->resize(320, 400);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }
    void cleanup()
    {
        frame.reset();
        temp.reset();
        QLocale::setDefault(QLocale::system());
    }

    void chainOfTheWorkingDirectory_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("the temporary folder") << "";
        QTest::newRow("one level down") << "calc";
        QTest::newRow("three levels down") << "work/calc/src";
        QTest::newRow("a one-character folder") << "w/x";
    }
    void chainOfTheWorkingDirectory()
    {
        QFETCH(QString, relative);
        const std::string folder = relative.isEmpty() ? temp->Path() : temp->Mkdir(relative.toStdString());
        temp->Write((relative.isEmpty() ? "" : relative.toStdString() + "/") + "inner/keep.txt");
        ShowAt(relative.toStdString());

        // Expected runs: the root ("/", or the drive as "C:\\" on Windows), then every
        // name with its delimiter, as the path reads.
        const QString delim = Native("/");
        QStringList expected;
        if (delim == "/")
            expected << "/";
        for (const QString& part : QString::fromStdString(folder).split(delim, Qt::SkipEmptyParts))
            expected << part + delim;

        QCOMPARE(frame->TreeView1->topLevelItemCount(), 1);
        const QList<QTreeWidgetItem*> chain = ChainTo(Selected());
        QStringList texts;
        for (QTreeWidgetItem* n : chain) {
            texts << n->text(0);
            QCOMPARE(TFrame4::ImageIndex(n), 0);
            QVERIFY2(n->isExpanded(), qPrintable(n->text(0)));
        }
        QCOMPARE(texts, expected);
        // Every chain node but the last holds only the next run.
        for (int i = 0; i + 1 < chain.size(); ++i)
            QCOMPARE(chain[i]->childCount(), 1);
        QCOMPARE(QString::fromStdString(frame->NodePath()), QString::fromStdString(folder) + delim);
        QCOMPARE(ChildTexts(Selected()), QStringList{"inner/"});
        QCOMPARE(QString::fromStdString(dpr::WorkDir()), QString::fromStdString(folder));
    }

    void aSlowListingKeepsTheWindowThreadRunning()
    {
        temp->Mkdir("slow/sub");
        temp->Write("slow/Main.dpr", "program Main;");
        // The folder's search waits until the test lets it go, as a slow disk would.
        static std::atomic<bool> searching{false};
        static std::atomic<bool> go{false};
        searching = false;
        go = false;
        std::optional<os::testing::ScopedFaultHook> hook;
        hook.emplace([](os::testing::Operation operation, const std::string& path) {
            if (operation == os::testing::Operation::kFind && path.find("slow") != std::string::npos) {
                searching = true;
                for (int i = 0; i < 20000 && !go; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 0;
        });
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(5);
        bool clicked = false;
        connect(frame->TreeView1, &QTreeWidget::itemClicked, [&] { clicked = true; });
        bool ticked = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(searching);
            // Timers fire while the folder is read; a click on the tree is not taken.
            const int before = ticks;
            QTRY_VERIFY(ticks > before + 3);
            ticked = true;
            QTest::mouseClick(frame->TreeView1->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
            go = true;
        });
        ShowAt("slow");
        hook.reset();
        QVERIFY(ticked);
        QVERIFY(!clicked);
        QCOMPARE(ChildTexts(Selected()), (QStringList{"Main.dpr", "sub/"}));
        QVERIFY(Selected()->isExpanded());
    }

    void aLargeFolderListsInTheViewsOrder()
    {
        // Large enough to be put in order in two halves; names of mixed case
        // and length, made in an order of their own.
        QStringList made;
        for (int i = 0; i < 5000; ++i) {
            const int n = (i * 7919) % 5000;
            const std::string name = (n % 3 == 0 ? "Unit" : n % 3 == 1 ? "form" : "B") + std::to_string(n);
            if (n % 2 == 0) {
                temp->Mkdir("big/" + name);
                made << QString::fromStdString(name) + "/";
            } else {
                temp->Write("big/" + name + ".dpr");
                made << QString::fromStdString(name) + ".dpr";
            }
        }
        ShowAt("big");
        std::stable_sort(made.begin(), made.end(), [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
        QCOMPARE(ChildTexts(Selected()), made);
    }

    void listing_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("dirsOnly");
        QTest::addColumn<QStringList>("expected");
        const QStringList folders{"gamma", "alpha", "beta"};
        const QStringList files{"zeta.dpr", "notes.txt", "unit1.pas", "main.dpr", "main.res"};
        QTest::newRow("folders and projects, sorted") << folders << files << false
            << QStringList{"alpha/:0", "beta/:0", "gamma/:0", "main.dpr:1", "zeta.dpr:1"};
        QTest::newRow("folders only") << folders << files << true
            << QStringList{"alpha/:0", "beta/:0", "gamma/:0"};
        QTest::newRow("hidden entries left out") << QStringList{".git", "src"}
            << QStringList{".hidden.dpr", "seen.dpr", ".profile"} << false << QStringList{"seen.dpr:1", "src/:0"};
        QTest::newRow("extension in any case, one-character folder") << QStringList{"x"}
            << QStringList{"Main.DPR", "Other.Dpr", "readme"} << false << QStringList{"Main.DPR:1", "Other.Dpr:1", "x/:0"};
        QTest::newRow("a folder named like a project is a folder") << QStringList{"odd.dpr"}
            << QStringList{"real.dpr"} << false << QStringList{"odd.dpr/:0", "real.dpr:1"};
        QTest::newRow("a folder named like a project, folders only") << QStringList{"odd.dpr"}
            << QStringList{"real.dpr"} << true << QStringList{"odd.dpr/:0"};
        // As the user reads them: case does not come first, and folders and
        // projects mix (byte order would give "Delta/", "Golf.dpr", "beta/", ...).
        QTest::newRow("mixed case, folders among projects") << QStringList{"echo", "Delta", "beta"}
            << QStringList{"charlie.dpr", "Golf.dpr", "Alpha.dpr", "foxtrot.dpr"} << false
            << QStringList{"Alpha.dpr:1", "beta/:0", "charlie.dpr:1", "Delta/:0", "echo/:0", "foxtrot.dpr:1", "Golf.dpr:1"};
        QTest::newRow("nothing to show") << QStringList{} << QStringList{"a.txt"} << false << QStringList{};
    }
    void listing()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(bool, dirsOnly);
        QFETCH(QStringList, expected);
        temp->Mkdir("p");
        for (const QString& f : folders)
            temp->Mkdir("p/" + f.toStdString());
        for (const QString& f : files)
            temp->Write("p/" + f.toStdString(), "x");
        frame->FDirsOnly = dirsOnly;
        ShowAt("p");
        QCOMPARE(ChildEntries(Selected()), expected);
        QVERIFY(Selected()->isExpanded());
        // The order holds once the view has caught up with its events too.
        QTest::qWait(20);
        QCOMPARE(ChildEntries(Selected()), expected);
    }

    void aNameThatDoesNotConvertStillNavigates()
    {
#ifdef _WIN32
        QSKIP("a name on Windows is UTF-16, which every name converts from");
#endif
        if (os::PathCodePage().WindowsId() != 65001)
            QSKIP("needs a UTF-8 locale");
        const std::string odd = "caf\xE9"; // a Latin-1 byte, not UTF-8
        temp->Mkdir("p/" + odd + "/inner");
        ShowAt("p");
        QTreeWidgetItem* node = Selected()->child(0);
        QVERIFY(node);
        QCOMPARE(node->text(0), QString::fromUtf8("caf\xEF\xBF\xBD/"));
        QCOMPARE(TFrame4::NodeText(node), odd + "/");
        DoubleClick(frame->TreeView1, node);
        QCOMPARE(ChildTexts(Selected()), QStringList{"inner/"});
        QCOMPARE(dpr::WorkDir(), (*temp) / ("p/" + odd));
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("double-click") << "double-click";
        QTest::newRow("Return") << "Return";
        QTest::newRow("double-click on empty space") << "empty space";
    }
    void navigation()
    {
        QFETCH(QString, how);
        temp->Mkdir("a/b/c");
        temp->Mkdir("a/b2");
        temp->Write("a/proj.dpr");
        temp->Mkdir("a2");
        ShowAt("a");
        QTreeWidgetItem* a = Selected();
        QCOMPARE(ChildTexts(a), (QStringList{"b/", "b2/", "proj.dpr"}));

        // Down: the old folder's other entries go, the child's own entries come.
        QTreeWidgetItem* b = Child(a, "b/");
        Gesture(how, b);
        QCOMPARE(Selected(), b);
        QCOMPARE(ChildTexts(a), QStringList{"b/"});
        QCOMPARE(ChildTexts(b), QStringList{"c/"});
        QVERIFY(b->isExpanded());
        QCOMPARE(dpr::WorkDir(), (*temp) / "a/b");

        // Up: the ancestor's whole subtree goes and its entries are read again.
        QTreeWidgetItem* top = a->parent();
        Gesture(how, top);
        QCOMPARE(Selected(), top);
        QCOMPARE(ChildTexts(top), (QStringList{"a/", "a2/"}));
        QCOMPARE(Child(top, "a/")->childCount(), 0);
        QCOMPARE(dpr::WorkDir(), temp->Path());

        // Refresh: the current folder again, with what changed on disk.
        temp->Mkdir("new");
        Gesture(how, top);
        QCOMPARE(ChildTexts(top), (QStringList{"a/", "a2/", "new/"}));
        QVERIFY(top->isExpanded());

        // A project node is left alone by the frame.
        Gesture(how, Child(top, "a/"));
        QTreeWidgetItem* proj = Child(Child(top, "a/"), "proj.dpr");
        QVERIFY(proj);
        const QStringList before = ChildTexts(proj->parent());
        Gesture(how, proj);
        QCOMPARE(Selected(), proj);
        QCOMPARE(ChildTexts(proj->parent()), before);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("navigates");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, navigates);
        temp->Mkdir("a/b");
        temp->Mkdir("a/c");
        ShowAt("a");
        QTreeWidgetItem* b = Child(Selected(), "b/");
        frame->TreeView1->setCurrentItem(b);
        QSignalSpy activated(frame->TreeView1, &QTreeWidget::itemActivated);
        QTest::keyClick(frame->TreeView1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ChildTexts(b->parent()).contains("c/"), !navigates);
        QCOMPARE(dpr::WorkDir() == (*temp) / "a/b", navigates);
        // The key is not consumed: the view still gets Return and activates the node.
        if (key == Qt::Key_Return)
            QCOMPARE(activated.count(), 1);
    }

    void aFolderThatVanishedListsNothing()
    {
        temp->Mkdir("a/gone");
        ShowAt("a");
        QTreeWidgetItem* gone = Child(Selected(), "gone/");
        std::filesystem::remove((*temp) / "a/gone");
        DoubleClick(frame->TreeView1, gone);
        QCOMPARE(Selected(), gone);
        QCOMPARE(gone->childCount(), 0);
        QCOMPARE(dpr::WorkDir(), (*temp) / "a");
    }

    void autoExpandKeepsOneTopLevelBranchOpen()
    {
        temp->Mkdir("other/sub");
        ShowAt("");
        QTreeWidget* tree = frame->TreeView1;
        QTreeWidgetItem* root = tree->topLevelItem(0);
        // A second top-level branch: a folder node beside the root, listed relative to the working directory.
        tree->setCurrentItem(root);
        frame->AddFolderBesideSelected(Native("other/").toStdString());
        QCOMPARE(tree->topLevelItemCount(), 2);
        QTreeWidgetItem* other = Generic(tree->topLevelItem(0)->text(0)) == "other/" ? tree->topLevelItem(0) : tree->topLevelItem(1);
        QVERIFY(!other->isSelected());
        tree->setCurrentItem(other);
        frame->ListFolder();
        QCOMPARE(ChildTexts(other), QStringList{"sub/"});
        QVERIFY(other->isExpanded());
        QVERIFY(!root->isExpanded());

        // A click opens the clicked branch and closes the other one.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(root).center());
        QVERIFY(root->isExpanded());
        QVERIFY(!other->isExpanded());
        // A click on an open node never closes it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(root).center());
        QVERIFY(root->isExpanded());
        // Expanding a node by any means also closes the other branch.
        other->setExpanded(true);
        QVERIFY(!root->isExpanded());
    }

    void addFolderBesideTheSelection()
    {
        temp->Mkdir("a/zz");
        temp->Mkdir("a/Lib");
        temp->Write("a/main.dpr");
        ShowAt("a");
        QTreeWidgetItem* a = Selected();
        QTreeWidgetItem* proj = Child(a, "main.dpr");
        frame->TreeView1->setCurrentItem(proj);
        // The added node takes its place among the listed ones by its text.
        frame->AddFolderBesideSelected(Native("a_main_backup/").toStdString());
        QCOMPARE(ChildEntries(a), (QStringList{"a_main_backup/:0", "Lib/:0", "main.dpr:1", "zz/:0"}));
        QCOMPARE(Selected(), proj);
        QTreeWidgetItem* added = Child(a, "a_main_backup/");
        QVERIFY(!added->isExpanded());
        QCOMPARE(added->childCount(), 0);
    }
};

DPR_FORMS_TEST_MAIN(FrameTest)
#include "unit4_test.moc"
