#include "app/application.h"

#include "forms/ErrorBox.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("dprbackup"));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    forms::Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
