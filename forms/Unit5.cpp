// TOptionsDlg: the options dialog and its section of the settings file.
#include "forms/Unit5.h"

#include <QCheckBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

#include "engine/settings_file.h"
#include "forms/ErrorBox.h"
#include "forms/ReturnClicks.h"
#include "forms/ScreenCentre.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"

TOptionsDlg* OptionsDlg = nullptr;

namespace {

// The settings file's section and keys.
const char* const kOptions = "Options";
const char* const kForms = "Forms";
const char* const kCompanions = "Companions";
const char* const kIncludes = "Includes";

} // namespace

TOptionsDlg::TOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionsDlg"));
    setWindowTitle(QStringLiteral("オプション"));
    // The dialog is painted in the button face colour, as the settings dialog is.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    CheckBox1 = new QCheckBox(QStringLiteral("FireMonkey と Lazarus のフォームも (.fmx, .lfm)"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("プロジェクトの付随ファイルも (.dproj, .dof, .cfg, .dsk, .lpi)"), this);
    CheckBox3 = new QCheckBox(QStringLiteral("インクルードファイルとリソースも ({$I} {$R})"), this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    LayOut();

    setTabOrder(CheckBox1, CheckBox2);
    setTabOrder(CheckBox2, CheckBox3);
    setTabOrder(CheckBox3, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    forms::ClickOnReturn(this);
    connect(OKBtn, &QPushButton::clicked, this, forms::GuardedSlot([this] { done(1); }));
    connect(CancelBtn, &QPushButton::clicked, this, forms::GuardedSlot([this] { done(2); }));
}

TOptionsDlg::~TOptionsDlg() = default;

void TOptionsDlg::LayOut()
{
    // The boxes one below the other, as wide as their longest caption needs;
    // OK and キャンセル centred below them, as in the settings dialog.
    int width = 0;
    int height = 17;
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3}) {
        width = std::max(width, box->sizeHint().width());
        height = std::max(height, box->sizeHint().height());
    }
    int top = 16;
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3}) {
        box->setGeometry(16, top, width, height);
        top += height + 11;
    }
    const int buttonHeight = std::max(25, OKBtn->sizeHint().height());
    const int clientWidth = std::max(width + 32, 240);
    const int buttonsTop = top + 12;
    OKBtn->setGeometry(clientWidth / 2 - 79, buttonsTop, 75, buttonHeight);
    CancelBtn->setGeometry(clientWidth / 2 + 4, buttonsTop, 75, buttonHeight);
    setFixedSize(clientWidth, buttonsTop + buttonHeight + 10);
}

void TOptionsDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Once every control has taken the new font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, [this] { LayOut(); });
}

void TOptionsDlg::FormCreate()
{
    FIniFile = TOKBottomDlg::SettingsPath();
    const dpr::SettingsFile ini(FIniFile);
    FForms = ini.ReadBool(kOptions, kForms, false);
    FCompanions = ini.ReadBool(kOptions, kCompanions, false);
    FIncludes = ini.ReadBool(kOptions, kIncludes, false);
    FormClose(2);
}

void TOptionsDlg::FormDestroy()
{
    const dpr::SettingsFile ini(FIniFile.empty() ? TOKBottomDlg::SettingsPath() : FIniFile);
    bool inFile = false;
    for (const char* key : {kForms, kCompanions, kIncludes})
        inFile = inFile || !ini.ReadString(kOptions, key, "").empty();
    if (!FForms && !FCompanions && !FIncludes && !inFile)
        return;
    ini.WriteBool(kOptions, kForms, FForms);
    ini.WriteBool(kOptions, kCompanions, FCompanions);
    ini.WriteBool(kOptions, kIncludes, FIncludes);
}

void TOptionsDlg::FormClose(int result)
{
    if (result == 1) {
        FForms = CheckBox1->isChecked();
        FCompanions = CheckBox2->isChecked();
        FIncludes = CheckBox3->isChecked();
    } else {
        CheckBox1->setChecked(FForms);
        CheckBox2->setChecked(FCompanions);
        CheckBox3->setChecked(FIncludes);
    }
    ApplyToMainWindow();
}

void TOptionsDlg::ApplyToMainWindow() const
{
    if (Form1)
        Form1->SetExtensions(dpr::FormExtensions(FForms));
}

dpr::ScanOptions TOptionsDlg::ScanOptions() const
{
    dpr::ScanOptions options;
    options.companions = FCompanions;
    options.includes = FIncludes;
    return options;
}

void TOptionsDlg::done(int result)
{
    FormClose(result);
    QDialog::done(result);
}

void TOptionsDlg::reject()
{
    // Escape and the close box leave the dialog as キャンセル does.
    done(2);
}

void TOptionsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Centred on the screen, with the focus on OK each time it is shown.
    forms::CentreOnScreen(*this);
    OKBtn->setFocus(Qt::OtherFocusReason);
}
