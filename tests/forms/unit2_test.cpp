// The path settings dialog: its controls, the settings file it reads at start-up
// and writes at the end, browsing with the picker, and OK against キャンセル.
#include <QApplication>
#include <QGroupBox>
#include <QProcess>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/os.h"
#include "tests/forms/form_test_support.h"
#include "tests/forms/program_fixture.h"
#include "tests/support/temp_dir.h"

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using form_test::Program;

namespace {

const QString kSame = QStringLiteral("保存先 : [同じディレクトリ内]");
const QString kOther = QStringLiteral("保存先 : [その他]");

QString Text(const std::string& bytes)
{
    return QString::fromStdString(os::to_utf8(bytes, os::PathCodePage()));
}

std::string ExeFolder()
{
    return dpr::FolderOf(os::executable_path());
}

// "{dir}" in a text of the tables stands for the test's temporary folder.
std::string Expand(std::string s, const std::string& dir)
{
    for (std::size_t at; (at = s.find("{dir}")) != std::string::npos;)
        s.replace(at, 5, dir);
    for (std::size_t at; (at = s.find("{exe}")) != std::string::npos;)
        s.replace(at, 5, ExeFolder());
#ifdef _WIN32
    std::replace(s.begin(), s.end(), '/', '\\');
#endif
    return s;
}

// The child of parent (or a top-level node) whose text is text (written with '/').
QTreeWidgetItem* Child(QTreeWidget* tree, QTreeWidgetItem* parent, QString text)
{
#ifdef _WIN32
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* c = parent ? parent->child(i) : tree->topLevelItem(i);
        if (c->text(0) == text)
            return c;
    }
    return nullptr;
}

// Types text into a widget key by key; characters without a key of their own
// come as key events carrying the text, as an input method delivers them.
void Type(QWidget* w, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            QTest::keyClick(w, char(c.unicode()));
        } else {
            // A character beyond U+FFFF comes in one event, as a keyboard sends it.
            const qsizetype n = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, n));
            QApplication::sendEvent(w, &press);
            i += n - 1;
        }
    }
}

// Counts the radio click handlers as they run.
class CountingDlg : public TOKBottomDlg {
public:
    int clicks[4] = {0, 0, 0, 0};
    void RadioButton1Click() override { ++clicks[0]; TOKBottomDlg::RadioButton1Click(); }
    void RadioButton2Click() override { ++clicks[1]; TOKBottomDlg::RadioButton2Click(); }
    void RadioButton3Click() override { ++clicks[2]; TOKBottomDlg::RadioButton3Click(); }
    void RadioButton4Click() override { ++clicks[3]; TOKBottomDlg::RadioButton4Click(); }
};

struct ControlState {
    QString edit1;
    bool other1;
    QString edit2;
    bool other2;
    QString label;
};

ControlState Controls()
{
    TOKBottomDlg* d = OKBottomDlg;
    return {d->Edit1->text(), d->RadioButton2->isChecked(), d->Edit2->text(), d->RadioButton4->isChecked(),
            Form1->Label1->text()};
}

// The invariant the handlers keep: exactly one button of a group selected, and
// the text box enabled exactly when "その他" is.
bool Consistent()
{
    TOKBottomDlg* d = OKBottomDlg;
    return d->RadioButton1->isChecked() != d->RadioButton2->isChecked()
        && d->RadioButton3->isChecked() != d->RadioButton4->isChecked()
        && d->Edit1->isEnabled() == d->RadioButton2->isChecked()
        && d->Edit2->isEnabled() == d->RadioButton4->isChecked();
}

} // namespace

class Unit2Test : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { TOKBottomDlg::SetSettingsPath({}); }

    void layout_data();
    void layout();
    void groupBoxesKeepClearOfTheirControls_data();
    void groupBoxesKeepClearOfTheirControls();
    void windowProperties();
    void tabOrder_data();
    void tabOrder();
    void keys_data();
    void keys();
    void firstRun();
    void settingsOfAProgramReplacedWhileItRuns_data();
    void settingsOfAProgramReplacedWhileItRuns();
    void unchangedSettingsAreNotWrittenAgain();
    void storedSettings_data();
    void storedSettings();
    void browseThenLeaveRestores_data();
    void browseThenLeaveRestores();
    void browseThenOkBacksUpIntoChosenFolder();
    void anErrorWhileBrowsingIsShownAndTheDialogGoesOn();
    void typedFolderOnOk_data();
    void typedFolderOnOk();
    void foldersOfAnyScriptRoundTrip_data();
    void foldersOfAnyScriptRoundTrip();
    void unwritableSettings_data();
    void unwritableSettings();
    void corruptSettings_data();
    void corruptSettings();
    void clickHandlersRunOnChange_data();
    void clickHandlersRunOnChange();
};

void Unit2Test::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");

    QTest::newRow("OKBtn") << "OKBtn" << "" << "OK" << QRect(119, 180, 75, 25);
    QTest::newRow("CancelBtn") << "CancelBtn" << "" << "キャンセル" << QRect(199, 180, 75, 25);
    QTest::newRow("GroupBox1") << "GroupBox1" << "" << "開始位置" << QRect(8, 8, 377, 73);
    QTest::newRow("RadioButton1") << "RadioButton1" << "GroupBox1" << "カレントディレクトリ" << QRect(16, 16, 113, 17);
    QTest::newRow("RadioButton2") << "RadioButton2" << "GroupBox1" << "その他" << QRect(16, 40, 65, 17);
    QTest::newRow("Edit1") << "Edit1" << "GroupBox1" << "" << QRect(80, 40, 241, 20);
    QTest::newRow("SpeedButton1") << "SpeedButton1" << "GroupBox1" << "" << QRect(330, 40, 23, 22);
    QTest::newRow("GroupBox2") << "GroupBox2" << "" << "保存先" << QRect(8, 96, 377, 73);
    QTest::newRow("RadioButton3") << "RadioButton3" << "GroupBox2" << "同じディレクトリ内" << QRect(16, 16, 113, 17);
    QTest::newRow("RadioButton4") << "RadioButton4" << "GroupBox2" << "その他" << QRect(16, 40, 65, 17);
    QTest::newRow("Edit2") << "Edit2" << "GroupBox2" << "" << QRect(80, 37, 237, 20);
    QTest::newRow("SpeedButton2") << "SpeedButton2" << "GroupBox2" << "" << QRect(330, 35, 23, 22);
}

