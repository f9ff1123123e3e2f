#include "forms/ProgressDlg.h"

#include <algorithm>
#include <climits>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TProgressDlg::TProgressDlg(dpr::CommandProgress& progress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      progress_(progress)
{
    setObjectName(QStringLiteral("ProgressDlg"));
    setWindowTitle(QStringLiteral("処理中"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
    // Escape and the close button reject the dialog: a cancel, as the button is.
    connect(CancelBtn, &QPushButton::clicked, this, &TProgressDlg::reject);
    Label1->setMinimumWidth(Label1->fontMetrics().horizontalAdvance(StepText(dpr::CommandStep::kCopying, 88888, 88888)));
    Refresh();
}

QString TProgressDlg::StepText(dpr::CommandStep step, std::size_t done, std::size_t total)
{
    switch (step) {
    case dpr::CommandStep::kReading:
        return QStringLiteral("プロジェクトソースを読んでいます...");
    case dpr::CommandStep::kCopying:
        return QStringLiteral("ファイルをコピーしています (%1 / %2)").arg(done).arg(total);
    case dpr::CommandStep::kPlacing:
        return QStringLiteral("コピーを配置しています...");
    }
    return {};
}

void TProgressDlg::reject()
{
    progress_.Cancel();
    Refresh();
}

void TProgressDlg::Refresh()
{
    const dpr::CommandStep step = progress_.Step();
    const std::size_t total = progress_.Total();
    const std::size_t done = std::min(progress_.Done(), total);
    if (progress_.Cancelled() && step != dpr::CommandStep::kPlacing) {
        Label1->setText(QStringLiteral("キャンセルしています..."));
        CancelBtn->setEnabled(false);
    } else {
        Label1->setText(StepText(step, done, total));
    }
    if (step == dpr::CommandStep::kCopying && total > 0) {
        ProgressBar1->setRange(0, static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
        ProgressBar1->setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
    } else {
        ProgressBar1->setRange(0, 0); // busy
    }
}
