// Helpers of the window tests: the test's main(), answering modal windows, and
// reading the folder tree.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/application.h"
#include "forms/Modal.h"
#include "forms/Unit4.h"
#include "tests/support/temp_dir.h"

// main() for a window test: the locale as the program sets it, the program's own
// application object (with its error box), the modal windows answered by the
// test (form_test::AnswerModal), then the test object's slots.
// A watchdog ends the program with a clear failure if it runs past its deadline.
#define DPR_FORMS_TEST_MAIN(TestClass)                 \
    int main(int argc, char** argv)                    \
    {                                                  \
        std::setlocale(LC_ALL, "");                    \
        TApplication app(argc, argv);                  \
        forms::SetModalHook(form_test::AnswerModal);   \
        const form_test::Watchdog watchdog;            \
        TestClass test;                                \
        return QTest::qExec(&test, argc, argv);        \
    }

namespace form_test {

// The modal windows that no answer of the test took, while they are open: a
// watchdog's failure names them.
class Unanswered {
public:
    static void Add(QDialog* dialog, const QString& what)
    {
        const std::lock_guard<std::mutex> lock(Mutex());
        Open().emplace_back(dialog, what.toStdString());
    }
    static void Remove(QDialog* dialog)
    {
        const std::lock_guard<std::mutex> lock(Mutex());
        auto& open = Open();
        open.erase(std::remove_if(open.begin(), open.end(), [dialog](const auto& o) { return o.first == dialog; }),
                   open.end());
    }
    static std::string Text()
    {
        const std::lock_guard<std::mutex> lock(Mutex());
        std::string text;
        for (const auto& o : Open())
            text += (text.empty() ? "" : "; ") + o.second;
        return text.empty() ? "none" : text;
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::pair<QDialog*, std::string>>& Open()
    {
        static std::vector<std::pair<QDialog*, std::string>> open;
        return open;
    }
};

// How long a test program may run in all: past it, a wait that never ends (a
// step that never comes, a window nobody answers) ends the program with a
// clear failure, naming the test function that ran and the windows left
// unanswered, before ctest's timeout (120 s; 110 s for the run under Wine)
// would end it without a word.
inline constexpr std::chrono::seconds kProgramDeadline{100};

class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds deadline = kProgramDeadline)
        : thread_([this, deadline] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (ended_.wait_for(lock, deadline, [this] { return done_; }))
                  return;
              const char* function = QTest::currentTestFunction();
              qFatal("The test program ran past its deadline of %d s, in %s; modal windows nobody answered: %s",
                     int(deadline.count()), function ? function : "no test function", Unanswered::Text().c_str());
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// How long a modal window that no answer takes may wait before the test fails.
inline constexpr int kUnansweredModalMs = 30000;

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

// The answers to modal windows: each takes a window (true) or leaves it to the
// answers set before it (false).
using ModalAnswer = std::function<bool(QDialog&)>;

inline std::vector<std::pair<int, ModalAnswer>>& ModalAnswers()
{
    static std::vector<std::pair<int, ModalAnswer>> answers;
    return answers;
}

inline void RemoveModalAnswer(int id)
{
    auto& answers = ModalAnswers();
    answers.erase(std::remove_if(answers.begin(), answers.end(), [id](const auto& a) { return a.first == id; }),
                  answers.end());
}

inline int AddModalAnswer(ModalAnswer answer)
{
    static int next = 0;
    ModalAnswers().emplace_back(++next, std::move(answer));
    return next;
}

// The program's modal hook in the tests: every modal window, once shown inside
// its own loop, goes to the latest answer that takes it. One that none takes
// would wait for a user, as in the program; nobody comes in a test, so after
// kUnansweredModalMs the test fails, naming the window, and the window closes.
inline void AnswerModal(QDialog& dialog)
{
    const auto answers = ModalAnswers(); // a copy: an answer may add or remove answers
    for (auto it = answers.rbegin(); it != answers.rend(); ++it)
        if (it->second(dialog))
            return;
    QString what = "\"" + dialog.windowTitle() + "\"";
    if (const auto* box = qobject_cast<const QMessageBox*>(&dialog))
        what += " saying \"" + QString(box->text()).remove(QChar(0x200B)).remove(QChar(0x2060)) + "\"";
    QDialog* key = &dialog;
    Unanswered::Add(key, what);
    QObject::connect(&dialog, &QDialog::finished, [key] { Unanswered::Remove(key); });
    QObject::connect(&dialog, &QObject::destroyed, [key] { Unanswered::Remove(key); });
    QPointer<QDialog> open(&dialog);
    QTimer::singleShot(kUnansweredModalMs, &dialog, [open, what] {
        if (!open || !open->isVisible())
            return;
        QTest::qFail(qPrintable("a modal window that no answer of the test took: " + what), __FILE__, __LINE__);
        open->done(0);
    });
}

// An answer to modal windows while it lives.
class Answering {
public:
    explicit Answering(ModalAnswer answer) : id_(AddModalAnswer(std::move(answer))) {}
    ~Answering() { RemoveModalAnswer(id_); }
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

private:
    int id_;
};

// The answer that runs action the first time dialog is shown modally, once it
// has become the active window (on a busy machine that comes a moment later;
// after a second it runs all the same).
inline ModalAnswer OnceShown(QWidget* dialog, std::function<void()> action)
{
    QPointer<QWidget> target(dialog);
    auto done = std::make_shared<bool>(false);
    return [target, action = std::move(action), done](QDialog& shown) {
        if (*done || !target || &shown != target)
            return false;
        *done = true;
        (void)QTest::qWaitForWindowActive(&shown, 1000);
        if (target)
            action();
        return true;
    };
}

// Runs action the next time dialog is shown modally (see OnceShown); the answer
// goes once it has run, or when the dialog is gone.
inline void WhenShown(QWidget* dialog, std::function<void()> action)
{
    auto id = std::make_shared<int>(0);
    QPointer<QWidget> target(dialog);
    *id = AddModalAnswer([id, target, once = OnceShown(dialog, std::move(action))](QDialog& shown) {
        if (!target) {
            RemoveModalAnswer(*id);
            return false;
        }
        if (!once(shown))
            return false;
        RemoveModalAnswer(*id);
        return true;
    });
}

// Answers the message boxes while it lives: each one that appears is recorded
// and closed with its OK button, so a test never hangs on one.
// The texts are as the box's message reads, without the invisible characters
// that only mark where a line may break; onShown, when set, sees each box first.
class BoxWatcher {
public:
    BoxWatcher()
        : answering_([this](QDialog& dialog) {
              auto* box = qobject_cast<QMessageBox*>(&dialog);
              if (!box)
                  return false;
              if (onShown)
                  onShown(box);
              texts.append(box->text().remove(QChar(0x200B)).remove(QChar(0x2060)));
              icons.append(box->icon());
              box->done(QMessageBox::Ok);
              return true;
          })
    {
    }
    QStringList texts;
    QList<QMessageBox::Icon> icons;
    std::function<void(QMessageBox*)> onShown;

private:
    Answering answering_;
};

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

// A chain of depth folders with names of nameLength characters under temp;
// returns its path relative to temp ('/' between names). Windows' ANSI file
// functions take paths of at most MAX_PATH characters, so there the names are
// as long as the chain can be within that.
inline std::string DeepChain(const testing_support::TempDir& temp, int depth = 20, std::size_t nameLength = 40)
{
#ifdef _WIN32
    const int room = 240 - int(temp.Path().size()) - 40;
    nameLength = std::size_t(std::clamp(room / depth - 1, 4, int(nameLength)));
#endif
    std::string relative;
    for (int i = 1; i <= depth; ++i) {
        std::string name = (i < 10 ? "d0" : "d") + std::to_string(i) + "_";
        while (name.size() < nameLength)
            name += char('a' + name.size() % 26);
        relative += (i > 1 ? "/" : "") + name;
    }
    temp.Mkdir(relative);
    return relative;
}

// The part of a node's row that shows its image and text, in viewport coordinates.
inline QRect TextRect(const QTreeWidget* tree, const QTreeWidgetItem* node)
{
    const QRect cell = tree->visualItemRect(node);
    const int wanted = tree->iconSize().width() + 4 + tree->fontMetrics().horizontalAdvance(node->text(0));
    return QRect(cell.left(), cell.top(), std::min(cell.width(), wanted), cell.height());
}

// The node's image and text lie inside the view; one wider than the view shows
// from its left end.
inline bool TextInView(const QTreeWidget* tree, const QTreeWidgetItem* node)
{
    if (!node)
        return false;
    const QRect text = TextRect(tree, node);
    const QRect view = tree->viewport()->rect();
    if (text.isEmpty())
        return false;
    if (text.width() > view.width())
        return text.left() == view.left() && text.top() >= view.top() && text.bottom() <= view.bottom();
    return view.contains(text);
}

// The texts of the shown nodes whose row is too narrow for their image and text.
inline QStringList CutNodes(QTreeWidget* tree)
{
    QStringList cut;
    const QFontMetrics fm = tree->fontMetrics();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* node = *it;
        bool shown = true;
        for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
            shown = shown && p->isExpanded();
        if (shown && tree->visualItemRect(node).width() < tree->iconSize().width() + fm.horizontalAdvance(node->text(0)))
            cut << node->text(0);
    }
    return cut;
}

// The first two of these controls whose places, in their window, intersect:
// "A / B", or "" when none does. Hidden controls take no room.
inline QString Overlapping(const QList<QWidget*>& controls)
{
    auto place = [](const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); };
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            if (!a->isHidden() && !b->isHidden() && place(a).intersects(place(b)))
                return a->objectName() + " / " + b->objectName();
        }
    return {};
}

// The rows of a test run with the application's font and with one a size larger
// (the column "larger", for LargerFont).
inline void FontRows()
{
    QTest::addColumn<bool>("larger");
    QTest::newRow("the application's font") << false;
    QTest::newRow("a font one size larger") << true;
}

// The application's font one point larger while it lives.
class LargerFont {
public:
    explicit LargerFont(bool on = true) : saved_(QApplication::font())
    {
        if (!on)
            return;
        QFont larger = saved_;
        larger.setPointSizeF(saved_.pointSizeF() + 1);
        QApplication::setFont(larger);
    }
    ~LargerFont() { QApplication::setFont(saved_); }
    LargerFont(const LargerFont&) = delete;
    LargerFont& operator=(const LargerFont&) = delete;

private:
    QFont saved_;
};

} // namespace form_test
