// The proof that a backup brings a project back: Free Pascal (fpc -Mdelphi)
// builds each small project from its own folder and from its backup made with
// the folders kept and every unit (and the include files where it has some),
// and both programs print the same. With the options off, the backup is the
// classic one, byte for byte. Linux only: the compiler runs there.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/path_text.h"
#include "engine/scanner.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::CommandRunner;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;
using Files = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// The compiler's path, found on PATH; "" when it is not installed.
std::string Fpc()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        std::size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        const std::string candidate = dirs.substr(from, to - from) + "/fpc";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return {};
}

struct Run {
    bool ended = false; // within the deadline
    int status = -1;    // the exit status when it ended by itself
    std::string output; // what it wrote to stdout and stderr
};

// Runs argv in folder, with its output in a file, for at most two minutes.
Run RunIn(const std::string& folder, const std::vector<std::string>& argv)
{
    TempDir scratch;
    const std::string log = scratch / "output";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDONLY);
        if (fd < 0 || null < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::dup2(null, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    Run run;
    if (pid < 0)
        return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.output = ReadFile(log);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.ended = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadFile(log);
    return run;
}

// Builds the project source project (a full path) from its folder with flags
// into out, runs the program and gives what it printed; a failure of either
// is the test's.
std::string BuildAndRun(const std::string& fpc, const std::string& project, const std::vector<std::string>& flags,
                        const std::string& out)
{
    std::vector<std::string> argv{fpc, "-Mdelphi", "-vew", "-FE" + out, "-FU" + out};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.push_back(dpr::NameOf(project));
    const Run build = RunIn(dpr::FolderOf(project), argv);
    EXPECT_TRUE(build.ended) << "fpc did not end within two minutes:\n" << build.output;
    EXPECT_EQ(build.status, 0) << "fpc failed on " << project << ":\n" << build.output;
    if (build.status != 0)
        return "(no program)";
    const Run program = RunIn(out, {out + "/" + dpr::WithExt(dpr::NameOf(project), "")});
    EXPECT_TRUE(program.ended && program.status == 0) << program.output;
    return program.output;
}

// The project source's place in a backup that keeps the folders.
std::string FindIn(const std::string& backup, const std::string& name)
{
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(backup))
        if (e.is_regular_file() && e.path().filename() == name)
            return e.path().string();
    return {};
}

struct Project {
    const char* what;
    Files files;                    // relative to the test's folder; the project source is app/Main.dpr
    std::vector<std::string> flags; // the search paths the IDE would pass, as -Fu and -Fi
    bool includes;                  // the project has include files: Includes is on too
    std::vector<std::string> classic; // the files of the classic backup (options off)
    std::string output;             // what the program prints
};

// A unit with one function, <name>Text (the name after its last dot), that
// gives value; uses is its interface's clause, implUses its implementation's.
std::string Unit(const std::string& name, const std::string& uses, const std::string& value,
                 const std::string& implUses = "")
{
    const std::string function = name.substr(name.rfind('.') + 1) + "Text: string";
    return "unit " + name + ";\r\n\r\ninterface\r\n\r\n" + uses + "function " + function +
           ";\r\n\r\nimplementation\r\n\r\n" + implUses + "function " + function + ";\r\nbegin\r\n  Result := " +
           value + ";\r\nend;\r\n\r\nend.\r\n";
}

std::string Program(const std::string& head, const std::string& body)
{
    return "program Main;\r\n\r\n" + head + "\r\n\r\nbegin\r\n  WriteLn(" + body + ");\r\nend.\r\n";
}

