// The application object: the event loop with the standard error box.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // Delivers an event; an exception that escapes its handler is shown in the
    // error box, the handler stops there and the event loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};
