// Return on a focused push button clicks it, as on Windows, in every window;
// no button becomes a default one by this.
#pragma once

class QWidget;

namespace forms {

// Makes Return (and keypad Enter) click each push button of window when the
// button has the focus.
void ClickOnReturn(QWidget* window);

} // namespace forms