void Unit2Test::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, place);

    TOKBottomDlg d;
    const std::map<QString, QWidget*> controls{
        {"OKBtn", d.OKBtn},           {"CancelBtn", d.CancelBtn},       {"GroupBox1", d.GroupBox1},
        {"RadioButton1", d.RadioButton1}, {"RadioButton2", d.RadioButton2}, {"Edit1", d.Edit1},
        {"SpeedButton1", d.SpeedButton1}, {"GroupBox2", d.GroupBox2},     {"RadioButton3", d.RadioButton3},
        {"RadioButton4", d.RadioButton4}, {"Edit2", d.Edit2},             {"SpeedButton2", d.SpeedButton2},
    };
    QWidget* w = controls.at(name);
    QWidget* expectedParent = parent.isEmpty() ? static_cast<QWidget*>(&d) : controls.at(parent);
    QCOMPARE(w->parentWidget(), expectedParent);
    // Inside a group box the places keep to the box's content area: the whole
    // design moves down by as much as the style's title band is taller than the
    // design's (16, the top of the first row), and never up.
    if (!parent.isEmpty()) {
        auto* first = static_cast<QWidget*>(parent == "GroupBox1" ? d.RadioButton1 : d.RadioButton3);
        const int shift = first->y() - 16;
        QVERIFY(shift >= 0);
        place.translate(0, shift);
    }
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        // A caption wider than the design width widens its button to the right,
        // never into the control beside it.
        QCOMPARE(w->pos(), place.topLeft());
        QCOMPARE(w->height(), place.height());
        const int room = (name == "RadioButton2" || name == "RadioButton4") ? 80 - 16 : 377 - 8 - 16;
        QVERIFY(w->width() >= std::min(place.width(), room));
        QVERIFY(w->width() <= room);
        QVERIFY(w->width() >= std::min(radio->sizeHint().width(), room));
    } else {
        QCOMPARE(w->geometry(), place);
    }

    QString shown;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        shown = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        shown = g->title();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        shown = e->text();
    QCOMPARE(shown, caption);

    if (auto* s = qobject_cast<QToolButton*>(w)) {
        QVERIFY(!s->autoRaise());
        QVERIFY(s->icon().isNull());
        QCOMPARE(s->focusPolicy(), Qt::NoFocus);
    }
}

void Unit2Test::groupBoxesKeepClearOfTheirControls_data()
{
    form_test::FontRows();
}

void Unit2Test::groupBoxesKeepClearOfTheirControls()
{
    QFETCH(bool, larger);
    TOKBottomDlg d;
    // The font changes after the dialog was made, as when the user's settings change.
    form_test::LargerFont font(larger);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QApplication::processEvents();
    QCOMPARE(form_test::Overlapping({d.OKBtn, d.CancelBtn, d.GroupBox1, d.GroupBox2}), QString());
    for (QGroupBox* box : {d.GroupBox1, d.GroupBox2}) {
        // The title is drawn in the box's top line, as high as a line of its
        // font: every control sits below it, inside the box, and is as wide as
        // its text needs.
        const int titleBottom = box->fontMetrics().height();
        QList<QWidget*> controls;
        for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            controls << w;
            QVERIFY2(w->geometry().top() >= titleBottom, qPrintable(w->objectName()));
            QVERIFY2(box->rect().contains(w->geometry()), qPrintable(w->objectName()));
            if (auto* radio = qobject_cast<QRadioButton*>(w))
                QVERIFY2(radio->width() >= radio->sizeHint().width(), qPrintable(w->objectName()));
        }
        QCOMPARE(controls.size(), 4);
        QCOMPARE(form_test::Overlapping(controls), QString());
    }
    d.hide();
}

void Unit2Test::windowProperties()
{
    Program p;
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;
    QCOMPARE(d->windowTitle(), QStringLiteral("パスの設定"));
    QCOMPARE(d->size(), QSize(397, 215));
    QVERIFY(d->OKBtn->isDefault());
    QVERIFY(!d->CancelBtn->isDefault());
    QVERIFY(d->autoFillBackground());
    QCOMPARE(d->palette().color(QPalette::Window), d->palette().color(QPalette::Button));
    // Both first choices are selected at design, one button per group.
    QVERIFY(d->RadioButton1->isChecked());
    QVERIFY(d->RadioButton3->isChecked());
    QVERIFY(Consistent());

    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    QCOMPARE(d->focusWidget(), d->OKBtn);
    const QRect screen = d->screen()->availableGeometry();
    QVERIFY2((d->frameGeometry().center() - screen.center()).manhattanLength() <= 2, "not centred on the screen");
    // Moving the focus and showing again gives the focus back to OK.
    d->CancelBtn->setFocus();
    d->hide();
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    QCOMPARE(d->focusWidget(), d->OKBtn);
    d->hide();
}

void Unit2Test::tabOrder_data()
{
    QTest::addColumn<bool>("other");
    QTest::addColumn<QStringList>("order");
    // Only the selected radio button of a group is a tab stop, and a disabled text box is skipped.
    QTest::newRow("first choices") << false
                                   << QStringList{"OKBtn", "CancelBtn", "RadioButton1", "RadioButton3", "OKBtn"};
    QTest::newRow("other choices") << true
                                   << QStringList{"OKBtn", "CancelBtn", "Edit1", "RadioButton2", "Edit2",
                                                  "RadioButton4", "OKBtn"};
}

