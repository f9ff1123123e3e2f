// TOptionsDlg: the options dialog and its section of the settings file.
#include "forms/Unit5.h"

#include <QCheckBox>
#include <QEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include "engine/settings_file.h"
#include "forms/ErrorBox.h"
#include "forms/ReturnClicks.h"
#include "forms/Unit2.h"

TOptionsDlg* OptionsDlg = nullptr;

TOptionsDlg::TOptionsDlg(QWidget* parent) : forms::Dialog(parent, Escape::cancels)
{
    setObjectName(QStringLiteral("OptionsDlg"));
    setWindowTitle(QStringLiteral("オプション"));

    for (const dpr::OptionRow& row : dpr::kOptionRows) {
        auto* box = new QCheckBox(QString::fromUtf8(row.caption), this);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(CheckBoxes.size() + 1));
        CheckBoxes.push_back(box);
    }
    HistoryBox = new QCheckBox(QStringLiteral("履歴を残す"), this);
    HistoryBox->setObjectName(QStringLiteral("HistoryBox"));
    HistorySpin = new QSpinBox(this);
    HistorySpin->setObjectName(QStringLiteral("HistorySpin"));
    HistorySpin->setRange(kHistoryLeast, kHistoryMost);
    HistorySpin->setValue(kHistoryDefault);
    HistorySpin->setEnabled(false);
    connect(HistoryBox, &QCheckBox::toggled, HistorySpin, &QSpinBox::setEnabled);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    FocusOnShow(OKBtn);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    LayOut();

    // The boxes top to bottom, then OK and キャンセル.
    QWidget* previous = nullptr;
    for (QWidget* next : CheckBoxes) {
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(previous, HistoryBox);
    setTabOrder(HistoryBox, HistorySpin);
    setTabOrder(HistorySpin, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    forms::ClickOnReturn(this);
    connect(OKBtn, &QPushButton::clicked, this, forms::GuardedSlot([this] { done(1); }));
    connect(CancelBtn, &QPushButton::clicked, this, forms::GuardedSlot([this] { done(2); }));
}

TOptionsDlg::~TOptionsDlg() = default;

QCheckBox* TOptionsDlg::CheckBoxOf(bool dpr::Options::*member) const
{
    for (std::size_t i = 0; i < std::size(dpr::kOptionRows); ++i)
        if (dpr::kOptionRows[i].member == member)
            return CheckBoxes[i];
    return nullptr;
}

void TOptionsDlg::LayOut()
{
    // The rows one below the other, as wide as their longest caption needs,
    // the history's box with its spin box beside it last; OK and キャンセル
    // centred below them, as in the settings dialog.
    int width = 0;
    int height = 17;
    for (QCheckBox* box : CheckBoxes) {
        width = std::max(width, box->sizeHint().width());
        height = std::max(height, box->sizeHint().height());
    }
    const int historyWidth = HistoryBox->sizeHint().width();
    const int spinWidth = HistorySpin->sizeHint().width();
    height = std::max({height, HistoryBox->sizeHint().height(), HistorySpin->sizeHint().height()});
    width = std::max(width, historyWidth + 8 + spinWidth);
    int top = 16;
    for (QCheckBox* box : CheckBoxes) {
        box->setGeometry(16, top, width, height);
        top += height + 11;
    }
    HistoryBox->setGeometry(16, top, historyWidth, height);
    HistorySpin->setGeometry(16 + historyWidth + 8, top, spinWidth, height);
    top += height + 11;
    const int buttonHeight = std::max(25, OKBtn->sizeHint().height());
    const int clientWidth = std::max(width + 32, 240);
    const int buttonsTop = top + 12;
    OKBtn->setGeometry(clientWidth / 2 - 79, buttonsTop, 75, buttonHeight);
    CancelBtn->setGeometry(clientWidth / 2 + 4, buttonsTop, 75, buttonHeight);
    setFixedSize(clientWidth, buttonsTop + buttonHeight + 10);
}

void TOptionsDlg::changeEvent(QEvent* event)
{
    forms::Dialog::changeEvent(event);
    // Once every control has taken the new font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, [this] { LayOut(); });
}

void TOptionsDlg::FormCreate()
{
    FIniFile = TOKBottomDlg::SettingsPath();
    FOptions = dpr::ReadOptions(dpr::SettingsFile(FIniFile));
    FormClose(2);
}

void TOptionsDlg::FormDestroy()
{
    dpr::WriteOptions(dpr::SettingsFile(FIniFile.empty() ? TOKBottomDlg::SettingsPath() : FIniFile), FOptions);
}

void TOptionsDlg::FormClose(int result)
{
    for (std::size_t i = 0; i < CheckBoxes.size(); ++i) {
        bool& on = FOptions.*dpr::kOptionRows[i].member;
        if (result == 1)
            on = CheckBoxes[i]->isChecked();
        else
            CheckBoxes[i]->setChecked(on);
    }
    if (result == 1) {
        FOptions.history = HistoryBox->isChecked() ? HistorySpin->value() : 0;
    } else {
        HistoryBox->setChecked(FOptions.history > 0);
        HistorySpin->setValue(FOptions.history > 0 ? std::clamp(FOptions.history, kHistoryLeast, kHistoryMost)
                                                   : kHistoryDefault);
    }
}
