// The small dialog of a long command: its step, a bar, and キャンセル.
#pragma once

#include <QDialog>

#include "engine/command_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressDlg : public QDialog {
    Q_OBJECT
public:
    // Shows progress; キャンセル, Escape and the dialog's close cancel it.
    TProgressDlg(dpr::CommandProgress& progress, QWidget* parent);

    QLabel* Label1 = nullptr;       // the step
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Reads the step and the count again.
    void Refresh();
    // キャンセル, Escape and the close: the command is asked to stop, and the
    // dialog stays, saying so, until it has.
    void reject() override;

    // The text of a step:
    //   kReading         => "プロジェクトソースを読んでいます..."
    //   kCopying, 3, 10  => "ファイルをコピーしています (3 / 10)"
    //   kPlacing         => "コピーを配置しています..."
    static QString StepText(dpr::CommandStep step, std::size_t done, std::size_t total);

private:
    dpr::CommandProgress& progress_;
};
