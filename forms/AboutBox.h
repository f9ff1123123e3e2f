// TAboutBox: Help > About, a small modal box: the program's name and version,
// what it does, its licence, the Qt it uses and where that Qt's notices are.
#pragma once

#include "forms/Dialog.h"
#include <QString>

class QLabel;
class QPushButton;

class TAboutBox : public forms::Dialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* NameLabel = nullptr;    // "dprbackup 0.1.0"
    QLabel* WhatLabel = nullptr;    // what the program does
    QLabel* LicenceLabel = nullptr; // the MIT licence
    QLabel* QtLabel = nullptr;      // Qt under the LGPL 3, and its notices file
    QPushButton* AboutQtBtn = nullptr; // Qt's own box (QMessageBox::aboutQt)
    QPushButton* OKBtn = nullptr;      // the default button; Escape closes the box too

    // The notices file of the packages: beside the executable on Windows
    // (the zip and the installer put THIRD-PARTY-NOTICES.txt there), the
    // .deb's copyright file elsewhere.
    //   Windows, C:\Tools\dprbackup\dprbackup.exe => "C:\Tools\dprbackup\THIRD-PARTY-NOTICES.txt"
    //   Linux                                     => "/usr/share/doc/dprbackup/copyright"
    static QString NoticesPath();
};
