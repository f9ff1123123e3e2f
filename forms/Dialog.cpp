#include "forms/Dialog.h"

#include <QShowEvent>

#include "forms/ScreenCentre.h"

namespace forms {

namespace {

constexpr int kResultCancel = 2;

} // namespace

Dialog::Dialog(QWidget* parent, Escape escape, Qt::WindowFlags flags) : QDialog(parent, flags), FEscape(escape)
{
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
}

void Dialog::FormClose(int) {}

void Dialog::done(int result)
{
    FormClose(result);
    QDialog::done(result);
}

void Dialog::reject()
{
    if (FEscape == Escape::cancels)
        done(kResultCancel);
    else
        QDialog::reject();
}

void Dialog::FocusOnShow(QWidget* control)
{
    FFocused = control;
}

void Dialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Not for a show the window system makes, as after a minimise.
    if (event->spontaneous())
        return;
    CentreOnScreen(*this);
    if (FFocused)
        FFocused->setFocus(Qt::OtherFocusReason);
}

} // namespace forms
