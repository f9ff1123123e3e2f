// TOptionsDlg: the options dialog: which files beyond the classic ones a
// project's list holds, kept in the settings file's own section [Options].
#pragma once

#include <QDialog>
#include <string>

#include "engine/scanner.h"

class QCheckBox;
class QPushButton;

class TOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsDlg(QWidget* parent = nullptr);
    ~TOptionsDlg() override;

    QCheckBox* CheckBox1 = nullptr; // FireMonkey's and Lazarus's forms
    QCheckBox* CheckBox2 = nullptr; // the project's companion files
    QCheckBox* CheckBox3 = nullptr; // include and resource files
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The committed options, all off until the settings file says otherwise.
    bool FForms = false;
    bool FCompanions = false;
    bool FIncludes = false;

    // Reads [Options] from the settings file (a missing key is off), fills the
    // check boxes and hands the form files' extensions to the main window.
    void FormCreate();
    // Writes [Options] when an option is on or the file holds the section
    // already: with all off, a file without it stays as it is.
    void FormDestroy();
    // Commits the check boxes when result is 1 (OK), restores them otherwise.
    void FormClose(int result);

    // The committed companion and include options, as a scan takes them.
    dpr::ScanOptions ScanOptions() const;

    // Closing the dialog in any way except OK gives the result 2.
    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Places the boxes and buttons for the captions' sizes in the current font.
    void LayOut();
    // Gives the main window the form files' extensions of the committed options.
    void ApplyToMainWindow() const;

    // The settings file, fixed at start-up as the settings dialog's is.
    std::string FIniFile;
};

extern TOptionsDlg* OptionsDlg;
