// The program's three windows as a fixture of the window tests.
#pragma once

#include <QToolButton>

#include <functional>
#include <string>

#include "engine/file_system.h"
#include "app/startup.h"
#include "engine/path_text.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit5.h"
#include "tests/forms/form_test_support.h"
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
        delete OptionsDlg;
        OptionsDlg = nullptr;
        delete OKRightDlg;
        OKRightDlg = nullptr;
        delete OKBottomDlg;
        OKBottomDlg = nullptr;
        delete Form1;
        Form1 = nullptr;
        TOKBottomDlg::SetSettingsPath({});
    }

    void WriteSettings(const std::string& text) const { dir.Write("dprbackup.ini", text); }

    // Creates the windows as the program starts (app::CreateWindows), with dialog,
    // when given, as the settings dialog; the settings dialog reads the file and
    // sets the working directory.
    void Start(TOKBottomDlg* dialog = nullptr)
    {
        OKBottomDlg = dialog;
        app::CreateWindows();
    }

    // Shows the settings dialog modally and runs body inside it; returns the dialog's result.
    static int Modal(const std::function<void()>& body)
    {
        const Answering answer(OnceShown(OKBottomDlg, [body] {
            body();
            // A body that failed to close the dialog must not hang the test.
            if (OKBottomDlg->isVisible())
                OKBottomDlg->done(-1);
        }));
        return forms::RunModal(*OKBottomDlg);
    }

    // Browses with the given speed button and answers the picker: select picks a
    // node (nothing for the one selected), then the picker's OK or キャンセル.
    // Returns the working directory while the picker was shown.
    static std::string Browse(QToolButton* button, bool ok, const std::function<void()>& select = {})
    {
        std::string workDir = "(the picker was not shown)";
        const Answering answer(OnceShown(OKRightDlg, [ok, select, &workDir] {
            workDir = dpr::WorkDir();
            if (select)
                select();
            (ok ? OKRightDlg->OKBtn : OKRightDlg->CancelBtn)->click();
            if (OKRightDlg->isVisible())
                OKRightDlg->done(-1);
        }));
        button->click();
        return workDir;
    }
};

} // namespace form_test