const Project kProjects[] = {
    {"units in sub-folders named by in-clauses",
     {{"app/Main.dpr", Program("uses\r\n  U1 in 'units\\U1.pas',\r\n  U2 in 'units\\deep\\U2.pas';", "U1Text + U2Text")},
      {"app/units/U1.pas", Unit("U1", "", "'one '")},
      {"app/units/deep/U2.pas", Unit("U2", "", "'two'")}},
     {}, false, {"Main.dpr", "U1.pas", "U2.pas"}, "one two\n"},
    {"a ..\\common\\ unit, which uses a unit beside it",
     {{"app/Main.dpr", Program("uses\r\n  Common in '..\\common\\Common.pas';", "CommonText")},
      {"common/Common.pas", Unit("Common", "uses Helper;\r\n\r\n", "'common ' + HelperText")},
      {"common/Helper.pas", Unit("Helper", "", "'helper'")}},
     // Free Pascal looks for Helper in its search path only, not beside Common.
     {"-Fu../common"}, false, {"Main.dpr", "Common.pas"}, "common helper\n"},
    {"include files in a folder of their own, one through the include path, one inside a routine",
     {{"app/Main.dpr", Program("uses\r\n  U in 'U.pas';\r\n\r\n{$I inc\\config.inc}", "Greeting + UText")},
      {"app/Main.dproj", "<Project><PropertyGroup><DCC_IncludePath>..\\shared\\inc;$(DCC_IncludePath)"
                         "</DCC_IncludePath></PropertyGroup></Project>"},
      {"app/inc/config.inc", "const Greeting = 'hello ';\r\n"},
      {"app/U.pas", "unit U;\r\n\r\ninterface\r\n\r\nfunction UText: string;\r\n\r\nimplementation\r\n\r\n"
                    "function UText: string;\r\nbegin\r\n  {$I inc\\body.inc}\r\nend;\r\n\r\nend.\r\n"},
      {"app/inc/body.inc", "Result := {$I shared.inc};\r\n"},
      {"shared/inc/shared.inc", "'world'"}},
     {"-Fi../shared/inc"}, true, {"Main.dpr", "U.pas"}, "hello world\n"},
    {"a unit used only by another unit",
     {{"app/Main.dpr", Program("uses\r\n  A in 'A.pas';", "AText")},
      {"app/A.pas", Unit("A", "", "'a' + BText", "uses B;\r\n\r\n")},
      {"app/B.pas", Unit("B", "", "'b'")}},
     {}, false, {"Main.dpr", "A.pas"}, "ab\n"},
    {"a last plain unit, as Lazarus and many Delphi projects end their clause",
     {{"app/Main.dpr", Program("uses\r\n  Helper,\r\n  Last;", "HelperText + LastText")},
      {"app/Helper.pas", Unit("Helper", "", "'helper '")},
      {"app/Last.pas", Unit("Last", "", "'last'")}},
     {}, false, {"Main.dpr", "Helper.pas"}, "helper last\n"},
    {"a unit found only through a .dproj search path, with $(Platform) and the project's own value",
     {{"app/Main.dpr", Program("uses\r\n  Lib, Tools,\r\n  SysUtils;", "LibText + ' ' + ToolsText")},
      {"app/Main.dproj",
       "<Project><PropertyGroup><Platform Condition=\"'$(Platform)'==''\">Win32</Platform>"
       "<ToolsDir>..\\tools</ToolsDir></PropertyGroup><PropertyGroup Condition=\"'$(Base)'!=''\">"
       "<DCC_UnitSearchPath>..\\lib\\$(Platform);$(ToolsDir);$(BDS)\\lib;$(DCC_UnitSearchPath)</DCC_UnitSearchPath>"
       "</PropertyGroup></Project>"},
      {"lib/Win32/Lib.pas", Unit("Lib", "", "'lib'")},
      {"tools/Tools.pas", Unit("Tools", "", "'tools'")}},
     {"-Fu../lib/Win32", "-Fu../tools"}, false, {"Main.dpr"}, "lib tools\n"},
    {"a unit found only through an .lpi's search path",
     {{"app/Main.dpr", Program("uses\r\n  Shared, SysUtils;", "SharedText")},
      {"app/Main.lpi", "<?xml version=\"1.0\"?>\n<CONFIG><CompilerOptions><SearchPaths>"
                       "<OtherUnitFiles Value=\"../shared;$(LazarusDir)/lcl\"/>"
                       "</SearchPaths></CompilerOptions></CONFIG>\n"},
      {"shared/Shared.pas", Unit("Shared", "", "'shared'")}},
     {"-Fu../shared"}, false, {"Main.dpr"}, "shared\n"},
    {"a conditional uses clause, both ways kept",
     {{"app/Main.dpr", Program("uses\r\n  {$IFDEF FPC}FpcSide{$ELSE}DelphiSide{$ENDIF},\r\n  SysUtils;",
                               "{$IFDEF FPC}FpcSideText{$ELSE}DelphiSideText{$ENDIF}")},
      {"app/FpcSide.pas", Unit("FpcSide", "{$IFDEF UNIX}uses UnixPart;{$ELSE}uses WinPart;{$ENDIF}\r\n\r\n",
                               "'fpc ' + {$IFDEF UNIX}UnixPartText{$ELSE}WinPartText{$ENDIF}")},
      {"app/DelphiSide.pas", Unit("DelphiSide", "", "'delphi'")},
      {"app/UnixPart.pas", Unit("UnixPart", "", "'unix'")},
      {"app/WinPart.pas", Unit("WinPart", "", "'windows'")}},
     {}, false, {"Main.dpr"}, "fpc unix\n"},
    {"units that name the runtime library's units, and a dotted unit name",
     {{"app/Main.dpr", Program("uses\r\n  SysUtils, StrUtils, My.Tools,\r\n  Classes;",
                               "UpperCase(My.Tools.ToolsText)")},
      {"app/My.Tools.pas", Unit("My.Tools", "uses SysUtils, Math;\r\n\r\n", "'tools'")}},
     {}, false, {"Main.dpr", "My.Tools.pas"}, "TOOLS\n"},
};

TEST(CompiledBackup, EachProjectBuildsFromItsBackupAsFromItsFolder)
{
    const std::string fpc = Fpc();
    if (fpc.empty()) {
        if (std::getenv("CI"))
            FAIL() << "fpc is not installed; CI installs it (scripts/lib/common.sh)";
        GTEST_SKIP() << "fpc is not installed (Debian package fpc): the backups are not compiled";
    }
    for (const Project& p : kProjects) {
        SCOPED_TRACE(p.what);
        TempDir dir;
        TempDir out;
        for (const auto& [path, content] : p.files)
            dir.Write(path, content);
        const std::string project = dir / "app/Main.dpr";
        const std::string original = BuildAndRun(fpc, project, p.flags, out.Mkdir("original"));
        EXPECT_EQ(original, p.output);
        const std::string backup = dir / "app/app_Main_backup";

        // The options off: the classic backup, flat, byte for byte.
        CommandRunner w;
        w.selected = project;
        w.RunCommand(dpr::kBackUp);
        Files classic;
        for (const std::string& name : p.classic) {
            for (const auto& [path, content] : p.files)
                if (dpr::NameOf(path, dpr::Style::posix) == name)
                    classic[name] = content;
        }
        EXPECT_EQ(Snapshot(backup), classic);
        fs::remove_all(backup);

        // The folders kept and every unit: the backup builds the same program.
        w.FOptions.folders = true;
        w.FOptions.allUnits = true;
        w.FOptions.includes = p.includes;
        w.RunCommand(dpr::kBackUp);
        EXPECT_FALSE(w.NoticeVisible());
        const std::string copy = FindIn(backup, "Main.dpr");
        ASSERT_FALSE(copy.empty()) << "no Main.dpr in the backup";
        EXPECT_EQ(BuildAndRun(fpc, copy, p.flags, out.Mkdir("backup")), original);
    }
}

} // namespace

#endif
