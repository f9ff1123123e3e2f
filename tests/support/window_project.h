// The main window's test project: a project source naming two units, the
// first with its form files, and the lists the window shows for it. The
// window's tests and the command line's run it alike, so that both are held
// to the same lists.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

inline constexpr const char* kWindowProjectSource =
    "program Main;\n"
    "\n"
    "uses\n"
    "  QForms,\n"
    "  Unit1 in 'Unit1.pas' {Form1},\n"
    "  Unit2 in 'Unit2.pas';\n"
    "\n"
    "{$R *.res}\n"
    "\n"
    "begin\n"
    "end.\n";

// The list of ShowFiles and BackUp, and of UnitFiles, in the list's order.
inline const std::vector<std::string> kWindowProjectFiles{"Main.dpr",  "Main.res",  "Unit1.pas",
                                                          "Unit1.dfm", "Unit1.xfm", "Unit2.pas"};
inline const std::vector<std::string> kWindowProjectUnits{"Unit1.pas", "Unit2.pas"};

} // namespace testing_support
