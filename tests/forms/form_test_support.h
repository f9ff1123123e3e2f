// Helpers of the window tests: the test's main(), answering modal boxes, and
// reading the folder tree.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <clocale>
#include <functional>
#include <string>

#include "app/application.h"
#include "forms/Unit4.h"

// main() for a window test: the locale as the program sets it, the program's own
// application object (with its error box), then the test object's slots.
#define DPR_FORMS_TEST_MAIN(TestClass)                 \
    int main(int argc, char** argv)                    \
    {                                                  \
        std::setlocale(LC_ALL, "");                    \
        TApplication app(argc, argv);                  \
        TestClass test;                                \
        return QTest::qExec(&test, argc, argv);        \
    }

namespace form_test {

// Node texts and paths in the tests are written with '/'. On Windows the tree
// and the paths use '\\': Native() gives the text as the system shows it,
// Generic() a shown text as the tests write it.
inline QString Native(QString text)
{
#ifdef _WIN32
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    return text;
}
inline QString Generic(QString text)
{
#ifdef _WIN32
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    return text;
}

// Watches for message boxes while it lives: each one that appears is recorded
// and closed with its OK button, so a test never hangs on one.
class BoxWatcher {
public:
    BoxWatcher()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    texts.append(box->text());
                    icons.append(box->icon());
                    box->done(QMessageBox::Ok);
                }
            }
        });
        timer_.start();
    }
    QStringList texts;
    QList<QMessageBox::Icon> icons;

private:
    QTimer timer_;
};

// Runs action once the dialog is shown modally (from inside its exec()).
inline void WhenShown(QWidget* dialog, std::function<void()> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QPointer<QWidget> target(dialog);
    QObject::connect(timer, &QTimer::timeout, [timer, target, action] {
        if (!target || (target->isVisible() && QApplication::activeModalWidget() == target)) {
            timer->stop();
            timer->deleteLater();
            if (target)
                action();
        }
    });
    timer->start();
}

// The shown texts of a node's children, in tree order (with '/' as the delimiter).
inline QStringList ChildTexts(const QTreeWidgetItem* node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts << Generic(node->child(i)->text(0));
    return texts;
}

// The children of a node as "text:ImageIndex", in tree order.
inline QStringList ChildEntries(const QTreeWidgetItem* node)
{
    QStringList entries;
    for (int i = 0; node && i < node->childCount(); ++i)
        entries << Generic(node->child(i)->text(0)) + QLatin1Char(':') + QString::number(TFrame4::ImageIndex(node->child(i)));
    return entries;
}

// The child of node with this shown text (written with '/'), or null.
inline QTreeWidgetItem* Child(const QTreeWidgetItem* node, const QString& text)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == Native(text))
            return node->child(i);
    return nullptr;
}

// A real double-click with the mouse on a node's text.
inline void DoubleClick(QTreeWidget* tree, QTreeWidgetItem* node)
{
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

// Selects node, then presses the main Return key in the tree.
inline void PressReturn(QTreeWidget* tree, QTreeWidgetItem* node)
{
    tree->setCurrentItem(node);
    QTest::keyClick(tree, Qt::Key_Return);
}

} // namespace form_test
