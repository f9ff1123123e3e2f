// The application's standard error box, and the guard that routes an exception
// from a user action to it.
#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace forms {

// Shows text (an error's message) in a critical message box and waits for the user.
void ShowErrorBox(const QString& text);
// The same for an exception: its what(), read as UTF-8.
void ShowErrorBox(const std::exception& e);

// Runs action; an exception ends it there and is shown in the error box, so the
// caller (an event of a window) goes on as if the action had returned.
template <class Action>
void Guarded(Action&& action)
{
    try {
        std::forward<Action>(action)();
    } catch (const std::exception& e) {
        ShowErrorBox(e);
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"));
    }
}

// action as a slot that runs it Guarded: every connection of a window goes
// through one of these, so an exception from a user action reaches the error
// box here and never unwinds through Qt's own code.
template <class Action>
auto GuardedSlot(Action action)
{
    return [action = std::move(action)] { Guarded(action); };
}

} // namespace forms
