#include "forms/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include "forms/Modal.h"

namespace forms {

namespace {

bool IsDelimiter(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The text as the box lays it out: a line may break after a path delimiter or
// at a space, and nowhere else, so that a path wraps between its folders and a
// word (Japanese ones included, which would break between any two characters)
// stays whole. The marks are invisible: a zero-width space after a delimiter,
// a word joiner between the other characters of a word.
QString WrapAtDelimiters(const QString& text)
{
    QString shown;
    shown.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        shown += c;
        if (i + 1 == text.size() || c == QLatin1Char(' ') || text[i + 1] == QLatin1Char(' ') || c.isHighSurrogate())
            continue;
        shown += IsDelimiter(c) ? QChar(0x200B) : QChar(0x2060);
    }
    return shown;
}

} // namespace

void ShowErrorBox(const QString& text)
{
    // An error raised while a command runs must not leave the wait cursor over the box.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), WrapAtDelimiters(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    // A path is shown as it reads, never taken for markup.
    box.setTextFormat(Qt::PlainText);
    RunModal(box);
    QApplication::restoreOverrideCursor();
}

void ShowErrorBox(const std::exception& e)
{
    ShowErrorBox(QString::fromUtf8(e.what()));
}

} // namespace forms