void Unit2Test::tabOrder()
{
    QFETCH(bool, other);
    QFETCH(QStringList, order);

    Program p;
    const std::string folder = p.dir.Mkdir("f");
    if (other)
        p.WriteSettings("[Open]\nEdit1=" + folder + "\nRadioBtn=0\n[Save]\nEdit2=" + folder + "\nRadioBtn=0\n");
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;
    const std::map<QWidget*, QString> names{
        {d->OKBtn, "OKBtn"},           {d->CancelBtn, "CancelBtn"},       {d->Edit1, "Edit1"},
        {d->RadioButton1, "RadioButton1"}, {d->RadioButton2, "RadioButton2"}, {d->Edit2, "Edit2"},
        {d->RadioButton3, "RadioButton3"}, {d->RadioButton4, "RadioButton4"},
    };
    d->show();
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));

    QStringList seen;
    for (int i = 0; i < order.size(); ++i) {
        QWidget* f = d->focusWidget();
        seen << (names.count(f) ? names.at(f) : QStringLiteral("?"));
        QTest::keyClick(f, Qt::Key_Tab);
    }
    QCOMPARE(seen, order);

    // The arrow keys move between the two buttons of a group and select as they go.
    QWidget* radio = other ? d->RadioButton2 : d->RadioButton1;
    radio->setFocus();
    QTest::keyClick(radio, other ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(d->focusWidget(), static_cast<QWidget*>(other ? d->RadioButton1 : d->RadioButton2));
    QVERIFY(other ? d->RadioButton1->isChecked() : d->RadioButton2->isChecked());
    QVERIFY(Consistent());
    d->hide();
}

void Unit2Test::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");

    QTest::newRow("Return on OK") << "OKBtn" << int(Qt::Key_Return) << 1;
    QTest::newRow("Return on キャンセル") << "CancelBtn" << int(Qt::Key_Return) << 2;
    QTest::newRow("Return in the text box") << "Edit2" << int(Qt::Key_Return) << 1;
    QTest::newRow("keypad Enter in the text box") << "Edit2" << int(Qt::Key_Enter) << 1;
    QTest::newRow("Return on a radio button") << "RadioButton4" << int(Qt::Key_Return) << 1;
    QTest::newRow("Escape") << "Edit2" << int(Qt::Key_Escape) << 2;
    QTest::newRow("Escape on OK") << "OKBtn" << int(Qt::Key_Escape) << 2;
}

void Unit2Test::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, result);

    Program p;
    const std::string folder = p.dir.Mkdir("save");
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;
    const int r = Program::Modal([&] {
        // A change that OK commits and キャンセル throws away.
        d->RadioButton4->click();
        d->Edit2->setText(Text(folder));
        QWidget* w = focus == "OKBtn" ? static_cast<QWidget*>(d->OKBtn)
                     : focus == "CancelBtn" ? static_cast<QWidget*>(d->CancelBtn)
                     : focus == "Edit2" ? static_cast<QWidget*>(d->Edit2)
                                        : static_cast<QWidget*>(d->RadioButton4);
        w->setFocus();
        QTest::keyClick(w, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    });
    QCOMPARE(r, result);
    QCOMPARE(d->FSaveSame, result != 1);
    QCOMPARE(d->RadioButton4->isChecked(), result == 1);
    QCOMPARE(Form1->Label1->text(), result == 1 ? kOther : kSame);
}

void Unit2Test::firstRun()
{
    Program p;
    p.dir.Mkdir("elsewhere");
    dpr::SetWorkDir(p.dir / "elsewhere");
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;

    QCOMPARE(d->Edit1->text(), QStringLiteral("not found"));
    QCOMPARE(d->Edit2->text(), QStringLiteral("not found"));
    QVERIFY(d->RadioButton1->isChecked());
    QVERIFY(d->RadioButton3->isChecked());
    QVERIFY(!d->Edit1->isEnabled());
    QVERIFY(!d->Edit2->isEnabled());
    QCOMPARE(Form1->Label1->text(), kSame);
    QVERIFY(d->FOpenCurrent && d->FSaveSame);
    // The start folder is the program's folder, and the main tree shows it.
    QCOMPARE(dpr::WorkDir(), ExeFolder());
    QCOMPARE(Form1->Frame41->NodePath(), dpr::WithDelimiter(ExeFolder()));
    QVERIFY(!Exists(p.ini));

    d->FormDestroy();
    QCOMPARE(QString::fromStdString(ReadFile(p.ini)),
             QStringLiteral("[Open]\r\nEdit1=not found\r\nRadioBtn=1\r\n[Save]\r\nEdit2=not found\r\nRadioBtn=1\r\n"));
}

// Set in a copy of this test program that the test starts: the copy plays the program.
const char* const kPlayTheProgram = "DPRBACKUP_TEST_PLAY_THE_PROGRAM";

void Unit2Test::settingsOfAProgramReplacedWhileItRuns_data()
{
    QTest::addColumn<bool>("replaced"); // a new file in its place, else none
    QTest::newRow("removed") << false;
    QTest::newRow("replaced") << true;
}

// An update replaces the program's file while the program runs: the settings
// go beside the program as it was started, under its name, all the same.
void Unit2Test::settingsOfAProgramReplacedWhileItRuns()
{
#ifdef _WIN32
    QSKIP("Windows keeps the file of a running program from being removed or replaced");
#else
    if (qEnvironmentVariableIsSet(kPlayTheProgram)) {
        // The copy: start-up with its own settings file, then, once told, the end.
        TOKBottomDlg d;
        d.FormCreate();
        std::printf("\nstarted\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        d.FormDestroy();
        return;
    }
    QFETCH(bool, replaced);
    TempDir dir;
    namespace fs = std::filesystem;
    const std::string program = dir / "dprbackup";
    fs::copy_file(os::executable_path(), program);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kPlayTheProgram, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromStdString(program),
                {QStringLiteral("settingsOfAProgramReplacedWhileItRuns:") + QTest::currentDataTag()});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    while (!out.contains("\nstarted\n") && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    QVERIFY2(out.contains("\nstarted\n"), out.constData());

    fs::remove(program);
    if (replaced) {
        testing_support::TempDir other;
        fs::copy_file(os::executable_path(), other / "dprbackup");
        fs::rename(other / "dprbackup", program);
    }
    child.write("\n");
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, (out + child.readAllStandardOutput()).constData());
    QStringList names;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        names << QString::fromStdString(entry.path().filename().string());
    names.sort();
    const QStringList expected = replaced ? QStringList{"dprbackup", "dprbackup.ini"} : QStringList{"dprbackup.ini"};
    QCOMPARE(names, expected);
    QCOMPARE(QString::fromStdString(ReadFile(dir / "dprbackup.ini")),
             QStringLiteral("[Open]\r\nEdit1=not found\r\nRadioBtn=1\r\n[Save]\r\nEdit2=not found\r\nRadioBtn=1\r\n"));
#endif
}

