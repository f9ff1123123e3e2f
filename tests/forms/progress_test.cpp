// Work off the window thread and its progress dialog: the dialog shows the
// step that runs, and it ends with the work, not a moment later.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/command_progress.h"
#include "forms/OffThread.h"
#include "forms/ProgressDlg.h"
#include "tests/forms/form_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the work waits for the window thread to see something: far more
// than it needs, even under Wine on a busy machine.
constexpr auto kPatience = std::chrono::seconds(60);

// Waits on the work's thread until seen is true; false after kPatience.
bool WaitFor(const std::atomic<bool>& seen)
{
    const auto end = Clock::now() + kPatience;
    while (!seen.load()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

class ProgressTest : public QObject {
    Q_OBJECT

private slots:
    void theDialogShowsTheStepThatRunsAndEndsWithTheWork_data()
    {
        QTest::addColumn<bool>("withDialog");
        QTest::newRow("a command's work, with its progress dialog") << true;
        QTest::newRow("work without progress, and no dialog") << false;
    }
    void theDialogShowsTheStepThatRunsAndEndsWithTheWork()
    {
        QFETCH(bool, withDialog);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        dpr::CommandProgress progress;
        // What the window thread sees of the dialog, polled as a user would see
        // it; the polling stops before the work ends, so that nothing of the
        // test's own wakes the window thread at the end.
        std::atomic<bool> shown{false}, placingShown{false};
        QPointer<TProgressDlg> dialog;
        Clock::time_point dialogGone{};
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (!dialog) {
                dialog = window.findChild<TProgressDlg*>();
                if (dialog)
                    connect(dialog, &QObject::destroyed, [&] { dialogGone = Clock::now(); });
            }
            if (dialog && dialog->isVisible()) {
                shown = true;
                if (dialog->Label1->text() == TProgressDlg::StepText(dpr::CommandStep::kPlacing, 0, 0)) {
                    placingShown = true;
                    watch.stop();
                }
            }
        });
        if (withDialog)
            watch.start(5);
        // A lost wake-up would leave the window thread waiting for any event:
        // this one comes late enough to tell, and keeps the test from hanging.
        QTimer backstop;
        backstop.setSingleShot(true);
        connect(&backstop, &QTimer::timeout, [] {});
        backstop.start(2000);
        bool sawDialog = false, sawPlacing = false;
        Clock::time_point workEnd{};
        forms::RunOffThread(
            [&] {
                if (withDialog) {
                    progress.Begin(dpr::CommandStep::kCopying, 300);
                    for (int i = 0; i < 300; ++i)
                        progress.Advance();
                    sawDialog = WaitFor(shown);
                    progress.Begin(dpr::CommandStep::kPlacing);
                    sawPlacing = WaitFor(placingShown);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                workEnd = Clock::now();
            },
            withDialog ? &progress : nullptr, &window);
        const Clock::time_point returned = Clock::now();
        watch.stop();
        using std::chrono::milliseconds;
        const auto back = std::chrono::duration_cast<milliseconds>(returned - workEnd).count();
        if (withDialog) {
            QVERIFY(sawDialog);
            QVERIFY(sawPlacing);
            QVERIFY(!dialog);
            QVERIFY(dialogGone != Clock::time_point{});
            const auto gone = std::chrono::duration_cast<milliseconds>(dialogGone - workEnd).count();
            QVERIFY2(gone <= 100, qPrintable(QString("the dialog went %1 ms after the work's end").arg(gone)));
        } else {
            QCOMPARE(window.findChildren<TProgressDlg*>().size(), 0);
        }
        // Within a tenth of a second of the work's end, on a busy machine too:
        // the window thread is woken by the end itself, not by a later event.
        QVERIFY2(back <= 100, qPrintable(QString("RunOffThread returned %1 ms after the work's end").arg(back)));
    }
};

DPR_FORMS_TEST_MAIN(ProgressTest)
#include "progress_test.moc"
