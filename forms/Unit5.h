// TOptionsDlg: the options dialog: which files beyond the classic ones a
// project's list holds, kept in the settings file's own section [Options].
// Its check boxes are dpr::kOptionRows, one a row, top to bottom, and below
// them "履歴を残す" with the number of snapshots kept (dpr::Options::history).
#pragma once

#include "forms/Dialog.h"
#include <string>
#include <vector>

#include "engine/options.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

class TOptionsDlg : public forms::Dialog {
    Q_OBJECT
public:
    explicit TOptionsDlg(QWidget* parent = nullptr);
    ~TOptionsDlg() override;

    // One check box for each row of dpr::kOptionRows, in its order.
    std::vector<QCheckBox*> CheckBoxes;
    // 履歴を残す, and beside it the number of snapshots kept, enabled while it is on.
    QCheckBox* HistoryBox = nullptr;
    QSpinBox* HistorySpin = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The number of snapshots kept: from 1 to 999, 10 when history is turned on.
    static constexpr int kHistoryLeast = 1;
    static constexpr int kHistoryMost = 999;
    static constexpr int kHistoryDefault = 10;

    // The committed options, all off until the settings file says otherwise.
    dpr::Options FOptions;

    // The check box of the option member.
    QCheckBox* CheckBoxOf(bool dpr::Options::*member) const;

    // Reads [Options] from the settings file (dpr::ReadOptions) and fills the check boxes.
    void FormCreate();
    // Writes [Options] (dpr::WriteOptions): with all off, a file without the
    // section stays as it is.
    void FormDestroy();
    // Commits the check boxes and the number kept when result is 1 (OK),
    // restores them otherwise.
    void FormClose(int result) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // Places the boxes and buttons for the captions' sizes in the current font.
    void LayOut();

    // The settings file, fixed at start-up as the settings dialog's is.
    std::string FIniFile;
};

extern TOptionsDlg* OptionsDlg;