// A run that changes nothing leaves the settings file as it found it.
void Unit2Test::unchangedSettingsAreNotWrittenAgain()
{
    Program p;
    p.dir.Mkdir("save");
    p.Start();
    OKBottomDlg->FSaveDir = p.dir / "save";
    OKBottomDlg->FSaveSame = false;
    OKBottomDlg->FormDestroy();
    const std::string written = ReadFile(p.ini);
    const auto id = os::file_id(p.ini);
    const auto time = std::filesystem::last_write_time(p.ini);
    QVERIFY(id.has_value());

    TOKBottomDlg again;
    again.FormCreate();
    again.FormDestroy();
    QVERIFY(os::file_id(p.ini) == id);
    QVERIFY(std::filesystem::last_write_time(p.ini) == time);
    QCOMPARE(ReadFile(p.ini), written);
}

void Unit2Test::storedSettings_data()
{
    // {dir} is the temporary folder, {exe} the program's folder.
    struct Case {
        const char* name;
        const char* settings; // the file
        // What the controls show.
        const char* edit1;
        bool other1;
        const char* edit2;
        bool other2;
        const char* workDir; // the working directory after start-up
        // The committed fields.
        const char* openDir;
        bool openCurrent;
        const char* saveDir;
        bool saveSame;
    };
    const Case cases[] = {
        {.name = "both folders exist",
         .settings = "[Open]\nEdit1={dir}/start\nRadioBtn=0\n[Save]\nEdit2={dir}/save/\nRadioBtn=0\n",
         .edit1 = "{dir}/start", .other1 = true, .edit2 = "{dir}/save/", .other2 = true, .workDir = "{dir}/start",
         .openDir = "{dir}/start", .openCurrent = false, .saveDir = "{dir}/save/", .saveSame = false},
        {.name = "start folder vanished",
         .settings = "[Open]\nEdit1={dir}/gone\nRadioBtn=0\n[Save]\nEdit2={dir}/save\nRadioBtn=0\n",
         .edit1 = "not found", .other1 = false, .edit2 = "{dir}/save", .other2 = true, .workDir = "{exe}",
         .openDir = "{dir}/gone", .openCurrent = false, .saveDir = "{dir}/save", .saveSame = false},
        {.name = "save folder vanished",
         .settings = "[Open]\nEdit1={dir}/start\nRadioBtn=0\n[Save]\nEdit2={dir}/gone\nRadioBtn=0\n",
         .edit1 = "{dir}/start", .other1 = true, .edit2 = "not found", .other2 = false, .workDir = "{dir}/start",
         .openDir = "{dir}/start", .openCurrent = false, .saveDir = "{dir}/gone", .saveSame = false},
        {.name = "a file instead of a folder",
         .settings = "[Open]\nEdit1={dir}/file.txt\nRadioBtn=0\n[Save]\nEdit2={dir}/file.txt\nRadioBtn=0\n",
         .edit1 = "not found", .other1 = false, .edit2 = "not found", .other2 = false, .workDir = "{exe}",
         .openDir = "{dir}/file.txt", .openCurrent = false, .saveDir = "{dir}/file.txt", .saveSame = false},
        {.name = "vanished folders under the first choices stay as stored",
         .settings = "[Open]\nEdit1={dir}/gone\nRadioBtn=1\n[Save]\nEdit2={dir}/gone2\nRadioBtn=1\n",
         .edit1 = "{dir}/gone", .other1 = false, .edit2 = "{dir}/gone2", .other2 = false, .workDir = "{exe}",
         .openDir = "{dir}/gone", .openCurrent = true, .saveDir = "{dir}/gone2", .saveSame = true},
        {.name = "relative folders against the working directory",
         .settings = "[Open]\nEdit1=start\nRadioBtn=0\n[Save]\nEdit2=save\nRadioBtn=0\n",
         .edit1 = "start", .other1 = true, .edit2 = "save", .other2 = true, .workDir = "{dir}/start",
         .openDir = "start", .openCurrent = false, .saveDir = "save", .saveSame = false},
        {.name = "booleans in hexadecimal and names in any case",
         .settings = "[OPEN]\n  edit1 = {dir}/start  \nradiobtn=$0\n[save]\nEDIT2=\"{dir}/save\"\nRadioBtn=0x0\n",
         .edit1 = "{dir}/start", .other1 = true, .edit2 = "{dir}/save", .other2 = true, .workDir = "{dir}/start",
         .openDir = "{dir}/start", .openCurrent = false, .saveDir = "{dir}/save", .saveSame = false},
        {.name = "a boolean that is no number reads as the default",
         .settings = "[Open]\nEdit1={dir}/start\nRadioBtn=abc\n[Save]\nEdit2={dir}/save\nRadioBtn=\n",
         .edit1 = "{dir}/start", .other1 = false, .edit2 = "{dir}/save", .other2 = false, .workDir = "{exe}",
         .openDir = "{dir}/start", .openCurrent = true, .saveDir = "{dir}/save", .saveSame = true},
        {.name = "keys missing",
         .settings = "[Open]\nRadioBtn=0\n",
         .edit1 = "not found", .other1 = false, .edit2 = "not found", .other2 = false, .workDir = "{exe}",
         .openDir = "not found", .openCurrent = false, .saveDir = "not found", .saveSame = true},
    };
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<bool>("other1");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<bool>("other2");
    QTest::addColumn<QString>("workDir");
    QTest::addColumn<QString>("openDir");
    QTest::addColumn<bool>("openCurrent");
    QTest::addColumn<QString>("saveDir");
    QTest::addColumn<bool>("saveSame");
    for (const Case& c : cases)
        QTest::newRow(c.name) << QString::fromUtf8(c.settings) << QString::fromUtf8(c.edit1) << c.other1
                              << QString::fromUtf8(c.edit2) << c.other2 << QString::fromUtf8(c.workDir)
                              << QString::fromUtf8(c.openDir) << c.openCurrent << QString::fromUtf8(c.saveDir)
                              << c.saveSame;
}

