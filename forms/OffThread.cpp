#include "forms/OffThread.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "forms/ProgressDlg.h"

namespace forms {

namespace {

// The work's end, for a wait from inside the event processing.
std::mutex g_endMutex;
std::condition_variable g_ended;
bool g_workEnded = true;

// Drops the input of every window but the progress dialog's.
class InputBlock : public QObject {
public:
    InputBlock(const std::function<void()>& onEscape) : onEscape_(onEscape) { qApp->installEventFilter(this); }
    ~InputBlock() override { qApp->removeEventFilter(this); }
    void Allow(QWidget* dialog) { dialog_ = dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!IsInput(event->type()))
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) // a window's own event becomes a widget's, seen then; shortcuts are not
            return event->type() == QEvent::Shortcut;
        if (dialog_ && widget->window() == dialog_)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Taken here, so that no shortcut of the window answers the key.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat() && onEscape_) {
            // Once: the key's own end may come again while the work stops.
            const std::function<void()> escape = std::exchange(onEscape_, nullptr);
            escape();
        }
        return true;
    }

private:
    static bool IsInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    std::function<void()> onEscape_;
    QPointer<QWidget> dialog_;
};

} // namespace

void WaitForOffThreadEnd()
{
    std::unique_lock<std::mutex> lock(g_endMutex);
    g_ended.wait(lock, [] { return g_workEnded; });
}

void RunOffThread(const std::function<void()>& work, dpr::CommandProgress* progress, QWidget* parent,
                  const std::function<void()>& onEscape)
{
    InputBlock block(onEscape);

    std::atomic<bool> done{false};
    std::exception_ptr failure;
    {
        const std::lock_guard<std::mutex> lock(g_endMutex);
        g_workEnded = false;
    }
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(g_endMutex);
            g_workEnded = true;
        }
        g_ended.notify_all();
        done.store(true);
        // Wakes the wait below; the application outlives this thread's join.
        QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
    });

    TProgressDlg* dialog = nullptr;
    QTimer show;
    show.setSingleShot(true);
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        if (dialog)
            dialog->Refresh();
    });
    QObject::connect(&show, &QTimer::timeout, [&] {
        dialog = new TProgressDlg(*progress, parent);
        block.Allow(dialog);
        // The busy arrow over the dialog instead of the wait cursor, so that キャンセル reads as a button.
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(Qt::BusyCursor);
        dialog->show();
        refresh.start(100);
    });
    if (progress)
        show.start(kProgressDelayMs);
    // Not a nested event loop: the end of the application's loop, asked
    // meanwhile, would end it at once; the work's end must be waited for.
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
    show.stop();
    refresh.stop();
    if (dialog) {
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(Qt::WaitCursor);
        delete dialog;
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace forms
