// The application object and the start-up order: an exception escaping any
// handler is shown in the error box and the program goes on; the windows are
// created and destroyed in their fixed order.
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "forms/ErrorBox.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "platform/os.h"
#include "tests/forms/form_test_support.h"
#include "tests/support/temp_dir.h"

using namespace form_test;

namespace {

// An object whose event handler raises what it is told to.
class Raiser : public QObject {
public:
    std::function<void()> raise;
    int handled = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        raise();
        return true;
    }
};

// The lines a message box shows its text on, as its label lays them out.
QStringList Lines(const QMessageBox* box)
{
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return {};
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        lines << label->text().mid(line.textStart(), line.textLength()).remove(QChar(0x200B)).remove(QChar(0x2060));
    }
    layout.endLayout();
    return lines;
}

} // namespace

class AppTest : public QObject {
    Q_OBJECT

private slots:
    void anEscapedExceptionIsShownAndTheLoopGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("I/O error") << 0 << QString::fromUtf8(dpr::EInOutError(5).what());
        QTest::newRow("project source not opened") << 1 << QString("ファイル /w/表.dpr は開けません");
        QTest::newRow("any standard exception") << 2 << QString("ずれ");
    }
    void anEscapedExceptionIsShownAndTheLoopGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QVERIFY(qobject_cast<TApplication*>(QCoreApplication::instance()));
        Raiser r;
        r.raise = [kind] {
            if (kind == 0)
                throw dpr::EInOutError(5);
            if (kind == 1)
                throw dpr::EFOpenError(os::from_utf8("/w/表.dpr", os::PathCodePage())); // path bytes of the code page
            throw std::runtime_error("ずれ");
        };
        BoxWatcher boxes;
        QEvent sent(QEvent::User);
        QCoreApplication::sendEvent(&r, &sent);
        QCOMPARE(boxes.texts, QStringList{text});
        QCOMPARE(boxes.icons.first(), QMessageBox::Critical);
        // Posted events go through the same loop; the next one is handled as usual.
        r.raise = [] {};
        QCoreApplication::postEvent(&r, new QEvent(QEvent::User));
        QTRY_COMPARE(r.handled, 2);
        QCOMPARE(boxes.texts.size(), 1);
    }

    void aFailingStepIsShownAndTheNextRuns()
    {
        BoxWatcher boxes;
        std::vector<int> ran;
        app::RunSteps({[&] { ran.push_back(1); },
                       [&] {
                           ran.push_back(2);
                           throw dpr::EInOutError(3);
                       },
                       [&] { ran.push_back(3); }});
        QCOMPARE(ran, (std::vector<int>{1, 2, 3}));
        QCOMPARE(boxes.texts, QStringList{QString::fromUtf8(dpr::EInOutError(3).what())});
    }

    void theErrorBoxAtTheEndComesOverTheMainWindow()
    {
        // The settings file cannot be written: a file stands where its folder should be.
        testing_support::TempDir temp;
        const std::string ini = dpr::WithDelimiter(temp.Write("blocker", "x")) + "dprbackup.ini";
        TOKBottomDlg::SetSettingsPath(ini);
        BoxWatcher boxes;
        bool mainWindowShown = false;
        boxes.onShown = [&](QMessageBox*) { mainWindowShown = Form1 && Form1->isVisible(); };
        QTimer::singleShot(0, [] {
            if (Form1)
                Form1->Button4->click();
        });
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
        QCOMPARE(app::Run(), 0);
        TOKBottomDlg::SetSettingsPath({});
        QCOMPARE(boxes.texts, QStringList{QString::fromStdString(os::to_utf8(ini, os::PathCodePage())) + " に書き込めません"});
        QVERIFY(mainWindowShown);
    }

    void theErrorBoxWrapsAPathAtItsDelimiters()
    {
        // Paths of many lengths, so that some line ends near any place of the text.
        testing_support::TempDir temp;
        const QString folder = QString::fromStdString(os::to_utf8(
            dpr::WithDelimiter(temp / "a_folder_with_a_rather_long_name_for_the_settings/and_another"), os::PathCodePage()));
        const QChar delimiter = folder.back();
        for (int n = 1; n <= 40; ++n) {
            const QString text = folder + QString(n, 'x') + delimiter + "dprbackup.ini に書き込めません";
            BoxWatcher boxes;
            QStringList lines;
            boxes.onShown = [&](QMessageBox* box) { lines = Lines(box); };
            forms::ShowErrorBox(text);
            QCOMPARE(boxes.texts, QStringList{text});
            QCOMPARE(lines.join(QString()), text);
            // Each line but the last ends after a delimiter or at the space.
            for (int i = 0; i + 1 < lines.size(); ++i) {
                const QChar end = lines[i].back();
                QVERIFY2(end == delimiter || end == ' ', qPrintable(lines.join('|')));
            }
        }
    }

    void qtsOwnTextsAreJapanese()
    {
        // The tests run under LC_ALL=C.UTF-8; Qt's texts follow the program's language all the same.
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text().section('\t', 0, 0);
        QCOMPARE(texts, (QStringList{"元に戻す(&U)", "やり直す(&R)", "切り取り(&T)", "コピー(&C)", "貼り付け(&P)", "削除",
                                     "すべてを選択"}));
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("キャンセル"));
    }

    void aMissingTranslationChangesNothing()
    {
        const QString before = QCoreApplication::translate("QLineEdit", "&Undo");
        testing_support::TempDir empty;
        QVERIFY(!app::InstallQtTranslations({QString::fromStdString(os::to_utf8(empty.Path(), os::PathCodePage()))}));
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), before);
    }

    void startUpAndEnd()
    {
        BoxWatcher boxes;
        app::CreateWindows();
        QVERIFY(Form1);
        QVERIFY(OKBottomDlg);
        QVERIFY(OKRightDlg);
        QVERIFY(OptionsDlg);
        // The command state, the settings' label, both trees on the start folder.
        QCOMPARE(Form1->FMode, 1);
        QVERIFY(!Form1->Frame41->FDirsOnly);
        QVERIFY(OKRightDlg->Frame41->FDirsOnly);
        QVERIFY(Form1->Label1->text().startsWith("保存先 : ["));
        const std::string start = dpr::WithDelimiter(dpr::WorkDir());
        QCOMPARE(Form1->Frame41->NodePath(), start);
        QCOMPARE(OKRightDlg->Frame41->NodePath(), start);
        QVERIFY(Form1->Frame41->Selected()->isExpanded());
        // Every window has the program's icon.
        const QImage icon = QIcon(":/icons/dprbackup-32.png").pixmap(32).toImage();
        QVERIFY(!icon.isNull());
        for (QWidget* window : std::initializer_list<QWidget*>{Form1, OKBottomDlg, OKRightDlg, OptionsDlg})
            QCOMPARE(window->windowIcon().pixmap(32).toImage(), icon);
        {
            QMessageBox box;
            QCOMPARE(box.windowIcon().pixmap(32).toImage(), icon);
        }
        // The dialogs stay hidden until they are called.
        QVERIFY(!OKBottomDlg->isVisible());
        QVERIFY(!OKRightDlg->isVisible());
        QVERIFY(!OptionsDlg->isVisible());

        app::DestroyWindows();
        QCOMPARE(Form1, nullptr);
        QCOMPARE(OKBottomDlg, nullptr);
        QCOMPARE(OKRightDlg, nullptr);
        QCOMPARE(OptionsDlg, nullptr);
        QCOMPARE(boxes.texts, QStringList{});
    }
};

DPR_FORMS_TEST_MAIN(AppTest)
#include "app_test.moc"
