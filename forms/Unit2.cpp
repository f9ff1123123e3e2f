// TOKBottomDlg: the path settings dialog and its settings file.
#include "forms/Unit2.h"

#include <algorithm>
#include <utility>

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QToolButton>

#include "engine/file_system.h"
#include "engine/installation.h"
#include "engine/path_text.h"
#include "engine/settings_file.h"
#include "forms/ErrorBox.h"
#include "forms/Modal.h"
#include "forms/ReturnClicks.h"
#include "forms/Unit1.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/os.h"

TOKBottomDlg* OKBottomDlg = nullptr;

namespace {

// The placeholder a text box shows for a folder that is not there.
const char* const kNotFound = "not found";

// The settings file's sections and keys.
const char* const kOpen = "Open";
const char* const kSave = "Save";
const char* const kEdit1 = "Edit1";
const char* const kEdit2 = "Edit2";
const char* const kRadioBtn = "RadioBtn";

std::string& SettingsPathOverride()
{
    static std::string path;
    return path;
}

// Path bytes of the code page to a window text, and back.
QString ToText(const std::string& path)
{
    return QString::fromStdString(os::to_utf8(path, os::PathCodePage()));
}

std::string ToPath(const QString& text)
{
    return os::from_utf8(text.toStdString(), os::PathCodePage());
}

// Only the selected radio button of a group is reached with Tab; the arrow keys
// move between the two.
void KeepTabStop(QRadioButton* button)
{
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// A radio button keeps its place and height; when its caption needs more room
// than its design width, it grows to the right as far as the next control on its
// row or the edge of its group box, so that the caption is not cut off.
void FitCaption(QRadioButton* button)
{
    const int wanted = button->sizeHint().width();
    const QRect r = button->geometry();
    int limit = button->parentWidget()->width() - 8; // exclusive right edge
    for (QObject* o : button->parentWidget()->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == button)
            continue;
        const QRect g = w->geometry();
        if (g.left() > r.left() && g.top() <= r.bottom() && g.bottom() >= r.top())
            limit = std::min(limit, g.left());
    }
    // It never reaches into the next control, not even by the pixel the design gives it.
    button->resize(std::min(std::max(r.width(), wanted), limit - r.left()), r.height());
}

// In the design a group box's controls start 16 pixels below its top, under its title.
constexpr int kDesignContentTop = 16;

// The inside of a group box's frame, below its title, as the style draws the box.
QRect ContentsOf(const QGroupBox* box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, box);
}

