// Dialogs open in the middle of the screen they are on.
#pragma once

class QWidget;

namespace forms {

// Moves window, frame and all, so that its centre is the centre of its
// screen's available area (the primary screen's when it has none yet).
void CentreOnScreen(QWidget& window);

} // namespace forms
