// TOKRightDlg: the folder picker, a modal dialog around a folders-only tree.
#pragma once

#include "forms/Dialog.h"

class QPushButton;
class QFrame;
class TFrame4;

class TOKRightDlg : public forms::Dialog {
    Q_OBJECT
public:
    explicit TOKRightDlg(QWidget* parent = nullptr);
    ~TOKRightDlg() override;

    QFrame* Bevel1 = nullptr;
    QPushButton* OKBtn = nullptr;     // result 1, not the default button
    QPushButton* CancelBtn = nullptr; // result 2, Escape
    TFrame4* Frame41 = nullptr;

    void FormCreate();
    void FormDestroy();
};

extern TOKRightDlg* OKRightDlg;
