// The application object: the event loop with the standard error box.
#pragma once

#include <QApplication>
#include <QStringList>

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Also installs Qt's own Japanese texts (InstallQtTranslations) and the
    // program's icon as every window's.
    TApplication(int& argc, char** argv);

    // Delivers an event; an exception that escapes its handler is shown in the
    // error box, the handler stops there and the event loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};

namespace app {

// Where Qt's own Japanese translations are looked for, in this order: the
// program's resources (on Windows the file is built in), then Qt's
// translations folder.
QStringList QtTranslationFolders();

// Loads qtbase_ja.qm from the first of these folders that holds it and
// installs it, so that Qt's own texts (a text box's context menu, a message
// box's standard buttons) are Japanese like the program's, whatever the locale.
// Returns false, and changes nothing, when no folder holds it.
bool InstallQtTranslations(const QStringList& folders);

} // namespace app
