// The application object and the start-up order: an exception escaping any
// handler is shown in the error box and the program goes on; the windows are
// created and destroyed in their fixed order.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <stdexcept>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "engine/errors.h"
#include "engine/path_text.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/os.h"
#include "tests/forms/form_test_support.h"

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
                throw dpr::EFOpenError(os::from_utf8("/w/表.dpr", os::SystemCodePage())); // path bytes of the code page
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

    void startUpAndEnd()
    {
        BoxWatcher boxes;
        app::CreateWindows();
        QVERIFY(Form1);
        QVERIFY(OKBottomDlg);
        QVERIFY(OKRightDlg);
        // The command state, the settings' label, both trees on the start folder.
        QCOMPARE(Form1->FMode, 1);
        QVERIFY(!Form1->Frame41->FDirsOnly);
        QVERIFY(OKRightDlg->Frame41->FDirsOnly);
        QVERIFY(Form1->Label1->text().startsWith("保存先 : ["));
        const std::string start = dpr::WithDelimiter(dpr::WorkDir());
        QCOMPARE(Form1->Frame41->NodePath(), start);
        QCOMPARE(OKRightDlg->Frame41->NodePath(), start);
        QVERIFY(Form1->Frame41->Selected()->isExpanded());
        // The dialogs stay hidden until they are called.
        QVERIFY(!OKBottomDlg->isVisible());
        QVERIFY(!OKRightDlg->isVisible());

        app::DestroyWindows();
        QCOMPARE(Form1, nullptr);
        QCOMPARE(OKBottomDlg, nullptr);
        QCOMPARE(OKRightDlg, nullptr);
        QCOMPARE(boxes.texts, QStringList{});
    }
};

DPR_FORMS_TEST_MAIN(AppTest)
#include "app_test.moc"
