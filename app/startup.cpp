#include "app/startup.h"

#include <QApplication>

#include "forms/ErrorBox.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit5.h"
#include "platform/os.h"

namespace app {

void RunSteps(std::initializer_list<std::function<void()>> steps)
{
    for (const auto& step : steps)
        forms::Guarded(step);
}

namespace {

// A window's creation: the object first (unless one is in place already, as a
// test may put one), then its FormCreate. An error in FormCreate leaves the
// window in place, as a form whose create event raised.
template <class Window>
void Create(Window*& window)
{
    RunSteps({[&] {
                  if (!window)
                      window = new Window();
              },
              [&] {
                  if (window)
                      window->FormCreate();
              }});
}

template <class Window>
void Destroy(Window*& window)
{
    if (!window)
        return;
    RunSteps({[&] { window->FormDestroy(); }});
    Window* gone = window;
    window = nullptr;
    RunSteps({[&] { delete gone; }});
}

} // namespace

void CreateWindows()
{
    // The main window must exist before the settings dialog fills its tree and
    // label, and the picker reads the working directory the settings dialog set.
    // The options dialog reads the settings file the settings dialog names,
    // and the main window takes its options from it.
    Create(Form1);
    Create(OKBottomDlg);
    Create(OKRightDlg);
    Create(OptionsDlg);
    RunSteps({[] {
        if (Form1)
            Form1->TakeOptions();
    }});
}

void DestroyWindows()
{
    Destroy(OptionsDlg);
    Destroy(OKRightDlg);
    Destroy(OKBottomDlg);
    Destroy(Form1);
}

void EndOnRequest()
{
    os::on_end_request([] {
        // From the layer's thread to the window thread: the main window's
        // close, which cancels a running command first.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                if (Form1)
                    Form1->close();
                else
                    QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    });
}

int Run()
{
    EndOnRequest();
    CreateWindows();
    int code = 0;
    if (Form1) {
        Form1->show();
        code = QApplication::exec();
    }
    DestroyWindows();
    return code;
}

} // namespace app