void Unit2Test::storedSettings()
{
    QFETCH(QString, settings);
    QFETCH(QString, edit1);
    QFETCH(bool, other1);
    QFETCH(QString, edit2);
    QFETCH(bool, other2);
    QFETCH(QString, workDir);
    QFETCH(QString, openDir);
    QFETCH(bool, openCurrent);
    QFETCH(QString, saveDir);
    QFETCH(bool, saveSame);

    Program p;
    const std::string dir = p.dir.Path();
    const auto expand = [&](const QString& s) { return Expand(s.toStdString(), dir); };
    p.dir.Mkdir("start");
    p.dir.Mkdir("save");
    p.dir.Write("file.txt", "x");
    p.WriteSettings(expand(settings));
    dpr::SetWorkDir(dir);
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;

    const ControlState c = Controls();
    QCOMPARE(c.edit1, Text(expand(edit1)));
    QCOMPARE(c.other1, other1);
    QCOMPARE(c.edit2, Text(expand(edit2)));
    QCOMPARE(c.other2, other2);
    QCOMPARE(c.label, other2 ? kOther : kSame);
    QVERIFY(Consistent());
    QCOMPARE(dpr::WorkDir(), expand(workDir));
    QCOMPARE(Form1->Frame41->NodePath(), dpr::WithDelimiter(expand(workDir)));
    // The picker opens on the same folder as the main window.
    QCOMPARE(OKRightDlg->Frame41->NodePath(), dpr::WithDelimiter(expand(workDir)));

    // The fields keep what the file holds, whatever the controls show.
    QCOMPARE(d->FOpenDir, expand(openDir));
    QCOMPARE(d->FOpenCurrent, openCurrent);
    QCOMPARE(d->FSaveDir, expand(saveDir));
    QCOMPARE(d->FSaveSame, saveSame);

    // Leaving the dialog without OK copies the stored values back into the controls.
    QCOMPARE(Program::Modal([d] { d->CancelBtn->click(); }), 2);
    QCOMPARE(d->Edit1->text(), Text(expand(openDir)));
    QCOMPARE(d->RadioButton2->isChecked(), !openCurrent);
    QCOMPARE(d->Edit2->text(), Text(expand(saveDir)));
    QCOMPARE(d->RadioButton4->isChecked(), !saveSame);
    QVERIFY(Consistent());
    // The label stays as start-up made it.
    QCOMPARE(Form1->Label1->text(), other2 ? kOther : kSame);

    // At the end the same values go back to the file, and the next start reads them.
    d->FormDestroy();
    TOKBottomDlg again;
    dpr::SetWorkDir(dir);
    again.FormCreate();
    QCOMPARE(again.FOpenDir, expand(openDir));
    QCOMPARE(again.FOpenCurrent, openCurrent);
    QCOMPARE(again.FSaveDir, expand(saveDir));
    QCOMPARE(again.FSaveSame, saveSame);
}

void Unit2Test::browseThenLeaveRestores_data()
{
    QTest::addColumn<int>("group");       // 1: start folder, 2: save folder
    QTest::addColumn<QString>("leave");   // how the settings dialog is left
    QTest::addColumn<bool>("pickerOk");   // how the picker is left

    for (int group : {1, 2}) {
        const QString g = QString::number(group);
        QTest::newRow(qPrintable("group " + g + ", picker OK, キャンセル")) << group << "cancel" << true;
        QTest::newRow(qPrintable("group " + g + ", picker OK, Escape")) << group << "escape" << true;
        QTest::newRow(qPrintable("group " + g + ", picker OK, close box")) << group << "close" << true;
        QTest::newRow(qPrintable("group " + g + ", picker キャンセル, OK")) << group << "ok" << false;
    }
}

void Unit2Test::browseThenLeaveRestores()
{
    QFETCH(int, group);
    QFETCH(QString, leave);
    QFETCH(bool, pickerOk);

    // The start folder is "その他" (so the picker opens on it), the save choice is the first one.
    Program p;
    const std::string start = p.dir.Mkdir("start");
    p.dir.Mkdir("start/pick");
    p.WriteSettings("[Open]\nEdit1=" + start + "\nRadioBtn=0\n[Save]\nEdit2=" + start + "\nRadioBtn=1\n");
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;
    QToolButton* speed = group == 1 ? d->SpeedButton1 : d->SpeedButton2;
    const ControlState before = Controls();
    QVERIFY(before.other1);
    QVERIFY(!before.other2);
    QCOMPARE(before.label, kSame);

    // A text box naming a folder makes it the working directory for the picker.
    dpr::SetWorkDir(p.dir.Path());
    std::string pickerWorkDir;
    ControlState during{};
    bool consistentDuring = false;
    const int r = Program::Modal([&] {
        pickerWorkDir = Program::Browse(speed, pickerOk, [] {
            QTreeWidget* tree = OKRightDlg->Frame41->TreeView1;
            tree->setCurrentItem(Child(tree, tree->currentItem(), QStringLiteral("pick/")));
        });
        during = Controls();
        consistentDuring = Consistent();
        if (leave == "cancel")
            d->CancelBtn->click();
        else if (leave == "escape")
            QTest::keyClick(d->OKBtn, Qt::Key_Escape);
        else if (leave == "close")
            d->close();
        else
            d->OKBtn->click();
    });
    QVERIFY(consistentDuring);
    QCOMPARE(pickerWorkDir, start);
    QCOMPARE(r, leave == "ok" ? 1 : 2);
    if (pickerOk) {
        // The browse filled the text box and selected its "その他".
        const QString picked = Text(dpr::WithDelimiter(p.dir / "start/pick"));
        QCOMPARE(group == 1 ? during.edit1 : during.edit2, picked);
        QVERIFY(group == 1 ? during.other1 : during.other2);
    } else {
        QCOMPARE(during.edit1, before.edit1);
        QCOMPARE(during.other1, before.other1);
        QCOMPARE(during.edit2, before.edit2);
        QCOMPARE(during.other2, before.other2);
    }
    // Either way the dialog ends as it was: texts, choices and the label.
    const ControlState after = Controls();
    QCOMPARE(after.edit1, before.edit1);
    QCOMPARE(after.other1, before.other1);
    QCOMPARE(after.edit2, before.edit2);
    QCOMPARE(after.other2, before.other2);
    QCOMPARE(after.label, kSame);
    QVERIFY(Consistent());
    QCOMPARE(d->FOpenDir, start);
    QVERIFY(!d->FOpenCurrent);
    QCOMPARE(d->FSaveDir, start);
    QVERIFY(d->FSaveSame);
}

