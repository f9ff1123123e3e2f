// TForm1: the main window and the home of the command state.
#pragma once

#include <QMainWindow>
#include <string>
#include <vector>

#include "engine/command_state.h"
#include "engine/commands.h"

class QPushButton;
class QListWidget;
class QLabel;
class QMenu;
class QMenuBar;
class QAction;
class QCloseEvent;
class QKeyEvent;
class QShortcut;
class QShowEvent;
class TFrame4;

// The command state (FMode, FOptions, FExtensions, FProjectFile, FDestDir) is
// the window's dpr::CommandState; the window takes the options from the options
// dialog when it starts, when the dialog closes and when a command starts.
class TForm1 : public QMainWindow, public dpr::CommandState {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* Button1 = nullptr; // BackUp
    QPushButton* Button2 = nullptr; // ShowFiles
    QPushButton* Button3 = nullptr; // UnitFiles
    QPushButton* Button4 = nullptr; // Exit, the cancel button
    QListWidget* ListBox1 = nullptr;
    QLabel* Label1 = nullptr;       // the save choice
    QLabel* Label2 = nullptr;       // the copy-failure notice
    TFrame4* Frame41 = nullptr;

    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* BackUp1 = nullptr;
    QAction* UnitFiles1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Else1 = nullptr;
    QAction* ShowFile1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Setting1 = nullptr;
    QAction* Options1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* About1 = nullptr;

    // The command state's options (FOptions, FExtensions) as the options dialog committed them.
    void TakeOptions();
    // The command of the buttons and menu items (and of Return on a project node).
    void RunCommand(int mode);

    void FormCreate();
    void FormDestroy();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Setting1Click();
    void Options1Click();
    void About1Click();
    void Frame41TreeView1DblClick();
    void Frame41TreeView1KeyDown(QKeyEvent* event);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the tree and the settings dialog answer for a command.
    dpr::CommandAnswers Answers() const;
    // Runs a command in mode and shows its outcome, also when the command raises.
    void Run(int mode, bool openProject);
    // Shows what outcome changed: the folder node, the list and the notice.
    void ShowOutcome(const dpr::CommandOutcome& outcome);
    // The notice's tooltip: how many files failed, and the first few with the system's reason.
    static QString FailureTip(const dpr::CommandOutcome& outcome);

    // Labels sit at their design place: Label1 takes the size of its text,
    // Label2 its design width and the height its text needs at that width.
    void FitLabels();
    static constexpr int kNoticeWidth = 183;

    QWidget* client_ = nullptr;     // the client area below the menu bar
    QShortcut* escape_ = nullptr;   // Escape clicks Button4
    // The command running off the window thread, and a close asked meanwhile,
    // which cancels it and closes the window once it has stopped.
    dpr::CommandProgress* running_ = nullptr;
    bool closePending_ = false;
};

extern TForm1* Form1;
