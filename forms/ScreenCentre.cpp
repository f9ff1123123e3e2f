/*
 * Centres a window by its frame rectangle, leaving it in place when there is no screen.
 */
#include "forms/ScreenCentre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace forms {

void CentreOnScreen(QWidget& window)
{
    const QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    // move takes the frame's corner, not the client area's.
    window.move(frame.topLeft());
}

} // namespace forms