void Unit2Test::browseThenOkBacksUpIntoChosenFolder()
{
    Program p;
    const std::string calc = p.dir.Mkdir("Calc");
    p.dir.Write("Calc/Main.dpr", "program Main;\r\nuses\r\n  Unit1 in 'Unit1.pas';\r\nbegin\r\nend.\r\n");
    p.dir.Write("Calc/Main.res", "res");
    p.dir.Write("Calc/Unit1.pas", "unit Unit1;");
    p.dir.Write("Calc/Unit1.dfm", "object Form1");
    const std::string out = p.dir.Mkdir("Calc/out");
    p.WriteSettings("[Open]\nEdit1=" + calc + "\nRadioBtn=0\n");
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;
    QCOMPARE(Form1->Label1->text(), kSame);

    // "not found" names no folder: the working directory stays where it is.
    dpr::SetWorkDir(p.dir.Path());
    std::string pickerWorkDir;
    const int r = Program::Modal([d, &pickerWorkDir] {
        pickerWorkDir = Program::Browse(d->SpeedButton2, true, [] {
            QTreeWidget* tree = OKRightDlg->Frame41->TreeView1;
            tree->setCurrentItem(Child(tree, tree->currentItem(), QStringLiteral("out/")));
        });
        d->OKBtn->click();
    });
    QCOMPARE(r, 1);
    QCOMPARE(pickerWorkDir, p.dir.Path());
    QCOMPARE(Form1->Label1->text(), kOther);
    QVERIFY(!d->FSaveSame);
    QCOMPARE(d->FSaveDir, dpr::WithDelimiter(out));
    QVERIFY(d->Edit2->isEnabled());
    // OK moves neither the working directory nor the trees.
    QCOMPARE(Form1->Frame41->NodePath(), dpr::WithDelimiter(calc));

    // BackUp of the project selected in the main tree.
    QTreeWidget* tree = Form1->Frame41->TreeView1;
    QTreeWidgetItem* project = Child(tree, tree->currentItem(), QStringLiteral("Main.dpr"));
    QVERIFY(project);
    tree->setCurrentItem(project);
    Form1->RunCommand(1);
    const std::string backup = p.dir / "Calc/out/Calc_Main_backup";
    for (const char* name : {"Main.dpr", "Main.res", "Unit1.pas", "Unit1.dfm"})
        QVERIFY2(Exists(backup + "/" + name), name);
    QVERIFY(!Exists(p.dir / "Calc/Calc_Main_backup"));

    // The new save folder is kept for the next start.
    d->FormDestroy();
    const std::string ini = ReadFile(p.ini);
    QVERIFY(ini.find("Edit2=" + dpr::WithDelimiter(out) + "\r\n") != std::string::npos);
    QVERIFY(ini.find("[Save]\r\nEdit2=" + dpr::WithDelimiter(out) + "\r\nRadioBtn=0\r\n") != std::string::npos);
}

void Unit2Test::anErrorWhileBrowsingIsShownAndTheDialogGoesOn()
{
    // A picker that fails to open, as one whose folder cannot be read would.
    struct FailingPicker : TOKRightDlg {
        int exec() override { throw dpr::EInOutError(5); }
    };
    Program p;
    p.Start();
    delete OKRightDlg;
    OKRightDlg = new FailingPicker;
    form_test::BoxWatcher boxes;
    bool goesOn = false;
    const int r = Program::Modal([&] {
        for (QToolButton* speed : {OKBottomDlg->SpeedButton1, OKBottomDlg->SpeedButton2})
            speed->click();
        goesOn = OKBottomDlg->isVisible();
        OKBottomDlg->CancelBtn->click();
    });
    QVERIFY(goesOn);
    QCOMPARE(r, 2);
    const QString error = QString::fromUtf8(dpr::EInOutError(5).what());
    QCOMPARE(boxes.texts, (QStringList{error, error}));
}

void Unit2Test::typedFolderOnOk_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("typed");   // {dir} is the temporary folder, the working directory
    QTest::addColumn<bool>("kept");       // false: reset to "not found" and the first choice

    for (int group : {1, 2}) {
        const QString g = QString::number(group) + ": ";
        QTest::newRow(qPrintable(g + "missing folder")) << group << "{dir}/missing" << false;
        QTest::newRow(qPrintable(g + "a file")) << group << "{dir}/file.txt" << false;
        QTest::newRow(qPrintable(g + "empty")) << group << "" << false;
        QTest::newRow(qPrintable(g + "existing folder")) << group << "{dir}/target" << true;
        QTest::newRow(qPrintable(g + "trailing delimiter kept as typed")) << group << "{dir}/target/" << true;
        QTest::newRow(qPrintable(g + "relative existing")) << group << "target" << true;
        QTest::newRow(qPrintable(g + "relative with dots")) << group << "./target/../target" << true;
        QTest::newRow(qPrintable(g + "relative missing")) << group << "nothing/here" << false;
        QTest::newRow(qPrintable(g + "Japanese name")) << group << "{dir}/保存先" << true;
    }
}

