// The program's three windows as a fixture of the window tests.
#pragma once

#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>

#include "engine/file_system.h"
#include "engine/path_text.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "tests/support/temp_dir.h"

namespace form_test {

// The three windows in the order of the program's start-up, with the settings
// file in a fresh temporary folder, destroyed in reverse when the test ends,
// however it ends. The working directory is put back afterwards.
class Program {
public:
    testing_support::TempDir dir;
    std::string ini = dir / "dprbackup.ini";

    explicit Program(std::string settings = {}) { TOKBottomDlg::SetSettingsPath(settings.empty() ? ini : settings); }
    ~Program()
    {
        delete OKRightDlg;
        OKRightDlg = nullptr;
        delete OKBottomDlg;
        OKBottomDlg = nullptr;
        delete Form1;
        Form1 = nullptr;
        TOKBottomDlg::SetSettingsPath({});
    }

    void WriteSettings(const std::string& text) const { dir.Write("dprbackup.ini", text); }

    // Creates the windows; the settings dialog reads the file and sets the working directory.
    void Start(TOKBottomDlg* dialog = nullptr)
    {
        Form1 = new TForm1;
        Form1->FormCreate();
        OKBottomDlg = dialog ? dialog : new TOKBottomDlg;
        OKBottomDlg->FormCreate();
        OKRightDlg = new TOKRightDlg;
        OKRightDlg->FormCreate();
    }

    // Shows the settings dialog modally and runs body inside it; returns the dialog's result.
    static int Modal(const std::function<void()>& body)
    {
        QTimer::singleShot(0, OKBottomDlg, [body] {
            body();
            // A body that failed to close the dialog must not hang the test.
            if (OKBottomDlg->isVisible())
                OKBottomDlg->done(-1);
        });
        return OKBottomDlg->exec();
    }

    // Browses with the given speed button and answers the picker: select picks a
    // node (nothing for the one selected), then the picker's OK or キャンセル.
    // Returns the working directory while the picker was shown.
    static std::string Browse(QToolButton* button, bool ok, const std::function<void()>& select = {})
    {
        std::string workDir = "(the picker was not shown)";
        QTimer::singleShot(0, OKRightDlg, [ok, select, &workDir] {
            workDir = dpr::WorkDir();
            if (select)
                select();
            (ok ? OKRightDlg->OKBtn : OKRightDlg->CancelBtn)->click();
            if (OKRightDlg->isVisible())
                OKRightDlg->done(-1);
        });
        button->click();
        return workDir;
    }
};

} // namespace form_test
