// TOKRightDlg: the folder picker.
#include "forms/Unit3.h"

#include <QFrame>
#include <QPushButton>

#include "forms/ErrorBox.h"
#include "forms/ReturnClicks.h"
#include "forms/Unit4.h"

// Builds a fixed-size modal picker whose controls are children of the dialog, so Qt deletes them
// with it. The constructor leaves the tree empty; FormCreate fills it from the working directory
// and FormDestroy empties it. The buttons and reject all finish through done().
TOKRightDlg* OKRightDlg = nullptr;

namespace {

constexpr int kResultOk = 1;
// Differs from QDialog::Rejected, which is 0, so callers must compare with 2 or test for 1.
constexpr int kResultCancel = 2;

} // namespace

TOKRightDlg::TOKRightDlg(QWidget* parent) : forms::Dialog(parent, Escape::cancels)
{
    setWindowTitle(QStringLiteral("ダイアログ"));
    setFixedSize(408, 205);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 281, 161);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(300, 8, 75, 25);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(300, 38, 75, 25);
    // No button is the default one, so Return in the tree navigates and never closes the dialog.
    for (QPushButton* button : {OKBtn, CancelBtn}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(OKBtn, &QPushButton::clicked, this, forms::GuardedSlot([this] { done(kResultOk); }));
    connect(CancelBtn, &QPushButton::clicked, this, forms::GuardedSlot([this] { done(kResultCancel); }));

    Frame41 = new TFrame4(this);
    Frame41->setObjectName(QStringLiteral("Frame41"));
    Frame41->setGeometry(16, 16, 265, 145);
    // The tree has the focus each time the picker is shown.
    FocusOnShow(Frame41);

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, Frame41);
    forms::ClickOnReturn(this);
}

TOKRightDlg::~TOKRightDlg() = default;

void TOKRightDlg::FormCreate()
{
    // Must precede ShowCurrentDir, which reads the flag while listing; a listing failure there
    // passes on to the caller.
    Frame41->FDirsOnly = true;
    Frame41->ShowCurrentDir();
}

void TOKRightDlg::FormDestroy()
{
    Frame41->Clear();
}
