// TOKBottomDlg: the path settings dialog (start folder and save folder) and its settings file.
#pragma once

#include "forms/Dialog.h"
#include <string>

class QPushButton;
class QGroupBox;
class QRadioButton;
class QLineEdit;
class QToolButton;

class TOKBottomDlg : public forms::Dialog {
    Q_OBJECT
public:
    explicit TOKBottomDlg(QWidget* parent = nullptr);
    ~TOKBottomDlg() override;

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QToolButton* SpeedButton2 = nullptr;

    // The committed settings.
    bool FOpenCurrent = true;
    std::string FOpenDir;
    bool FSaveSame = true;
    std::string FSaveDir;

    // The start-up work: load the settings, fill the controls, set the working
    // directory to the start folder and build the main window's tree.
    void FormCreate();
    // Writes the committed settings to the settings file that FormCreate read.
    void FormDestroy();

    // The save choice and the save-folder text as the controls show them (bytes).
    bool SaveChoiceOther() const;
    std::string SaveFolderText() const;

    // Validates the folder texts whose "その他" choice is selected and refreshes
    // the main window's save-choice label.
    void CheckPaths();
    // Commits the controls when result is 1 (OK), restores them from the fields otherwise.
    void FormClose(int result) override;

    // The click handlers. They run on a user click and whenever Select() changes
    // the selection, never for a button that already was selected.
    virtual void RadioButton1Click();
    virtual void RadioButton2Click();
    virtual void RadioButton3Click();
    virtual void RadioButton4Click();
    // Browse for the start folder / the save folder with the folder picker.
    void SpeedButton1Click();
    void SpeedButton2Click();

    // Selects a radio button the way a click does: when it was not selected, it
    // becomes selected (its partner is cleared) and its click handler runs.
    void Select(QRadioButton* button);

    // The start folder and the save folder as the text boxes show them (bytes).
    std::string Edit1Path() const;
    std::string Edit2Path() const;

    // The settings file read and written: the path set here, or, while none is
    // set, dpr::SettingsPath(). Tests point it into a temporary folder.
    static void SetSettingsPath(const std::string& path);
    static std::string SettingsPath();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The settings file, fixed at start-up (FormCreate) from the executable's
    // path as the program was started: an update that replaces or removes the
    // executable while the program runs must not move it.
    std::string FIniFile;

    // Places each group box's controls at their design places within the box's content area.
    void LayOutGroups();
    void Browse(QLineEdit* edit, QRadioButton* other);
    void SetPath(QLineEdit* edit, const std::string& path);
};

extern TOKBottomDlg* OKBottomDlg;
