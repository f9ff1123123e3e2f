// TOKBottomDlg: the path settings dialog (start folder and save folder) and its settings file.
#pragma once

#include <QDialog>
#include <string>

class QPushButton;
class QGroupBox;
class QRadioButton;
class QLineEdit;
class QToolButton;

class TOKBottomDlg : public QDialog {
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
    // Writes the committed settings to the settings file.
    void FormDestroy();

    // The save choice and the save-folder text as the controls show them (bytes).
    bool SaveChoiceOther() const;
    std::string SaveFolderText() const;
};

extern TOKBottomDlg* OKBottomDlg;
