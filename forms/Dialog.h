// What the program's small dialogs share (the settings dialog, the options
// dialog, the folder picker and the About box): painted in the button face
// colour; centred on the screen, one control focused, each time shown; every
// way of closing through FormClose; Escape and the close box as キャンセル
// where the dialog has one.
#pragma once

#include <QDialog>

namespace forms {

class Dialog : public QDialog {
    Q_OBJECT
public:
    // What Escape and the close box do.
    enum class Escape {
        cancels, // end the dialog with the result 2, as キャンセル does
        closes,  // end it as QDialog does (the result 0), for a box without キャンセル
    };

    // Closing the dialog in any way (OK, キャンセル, Escape, the close box) comes
    // here: FormClose(result), then the dialog ends with result.
    void done(int result) override;
    void reject() override;

    // What the dialog does as it closes with result (1 OK, 2 キャンセル); nothing here.
    virtual void FormClose(int result);

protected:
    Dialog(QWidget* parent, Escape escape, Qt::WindowFlags flags = {});

    // The control that takes the focus each time the dialog is shown (OK mostly).
    void FocusOnShow(QWidget* control);

    void showEvent(QShowEvent* event) override;

private:
    Escape FEscape;
    QWidget* FFocused = nullptr;
};

} // namespace forms
