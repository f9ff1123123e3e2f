// Every modal window of the program runs through here: the settings dialog,
// the folder picker and the error box. A test answers them through the hook
// instead of a user.
#pragma once

#include <functional>

class QDialog;

namespace forms {

// Shows dialog modally and returns its result (QDialog::exec).
int RunModal(QDialog& dialog);

// Called with each dialog that RunModal shows, from inside the dialog's own
// event loop once it is shown, to answer it (done()). An empty hook: a user answers.
using ModalHook = std::function<void(QDialog&)>;
// Sets the hook; returns the one set before.
ModalHook SetModalHook(ModalHook hook);

} // namespace forms
