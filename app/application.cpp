/*
 * Sets up the Qt application with its name, icon and Japanese Qt texts, and routes event delivery
 * through the error-box guard.
 */
#include "app/application.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "forms/ErrorBox.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("dprbackup"));
    // Every window's title bar shows the program's icon, as the desktop entry and the exe do.
    QIcon icon;
    for (const int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/dprbackup-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    app::InstallQtTranslations(app::QtTranslationFolders());
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    // An exception leaves the assignment undone, so the event is then reported as not handled.
    forms::Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

namespace app {

QStringList QtTranslationFolders()
{
    return {QStringLiteral(":/translations"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool InstallQtTranslations(const QStringList& folders)
{
    // The application owns the translator as its parent, so an installed one lives as long as the
    // application; only the failure path deletes it here.
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_ja"), folder) && QCoreApplication::installTranslator(translator))
            return true;
    }
    delete translator;
    return false;
}

} // namespace app