void Unit2Test::typedFolderOnOk()
{
    QFETCH(int, group);
    QFETCH(QString, typed);
    QFETCH(bool, kept);

    Program p;
    p.dir.Mkdir("target");
    const std::string japanese = os::from_utf8("保存先", os::PathCodePage());
    if (typed.contains(QStringLiteral("保存先")) && japanese.find('?') != std::string::npos)
        QSKIP("the code page has no Japanese characters");
    p.dir.Mkdir(japanese);
    p.dir.Write("file.txt", "x");
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;
    QLineEdit* edit = group == 1 ? d->Edit1 : d->Edit2;
    QRadioButton* other = group == 1 ? d->RadioButton2 : d->RadioButton4;
    // Relative texts are resolved against the working directory of the moment.
    dpr::SetWorkDir(p.dir.Path());
    const QString text = QString::fromStdString(Expand(typed.toStdString(), p.dir.Path()));

    const int r = Program::Modal([&] {
        QTest::mouseClick(other, Qt::LeftButton);
        edit->clear();
        Type(edit, text);
        d->OKBtn->click();
    });
    QCOMPARE(r, 1);
    const QString expected = kept ? text : QStringLiteral("not found");
    QCOMPARE(edit->text(), expected);
    QCOMPARE(other->isChecked(), kept);
    QVERIFY(Consistent());
    const std::string committed = group == 1 ? d->FOpenDir : d->FSaveDir;
    QCOMPARE(Text(committed), expected);
    QCOMPARE(group == 1 ? d->FOpenCurrent : d->FSaveSame, !kept);
    QCOMPARE(Form1->Label1->text(), group == 2 && kept ? kOther : kSame);
    // OK does not move the working directory.
    QCOMPARE(dpr::WorkDir(), p.dir.Path());
}

void Unit2Test::foldersOfAnyScriptRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Japanese, 0x5C trail bytes in CP932") << QStringLiteral("表示ソース");
    QTest::newRow("Hangul") << QStringLiteral("한글");
    QTest::newRow("an accent CP932 lacks") << QStringLiteral("Café");
    QTest::newRow("an emoji beyond U+FFFF") << QStringLiteral("📁emoji");
}

// A start folder and a save folder of any script, chosen in the dialog, are
// the folders of the next start: through dprbackup.ini and back.
void Unit2Test::foldersOfAnyScriptRoundTrip()
{
    QFETCH(QString, name);
    const std::string folder = os::from_utf8(name.toStdString(), os::PathCodePage());
    if (os::to_utf8(folder, os::PathCodePage()) != name.toStdString())
        QSKIP("the code page lacks the name's characters");
    Program p;
    const std::string start = p.dir.Mkdir(folder + "/start");
    const std::string save = p.dir.Mkdir(folder + "/save");
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;
    QCOMPARE(Program::Modal([&] {
                 QTest::mouseClick(d->RadioButton2, Qt::LeftButton);
                 d->Edit1->clear();
                 Type(d->Edit1, Text(start));
                 QTest::mouseClick(d->RadioButton4, Qt::LeftButton);
                 d->Edit2->clear();
                 Type(d->Edit2, Text(save));
                 d->OKBtn->click();
             }),
             1);
    QCOMPARE(d->FOpenDir, start);
    QCOMPARE(d->FSaveDir, save);

    d->FormDestroy();
    TOKBottomDlg again;
    again.FormCreate();
    QCOMPARE(again.FOpenDir, start);
    QVERIFY(!again.FOpenCurrent);
    QCOMPARE(again.FSaveDir, save);
    QVERIFY(!again.FSaveSame);
    QCOMPARE(again.Edit1->text(), Text(start));
    QCOMPARE(again.Edit2->text(), Text(save));
}

void Unit2Test::unwritableSettings_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("the settings folder is a file") << "folder is a file";
    QTest::newRow("the settings path is a folder") << "path is a folder";
    QTest::newRow("a read-only settings file") << "read-only";
    QTest::newRow("a start folder with a line break") << "line break";
    QTest::newRow("a folder the user may not write") << "unwritable folder";
}

