/*
 * An event filter on each push button turns a plain Return or Enter press into a click and
 * consumes the key, so the button's own key handling does not see it.
 */
#include "forms/ReturnClicks.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace forms {

namespace {

class ReturnClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // A held key clicks once, and Ctrl+Return passes through; the keypad flag is masked out
        // because keypad Enter carries it.
        if (!enter || key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

} // namespace

void ClickOnReturn(QWidget* window)
{
    // The window owns the filter. Buttons created after this call are not covered.
    auto* filter = new ReturnClicks(window);
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->installEventFilter(filter);
}

} // namespace forms
