#include "forms/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

namespace forms {

void ShowErrorBox(const QString& text)
{
    // An error raised while a command runs must not leave the wait cursor over the box.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
    QApplication::restoreOverrideCursor();
}

void ShowErrorBox(const std::exception& e)
{
    ShowErrorBox(QString::fromUtf8(e.what()));
}

} // namespace forms