void Unit2Test::unwritableSettings()
{
    QFETCH(QString, fault);
#ifdef _WIN32
    // Windows has no folder mode for this: a read-only folder may still be written.
    if (fault == "unwritable folder")
        QSKIP("a folder the user may not write needs an access list on Windows");
#endif

    TempDir place;
    std::string ini = place / "dprbackup.ini";
    const std::string old = "[Open]\r\nEdit1=old\r\nRadioBtn=1\r\n[Save]\r\nEdit2=old\r\nRadioBtn=1\r\n";
    if (fault == "folder is a file") {
        place.Write("notafolder", "data");
        ini = place / "notafolder/dprbackup.ini";
    } else if (fault == "path is a folder") {
        place.Mkdir("dprbackup.ini");
    } else {
        place.Write("dprbackup.ini", old);
        if (fault == "read-only")
            QCOMPARE(::chmod(ini.c_str(), 0444), 0);
        if (fault == "unwritable folder") {
            // The file itself may be written by anyone; the folder only by its owner.
            QCOMPARE(::chmod(place.Path().c_str(), 0755), 0);
            QCOMPARE(::chmod(ini.c_str(), 0666), 0);
        }
    }
    const auto before = testing_support::Snapshot(place.Path());

    Program p(ini);
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;
    d->FOpenDir = fault == "line break" ? place / "a\nb" : "new";
    d->FSaveDir = "new";
    d->FOpenCurrent = false;
    d->FSaveSame = false;

    const QString expected = Text(ini) + QStringLiteral(" に書き込めません");
    const auto write = [d] {
        try {
            d->FormDestroy();
        } catch (const dpr::EWriteError& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    if (fault == "unwritable folder") {
        // Root may write any folder: the write runs in a child that is an ordinary user.
        QCOMPARE(testing_support::RunAsUnprivileged([&] { return write() == expected; }), 0);
    } else {
        QCOMPARE(write(), expected);
    }
    // Nothing was written: not the failing value, not the ones after it, and no temporary is left.
    QCOMPARE(testing_support::Snapshot(place.Path()), before);
    if (fault == "read-only" || fault == "line break" || fault == "unwritable folder")
        QCOMPARE(ReadFile(ini), old);
    ::chmod(ini.c_str(), 0644);
}

void Unit2Test::corruptSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("edit2");    // what Edit2 shows ("" when anything goes)
    QTest::addColumn<int>("saveDirSize");  // the length of FSaveDir (-1 when anything goes)

    QByteArray binary;
    std::uint32_t x = 12345;
    for (int i = 0; i < 70000; ++i) {
        x = x * 1103515245u + 12345u;
        binary.append(char(x >> 16));
    }
    QTest::newRow("random bytes") << binary << "" << -1;
    QTest::newRow("random bytes around the keys")
        << binary + "\r\n[Save]\r\nRadioBtn=0\r\nEdit2={dir}\r\n" + binary << "{dir}" << -1;
    static const char withNul[] = "[Save]\nEdit2=ab\0cd\nRadioBtn=0\n";
    QTest::newRow("NUL bytes in a value") << QByteArray(withNul, sizeof withNul - 1) << "not found" << 2;
    QTest::newRow("a value over 2047 bytes")
        << "[Save]\nEdit2=" + QByteArray(3000, 'a') + "\nRadioBtn=0\n" << "not found" << 2047;
    QTest::newRow("one long line without an end") << QByteArray(1 << 20, '[') << "not found" << 9;
    QTest::newRow("unclosed section, keys outside sections")
        << QByteArray("Edit2=x\n[Save\nEdit2=y\n[]\n=\n==\n[Save]]\n") << "not found" << 9;
#ifdef _WIN32
    const int notUtf8Size = -1; // the bytes are characters of the ANSI page, each of its own length in UTF-8
#else
    const int notUtf8Size = 3;
#endif
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray("[Save]\nEdit2=\xff\xfe\x80\nRadioBtn=1\n") << "" << notUtf8Size;
    QTest::newRow("a folder in place of the file") << QByteArray() << "not found" << 9;
}

void Unit2Test::corruptSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, edit2);
    QFETCH(int, saveDirSize);

    Program p;
    const std::string dir = p.dir.Mkdir("d");
    if (content.isEmpty())
        p.dir.Mkdir("dprbackup.ini");
    else
        p.WriteSettings(Expand(content.toStdString(), dir));
    p.Start();
    TOKBottomDlg* d = OKBottomDlg;

    QVERIFY(Consistent());
    const QString label = Form1->Label1->text();
    QVERIFY(label == kSame || label == kOther);
    QCOMPARE(label == kOther, d->RadioButton4->isChecked());
    if (!edit2.isEmpty())
        QCOMPARE(d->Edit2->text(), Text(Expand(edit2.toStdString(), dir)));
    if (saveDirSize >= 0)
        QCOMPARE(int(d->FSaveDir.size()), saveDirSize);
    // The dialog still opens and closes.
    QCOMPARE(Program::Modal([d] { d->OKBtn->click(); }), 1);
    QVERIFY(Consistent());
}

void Unit2Test::clickHandlersRunOnChange_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("clicks");   // runs of RadioButton1Click..RadioButton4Click

    QTest::newRow("program selects the selected button") << "select 1" << QList<int>{0, 0, 0, 0};
    QTest::newRow("program selects the other button") << "select 2" << QList<int>{0, 1, 0, 0};
    QTest::newRow("program selects the other save button") << "select 4" << QList<int>{0, 0, 0, 1};
    QTest::newRow("user clicks the selected button") << "click 3" << QList<int>{0, 0, 0, 0};
    QTest::newRow("user clicks the other button") << "click 2" << QList<int>{0, 1, 0, 0};
    QTest::newRow("arrow key to the other button") << "arrow 3" << QList<int>{0, 0, 0, 1};
    QTest::newRow("restore without a change") << "cancel" << QList<int>{0, 0, 0, 0};
    QTest::newRow("restore after a change") << "select 4, cancel" << QList<int>{0, 0, 1, 1};
    QTest::newRow("OK with a missing folder resets the choice") << "select 2, ok" << QList<int>{1, 1, 0, 0};
    QTest::newRow("OK with an existing folder") << "select 4, folder, ok" << QList<int>{0, 0, 0, 1};
}

void Unit2Test::clickHandlersRunOnChange()
{
    QFETCH(QString, action);
    QFETCH(QList<int>, clicks);

    Program p;
    const std::string folder = p.dir.Mkdir("f");
    auto* d = new CountingDlg;
    p.Start(d);
    // Start-up with no settings file selects what is selected at design already.
    QCOMPARE(QList<int>(std::begin(d->clicks), std::end(d->clicks)), (QList<int>{0, 0, 0, 0}));
    d->show();
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));

    QRadioButton* buttons[] = {d->RadioButton1, d->RadioButton2, d->RadioButton3, d->RadioButton4};
    for (const QString& step : action.split(", ")) {
        const QStringList w = step.split(' ');
        if (w[0] == "select") {
            d->Select(buttons[w[1].toInt() - 1]);
        } else if (w[0] == "click") {
            QTest::mouseClick(buttons[w[1].toInt() - 1], Qt::LeftButton);
        } else if (w[0] == "arrow") {
            QRadioButton* b = buttons[w[1].toInt() - 1];
            b->setFocus();
            QTest::keyClick(b, Qt::Key_Down);
        } else if (w[0] == "folder") {
            d->Edit2->setText(Text(folder));
        } else if (w[0] == "cancel") {
            d->done(2);
        } else if (w[0] == "ok") {
            d->done(1);
        }
        QVERIFY2(Consistent(), qPrintable(step));
    }
    QCOMPARE(QList<int>(std::begin(d->clicks), std::end(d->clicks)), clicks);
    d->hide();
}

DPR_FORMS_TEST_MAIN(Unit2Test)
#include "unit2_test.moc"
