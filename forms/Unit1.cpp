// TForm1: the main window.
#include "forms/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>

#include <utility>

#include "engine/browse.h"
#include "forms/AboutBox.h"
#include "forms/ErrorBox.h"
#include "forms/Modal.h"
#include "forms/OffThread.h"
#include "forms/ReturnClicks.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/WaitCursor.h"
#include "platform/os.h"

TForm1* Form1 = nullptr;

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, 75, 25);
    return button;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Form1"));
    move(244, 84);
    resize(500, 480);
    // clBackground: the palette's window colour.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);

    Button1 = MakeButton(client_, "Button1", QStringLiteral("BackUp"), 392, 24);
    Button2 = MakeButton(client_, "Button2", QStringLiteral("ShowFiles"), 392, 64);
    Button3 = MakeButton(client_, "Button3", QStringLiteral("UnitFiles"), 392, 104);
    Button4 = MakeButton(client_, "Button4", QStringLiteral("Exit"), 392, 160);

    ListBox1 = new QListWidget(client_);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(240, 8, 121, 97);
    ListBox1->setFocusPolicy(Qt::ClickFocus); // not a tab stop

    Label1 = new QLabel(QStringLiteral("Label1"), client_);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(240, 136);
    Label2 = new QLabel(QString::fromUtf8(dpr::kCopyFailedNotice), client_);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The notice keeps its place and width and takes a second line when its text needs one.
    Label2->setWordWrap(true);
    Label2->move(40, 8);
    Label2->hide();

    Frame41 = new TFrame4(client_);
    Frame41->setObjectName(QStringLiteral("Frame41"));
    Frame41->setGeometry(32, 192, 329, 209);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, ListBox1);
    setTabOrder(ListBox1, Button4);
    setTabOrder(Button4, Frame41);

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    BackUp1 = File1->addAction(QStringLiteral("&BackUp"));
    UnitFiles1 = File1->addAction(QStringLiteral("&UnitFiles"));
    N1 = File1->addSeparator();
    Exit1 = File1->addAction(QStringLiteral("&Exit"));
    Else1 = MainMenu1->addMenu(QStringLiteral("&Else"));
    ShowFile1 = Else1->addAction(QStringLiteral("&ShowFile"));
    N2 = Else1->addSeparator();
    Setting1 = Else1->addAction(QStringLiteral("Setting"));
    Options1 = Else1->addAction(QStringLiteral("Options"));
    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    About1 = Help1->addAction(QStringLiteral("&About"));

    // Every user action ends in the error box when it raises, and the window goes on.
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { forms::Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    on(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    on(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    on(Button4, &QPushButton::clicked, &TForm1::Button4Click);
    on(BackUp1, &QAction::triggered, &TForm1::Button1Click);
    on(UnitFiles1, &QAction::triggered, &TForm1::Button3Click);
    on(Exit1, &QAction::triggered, &TForm1::Button4Click);
    on(ShowFile1, &QAction::triggered, &TForm1::Button2Click);
    on(Setting1, &QAction::triggered, &TForm1::Setting1Click);
    on(Options1, &QAction::triggered, &TForm1::Options1Click);
    on(About1, &QAction::triggered, &TForm1::About1Click);

    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape_, &QShortcut::activated, Button4, &QPushButton::click);

    Frame41->OnDblClick = [this] { Frame41TreeView1DblClick(); };
    Frame41->OnKeyDown = [this](QKeyEvent* event) { Frame41TreeView1KeyDown(event); };

    forms::ClickOnReturn(this);
    client_->installEventFilter(this);
    FitLabels();
    Frame41->setFocus();
}

TForm1::~TForm1()
{
    client_->removeEventFilter(this);
    Frame41->OnDblClick = nullptr;
    Frame41->OnKeyDown = nullptr;
}

void TForm1::FitLabels()
{
    Label1->resize(Label1->sizeHint());
    Label2->resize(kNoticeWidth, Label2->heightForWidth(kNoticeWidth));
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing ends the event loop; the window stays on the screen until it is
    // destroyed, after the dialogs, so that a message from their end shows over
    // it. When the session ends, the window closes at once: a close refused then
    // would hold up the log-off.
    // A command that runs is cancelled first, and the close comes again once
    // it has stopped, which takes a moment; the end of the session cannot
    // wait for the event loop, so it waits here for the command to stop.
#if QT_CONFIG(sessionmanager)
    const bool sessionEnds = qApp->isSavingSession();
#else
    const bool sessionEnds = false;
#endif
    if (running_) {
        running_->Cancel();
        if (!sessionEnds) {
            closePending_ = true;
            event->ignore();
            return;
        }
        forms::WaitForOffThreadEnd();
    }
    QCoreApplication::exit(0);
    if (sessionEnds) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
}

void TForm1::showEvent(QShowEvent* event)
{
    FitLabels();
    QMainWindow::showEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // A label's new text asks its parent for a new layout.
    if (watched == client_ && event->type() == QEvent::LayoutRequest)
        FitLabels();
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormCreate()
{
    FMode = dpr::kBackUp;
    Frame41->FDirsOnly = false;
    SetOptions({});
}

void TForm1::FormDestroy()
{
    FExtensions.clear();
    Frame41->Clear();
}

void TForm1::Button1Click()
{
    forms::WaitCursor wait;
    RunCommand(dpr::kBackUp);
}

void TForm1::Button2Click()
{
    forms::WaitCursor wait;
    RunCommand(dpr::kShowFiles);
}

void TForm1::Button3Click()
{
    forms::WaitCursor wait;
    RunCommand(dpr::kUnitFiles);
}

void TForm1::Button4Click()
{
    close();
}

void TForm1::Setting1Click()
{
    // The dialog applies or discards its changes itself when it closes.
    if (OKBottomDlg)
        forms::RunModal(*OKBottomDlg);
}

void TForm1::Options1Click()
{
    // The dialog commits or restores its check boxes itself when it closes.
    if (OptionsDlg) {
        forms::RunModal(*OptionsDlg);
        TakeOptions();
    }
}

void TForm1::TakeOptions()
{
    if (OptionsDlg)
        SetOptions(OptionsDlg->FOptions);
}

void TForm1::About1Click()
{
    TAboutBox box(this);
    forms::RunModal(box);
}

void TForm1::Frame41TreeView1DblClick()
{
    Frame41->TreeView1DblClick();
    if (TFrame4::ImageIndex(Frame41->Selected()) == dpr::kProjectImage) {
        forms::WaitCursor wait;
        Run(FMode, true);
    }
}

void TForm1::Frame41TreeView1KeyDown(QKeyEvent* event)
{
    if (TFrame4::ImageIndex(Frame41->Selected()) == dpr::kFolderImage) {
        Frame41->TreeView1KeyDown(event);
    } else if (event && event->key() == Qt::Key_Return) {
        forms::WaitCursor wait;
        RunCommand(FMode);
    }
}

void TForm1::RunCommand(int mode)
{
    Run(mode, false);
}

dpr::CommandAnswers TForm1::Answers() const
{
    dpr::CommandAnswers answers;
    answers.selectedPath = Frame41->NodePath();
    if (OKBottomDlg) {
        answers.saveOther = OKBottomDlg->SaveChoiceOther();
        answers.saveText = OKBottomDlg->SaveFolderText();
    }
    return answers;
}

void TForm1::Run(int mode, bool openProject)
{
    TakeOptions();
    const dpr::CommandRequest request = Request(mode, openProject, Answers());
    dpr::CommandOutcome outcome;
    dpr::CommandProgress progress;
    // The command runs on a thread of its own; its outcome is shown here once
    // it has ended, and a close asked meanwhile follows then.
    struct Ended {
        TForm1* form;
        ~Ended()
        {
            form->running_ = nullptr;
            if (std::exchange(form->closePending_, false))
                QMetaObject::invokeMethod(form, [form = form] { form->close(); }, Qt::QueuedConnection);
        }
    } ended{this};
    running_ = &progress;
    try {
        forms::RunOffThread([&] { outcome = dpr::RunRequest(request, &progress); }, &progress, this,
                            [this] { Button4Click(); });
    } catch (...) {
        // The thread could not be had: the command did not run.
        outcome.raised = std::current_exception();
    }
    if (!outcome.cancelled) {
        Apply(request, outcome);
        ShowOutcome(outcome);
    }
    if (outcome.raised)
        std::rethrow_exception(outcome.raised);
}

void TForm1::ShowOutcome(const dpr::CommandOutcome& outcome)
{
    if (!outcome.folderNode.empty())
        Frame41->AddFolderBesideSelected(outcome.folderNode);
    if (outcome.files) {
        const os::CodePage& cp = os::PathCodePage();
        ListBox1->clear();
        for (const std::string& entry : *outcome.files)
            ListBox1->addItem(QString::fromStdString(os::to_utf8(entry, cp)));
    }
    Label2->setVisible(outcome.notice);
    Label2->setToolTip(outcome.notice ? FailureTip(outcome) : QString());
}

QString TForm1::FailureTip(const dpr::CommandOutcome& outcome)
{
    const os::CodePage& cp = os::PathCodePage();
    QString text = QStringLiteral("コピーに失敗したファイル: %1 個").arg(outcome.failedCount);
    for (const dpr::CopyFailure& f : outcome.failures)
        text += QStringLiteral("\n") + QString::fromStdString(os::to_utf8(f.path, cp)) + QStringLiteral(" : ") +
                QString::fromStdString(os::to_utf8(os::error_text(f.error), cp));
    if (outcome.failedCount > outcome.failures.size())
        text += QStringLiteral("\nほか %1 個").arg(outcome.failedCount - outcome.failures.size());
    // Plain text, whatever a name holds, on lines of their own.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}