QToolButton* MakeSpeedButton(QWidget* parent)
{
    // Drawn raised, so that the empty button can be seen before the pointer is on it.
    auto* button = new QToolButton(parent);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TOKBottomDlg::TOKBottomDlg(QWidget* parent) : forms::Dialog(parent, Escape::cancels)
{
    setObjectName(QStringLiteral("OKBottomDlg"));
    setWindowTitle(QStringLiteral("パスの設定"));
    setFixedSize(397, 215);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setGeometry(119, 180, 75, 25);
    OKBtn->setDefault(true);
    FocusOnShow(OKBtn);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setGeometry(199, 180, 75, 25);

    GroupBox1 = new QGroupBox(QStringLiteral("開始位置"), this);
    GroupBox1->setGeometry(8, 8, 377, 73);
    RadioButton1 = new QRadioButton(QStringLiteral("カレントディレクトリ"), GroupBox1);
    RadioButton2 = new QRadioButton(QStringLiteral("その他"), GroupBox1);
    Edit1 = new QLineEdit(GroupBox1);
    SpeedButton1 = MakeSpeedButton(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("保存先"), this);
    GroupBox2->setGeometry(8, 96, 377, 73);
    RadioButton3 = new QRadioButton(QStringLiteral("同じディレクトリ内"), GroupBox2);
    RadioButton4 = new QRadioButton(QStringLiteral("その他"), GroupBox2);
    Edit2 = new QLineEdit(GroupBox2);
    SpeedButton2 = MakeSpeedButton(GroupBox2);

    const std::pair<QObject*, const char*> names[] = {
        {OKBtn, "OKBtn"},           {CancelBtn, "CancelBtn"},       {GroupBox1, "GroupBox1"},
        {RadioButton1, "RadioButton1"}, {RadioButton2, "RadioButton2"}, {Edit1, "Edit1"},
        {SpeedButton1, "SpeedButton1"}, {GroupBox2, "GroupBox2"},     {RadioButton3, "RadioButton3"},
        {RadioButton4, "RadioButton4"}, {Edit2, "Edit2"},             {SpeedButton2, "SpeedButton2"},
    };
    for (const auto& [control, name] : names)
        control->setObjectName(QString::fromLatin1(name));

    // The state at design: both first choices selected, and the text boxes
    // enabled until the handlers say otherwise.
    RadioButton1->setChecked(true);
    RadioButton3->setChecked(true);

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, Edit1);
    setTabOrder(Edit1, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, Edit2);
    setTabOrder(Edit2, RadioButton3);
    setTabOrder(RadioButton3, RadioButton4);

    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        KeepTabStop(b);
    LayOutGroups();

    // A button that becomes selected, by a click, an arrow key or Select(), runs its handler.
    const auto onSelect = [this](QRadioButton* button, void (TOKBottomDlg::*handler)()) {
        connect(button, &QAbstractButton::toggled, this, [this, button, handler](bool checked) {
            forms::Guarded([&] {
                KeepTabStop(button);
                if (checked)
                    (this->*handler)();
            });
        });
    };
    onSelect(RadioButton1, &TOKBottomDlg::RadioButton1Click);
    onSelect(RadioButton2, &TOKBottomDlg::RadioButton2Click);
    onSelect(RadioButton3, &TOKBottomDlg::RadioButton3Click);
    onSelect(RadioButton4, &TOKBottomDlg::RadioButton4Click);

    forms::ClickOnReturn(this);
    // Every user action ends in the error box when it raises, and the dialog goes on.
    connect(OKBtn, &QPushButton::clicked, this, forms::GuardedSlot([this] { done(1); }));
    connect(CancelBtn, &QPushButton::clicked, this, forms::GuardedSlot([this] { done(2); }));
    connect(SpeedButton1, &QToolButton::clicked, this, forms::GuardedSlot([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QToolButton::clicked, this, forms::GuardedSlot([this] { SpeedButton2Click(); }));
}

TOKBottomDlg::~TOKBottomDlg() = default;

void TOKBottomDlg::LayOutGroups()
{
    const struct {
        QWidget* control;
        QRect place; // relative to the group box, as designed
    } places[] = {
        {RadioButton1, {16, 16, 113, 17}}, {RadioButton2, {16, 40, 65, 17}},
        {Edit1, {80, 40, 241, 20}},        {SpeedButton1, {330, 40, 23, 22}},
        {RadioButton3, {16, 16, 113, 17}}, {RadioButton4, {16, 40, 65, 17}},
        {Edit2, {80, 37, 237, 20}},        {SpeedButton2, {330, 35, 23, 22}},
    };
    // A style that draws the title above the frame rather than on its top line
    // needs a taller band: the box's controls move down together by the difference.
    for (const auto& p : places) {
        const auto* box = static_cast<QGroupBox*>(p.control->parentWidget());
        const int shift = std::max(0, ContentsOf(box).top() - kDesignContentTop);
        p.control->setGeometry(p.place.translated(0, shift));
    }
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        FitCaption(b);
}

void TOKBottomDlg::changeEvent(QEvent* event)
{
    forms::Dialog::changeEvent(event);
    // Once every control has taken the new font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, [this] { LayOutGroups(); });
}

void TOKBottomDlg::SetSettingsPath(const std::string& path)
{
    SettingsPathOverride() = path;
}

std::string TOKBottomDlg::SettingsPath()
{
    const std::string& path = SettingsPathOverride();
    return path.empty() ? dpr::SettingsPath() : path;
}

std::string TOKBottomDlg::Edit1Path() const
{
    return ToPath(Edit1->text());
}

std::string TOKBottomDlg::Edit2Path() const
{
    return ToPath(Edit2->text());
}

void TOKBottomDlg::SetPath(QLineEdit* edit, const std::string& path)
{
    edit->setText(ToText(path));
}

void TOKBottomDlg::Select(QRadioButton* button)
{
    // setChecked on a selected button changes nothing and emits nothing; on an
    // unselected one, toggled() runs the handler.
    if (!button->isChecked())
        button->setChecked(true);
}

void TOKBottomDlg::FormCreate()
{
    FIniFile = SettingsPath();
    const dpr::SettingsFile ini(FIniFile);
    FOpenDir = ini.ReadString(kOpen, kEdit1, kNotFound);
    FSaveDir = ini.ReadString(kSave, kEdit2, kNotFound);
    FOpenCurrent = ini.ReadBool(kOpen, kRadioBtn, true);
    FSaveSame = ini.ReadBool(kSave, kRadioBtn, true);

    Select(FOpenCurrent ? RadioButton1 : RadioButton2);
    Select(FSaveSame ? RadioButton3 : RadioButton4);
    SetPath(Edit1, FOpenDir);
    SetPath(Edit2, FSaveDir);
    CheckPaths();

    if (RadioButton1->isChecked())
        dpr::SetWorkDir(dpr::CurrentDir());
    else
        dpr::SetWorkDir(Edit1Path());
    if (Form1 && Form1->Frame41)
        Form1->Frame41->ShowCurrentDir();
}

void TOKBottomDlg::FormDestroy()
{
    // The first write that fails raises EWriteError; the ones after it are not made.
    const dpr::SettingsFile ini(FIniFile.empty() ? SettingsPath() : FIniFile);
    ini.WriteString(kOpen, kEdit1, FOpenDir);
    ini.WriteString(kSave, kEdit2, FSaveDir);
    ini.WriteBool(kOpen, kRadioBtn, FOpenCurrent);
    ini.WriteBool(kSave, kRadioBtn, FSaveSame);
}

bool TOKBottomDlg::SaveChoiceOther() const
{
    return RadioButton4->isChecked();
}

std::string TOKBottomDlg::SaveFolderText() const
{
    return Edit2Path();
}

void TOKBottomDlg::CheckPaths()
{
    if (RadioButton2->isChecked() && !dpr::IsFolder(Edit1Path())) {
        SetPath(Edit1, kNotFound);
        Select(RadioButton1);
    }
    Edit1->setEnabled(RadioButton2->isChecked());

    if (RadioButton4->isChecked() && !dpr::IsFolder(Edit2Path())) {
        SetPath(Edit2, kNotFound);
        Select(RadioButton3);
    }
    const QRadioButton* choice = RadioButton4->isChecked() ? RadioButton4 : RadioButton3;
    Edit2->setEnabled(choice == RadioButton4);
    if (Form1 && Form1->Label1)
        Form1->Label1->setText(GroupBox2->title() + QStringLiteral(" : [") + choice->text() + QStringLiteral("]"));
}

void TOKBottomDlg::RadioButton1Click()
{
    Select(RadioButton1);
    Edit1->setEnabled(false);
}

void TOKBottomDlg::RadioButton2Click()
{
    Select(RadioButton2);
    Edit1->setEnabled(true);
}

void TOKBottomDlg::RadioButton3Click()
{
    Edit2->setEnabled(false);
}

void TOKBottomDlg::RadioButton4Click()
{
    Edit2->setEnabled(true);
}

void TOKBottomDlg::Browse(QLineEdit* edit, QRadioButton* other)
{
    // The picker opens on its own tree; a folder typed here only becomes the
    // working directory, which the picker's navigation starts from.
    const std::string typed = ToPath(edit->text());
    if (dpr::IsFolder(typed))
        dpr::SetWorkDir(typed);
    if (!OKRightDlg || forms::RunModal(*OKRightDlg) != 1)
        return;
    Select(other);
    edit->setEnabled(true);
    SetPath(edit, OKRightDlg->Frame41->NodePath());
}

void TOKBottomDlg::SpeedButton1Click()
{
    Browse(Edit1, RadioButton2);
}

void TOKBottomDlg::SpeedButton2Click()
{
    Browse(Edit2, RadioButton4);
}

void TOKBottomDlg::FormClose(int result)
{
    if (result == 1) {
        CheckPaths();
        FOpenDir = Edit1Path();
        FSaveDir = Edit2Path();
        FOpenCurrent = RadioButton1->isChecked();
        FSaveSame = RadioButton3->isChecked();
        return;
    }
    SetPath(Edit1, FOpenDir);
    SetPath(Edit2, FSaveDir);
    Select(FOpenCurrent ? RadioButton1 : RadioButton2);
    Select(FSaveSame ? RadioButton3 : RadioButton4);
}
