// The options for a modern project: every framework's forms, the project's
// companion files, and the include and resource files its sources name. Off,
// the list and the backup are the classic ones; on, each adds its files in
// its place, and a BackUp holds them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/directives.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "engine/scanner.h"
#include "platform/os.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif
#endif

namespace {

using dpr::kBackUp;
using dpr::kShowFiles;
using dpr::kUnitFiles;
using testing_support::CommandRunner;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;
using List = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

// A FireMonkey project: .fmx forms, a .dproj with its .dproj.local; each unit
// names its form as a resource ({$R *.fmx}).
const Files kFireMonkey = {
    {"Fmx/Main.dpr",
     "program Main;\r\n\r\nuses\r\n  System.StartUpCopy,\r\n  FMX.Forms,\r\n  Unit1 in 'Unit1.pas' {Form1},\r\n"
     "  Unit2 in 'Unit2.pas' {Frame2: TFrame};\r\n\r\n{$R *.res}\r\n\r\nbegin\r\n  Application.Initialize;\r\nend.\r\n"},
    {"Fmx/Main.res", "res"},
    {"Fmx/Main.dproj", "<Project/>"},
    {"Fmx/Main.dproj.local", "<BorlandProject/>"},
    {"Fmx/Main.identcache", "cache"},
    {"Fmx/Unit1.pas", "unit Unit1;\r\ninterface\r\nimplementation\r\n{$R *.fmx}\r\nend.\r\n"},
    {"Fmx/Unit1.fmx", "object Form1: TForm1\r\nend\r\n"},
    {"Fmx/Unit2.pas", "unit Unit2;\r\ninterface\r\nimplementation\r\n{$R *.fmx}\r\nend.\r\n"},
    {"Fmx/Unit2.fmx", "object Frame2: TFrame2\r\nend\r\n"},
};

// A Lazarus-style project: .lfm forms and the .lpi; the session file (.lps)
// is no part of the project.
const Files kLazarus = {
    {"Laz/Project1.dpr",
     "program Project1;\n\n{$mode objfpc}{$H+}\n\nuses\n  Interfaces, Forms,\n  MainForm in 'MainForm.pas' {Form1};\n\n"
     "{$R *.res}\n\nbegin\n  Application.Run;\nend.\n"},
    {"Laz/Project1.res", "res"},
    {"Laz/Project1.lpi", "<CONFIG/>"},
    {"Laz/Project1.lps", "<CONFIG/>"},
    {"Laz/MainForm.pas", "unit MainForm;\n{$mode objfpc}{$H+}\ninterface\nimplementation\n{$R *.lfm}\nend.\n"},
    {"Laz/MainForm.lfm", "object Form1: TForm1\nend\n"},
};

// A VCL project with the older companion files, an include file in its
// source, one outside its folder named by a unit, and further resources.
const Files kVcl = {
    {"Vcl/app/Main.dpr",
     "program Main;\r\n\r\n{$I jedi.inc}\r\n\r\nuses\r\n  Vcl.Forms,\r\n  Unit1 in 'Unit1.pas' {Form1},\r\n"
     "  Unit2 in 'Unit2.pas',\r\n  Unit3 in 'Unit3.pas';\r\n\r\n{$R *.res}\r\n{$R 'icons.res'}\r\n"
     "{$R 'v.res' 'v.rc'}\r\n\r\nbegin\r\nend.\r\n"},
    {"Vcl/app/Main.res", "res"},
    {"Vcl/app/Main.dof", "[Compiler]"},
    {"Vcl/app/Main.cfg", "-$A8"},
    {"Vcl/app/jedi.inc", "{$DEFINE JEDI}\r\n"},
    {"Vcl/app/Unit1.pas", "unit Unit1;\r\ninterface\r\nimplementation\r\n{$R *.dfm}\r\nend.\r\n"},
    {"Vcl/app/Unit1.dfm", "object Form1: TForm1\r\nend\r\n"},
    {"Vcl/app/Unit2.pas", "unit Unit2;\r\n{$I ..\\common\\defs.inc}\r\ninterface\r\nimplementation\r\nend.\r\n"},
    {"Vcl/common/defs.inc", "{$DEFINE DEFS}\r\n"},
    {"Vcl/app/Unit3.pas", "unit Unit3;\r\n{$INCLUDE 'jedi.inc'}\r\ninterface\r\nimplementation\r\nend.\r\n"},
    {"Vcl/app/icons.res", "icons"},
    {"Vcl/app/v.res", "v"},
    {"Vcl/app/v.rc", "1 VERSIONINFO"},
    {"Vcl/app/unused.inc", "not named"},
};

using dpr::Options;
constexpr Options kOff{};
constexpr Options kForms{.forms = true};
constexpr Options kCompanions{.companions = true};
constexpr Options kIncludes{.includes = true};
constexpr Options kAll{.forms = true, .companions = true, .includes = true};

// A project to write to disk, the options to scan it with, and the outcome. The paths in expected
// serve twice: as the list in its order, and as keys into project for the content that each backup
// copy must have.
struct Case {
    const char* what;
    // A pointer, so that the rows share the file maps above instead of each holding a copy.
    const Files* project;
    std::string source; // the project source, as in project
    Options options;
    List expected;      // the files listed, as in project, in order
};

void Apply(CommandRunner& w, Options o)
{
    w.SetOptions(o);
}

// Takes each project through a direct scan, a BackUp, a ShowFiles and a UnitFiles with the same
// runner, and compares the list after every step. The scan lists full paths, the commands bare
// names.
TEST(ProjectOptions, EachOptionAddsItsFilesToTheListAndTheBackup)
{
    // The order within a row is part of the check: project source, its .res, companions, then
    // files in the order in which the sources name them, with a unit's form and includes right
    // after that unit. The VCL project names icons.res, v.res and v.rc after its uses clause, so
    // they follow the last unit. Files in the maps that nothing names, such as unused.inc,
    // Main.identcache and Project1.lps, are in no row and must stay out even with all options on.
    const Case cases[] = {
        {"FireMonkey, all off: no form at all, as the classic program", &kFireMonkey, "Fmx/Main.dpr", kOff,
         {"Fmx/Main.dpr", "Fmx/Main.res", "Fmx/Unit1.pas", "Fmx/Unit2.pas"}},
        {"FireMonkey, forms", &kFireMonkey, "Fmx/Main.dpr", kForms,
         {"Fmx/Main.dpr", "Fmx/Main.res", "Fmx/Unit1.pas", "Fmx/Unit1.fmx", "Fmx/Unit2.pas", "Fmx/Unit2.fmx"}},
        {"FireMonkey, companions after the resource file", &kFireMonkey, "Fmx/Main.dpr", kCompanions,
         {"Fmx/Main.dpr", "Fmx/Main.res", "Fmx/Main.dproj", "Fmx/Main.dproj.local", "Fmx/Unit1.pas",
          "Fmx/Unit2.pas"}},
        {"FireMonkey, includes: each unit's {$R *.fmx} names its form", &kFireMonkey, "Fmx/Main.dpr", kIncludes,
         {"Fmx/Main.dpr", "Fmx/Main.res", "Fmx/Unit1.pas", "Fmx/Unit1.fmx", "Fmx/Unit2.pas", "Fmx/Unit2.fmx"}},
        {"FireMonkey, all: each file once", &kFireMonkey, "Fmx/Main.dpr", kAll,
         {"Fmx/Main.dpr", "Fmx/Main.res", "Fmx/Main.dproj", "Fmx/Main.dproj.local", "Fmx/Unit1.pas", "Fmx/Unit1.fmx",
          "Fmx/Unit2.pas", "Fmx/Unit2.fmx"}},
        {"Lazarus, all off", &kLazarus, "Laz/Project1.dpr", kOff,
         {"Laz/Project1.dpr", "Laz/Project1.res", "Laz/MainForm.pas"}},
        {"Lazarus, forms", &kLazarus, "Laz/Project1.dpr", kForms,
         {"Laz/Project1.dpr", "Laz/Project1.res", "Laz/MainForm.pas", "Laz/MainForm.lfm"}},
        {"Lazarus, companions", &kLazarus, "Laz/Project1.dpr", kCompanions,
         {"Laz/Project1.dpr", "Laz/Project1.res", "Laz/Project1.lpi", "Laz/MainForm.pas"}},
        {"Lazarus, all", &kLazarus, "Laz/Project1.dpr", kAll,
         {"Laz/Project1.dpr", "Laz/Project1.res", "Laz/Project1.lpi", "Laz/MainForm.pas", "Laz/MainForm.lfm"}},
        {"VCL, all off", &kVcl, "Vcl/app/Main.dpr", kOff,
         {"Vcl/app/Main.dpr", "Vcl/app/Main.res", "Vcl/app/Unit1.pas", "Vcl/app/Unit1.dfm", "Vcl/app/Unit2.pas",
          "Vcl/app/Unit3.pas"}},
        {"VCL, forms adds nothing to a VCL project", &kVcl, "Vcl/app/Main.dpr", kForms,
         {"Vcl/app/Main.dpr", "Vcl/app/Main.res", "Vcl/app/Unit1.pas", "Vcl/app/Unit1.dfm", "Vcl/app/Unit2.pas",
          "Vcl/app/Unit3.pas"}},
        {"VCL, companions", &kVcl, "Vcl/app/Main.dpr", kCompanions,
         {"Vcl/app/Main.dpr", "Vcl/app/Main.res", "Vcl/app/Main.dof", "Vcl/app/Main.cfg", "Vcl/app/Unit1.pas",
          "Vcl/app/Unit1.dfm", "Vcl/app/Unit2.pas", "Vcl/app/Unit3.pas"}},
        {"VCL, includes: in the order named, each after the file naming it, jedi.inc once", &kVcl,
         "Vcl/app/Main.dpr", kIncludes,
         {"Vcl/app/Main.dpr", "Vcl/app/Main.res", "Vcl/app/jedi.inc", "Vcl/app/Unit1.pas", "Vcl/app/Unit1.dfm",
          "Vcl/app/Unit2.pas", "Vcl/common/defs.inc", "Vcl/app/Unit3.pas", "Vcl/app/icons.res", "Vcl/app/v.res",
          "Vcl/app/v.rc"}},
        {"VCL, all", &kVcl, "Vcl/app/Main.dpr", kAll,
         {"Vcl/app/Main.dpr", "Vcl/app/Main.res", "Vcl/app/Main.dof", "Vcl/app/Main.cfg", "Vcl/app/jedi.inc",
          "Vcl/app/Unit1.pas", "Vcl/app/Unit1.dfm", "Vcl/app/Unit2.pas", "Vcl/common/defs.inc", "Vcl/app/Unit3.pas",
          "Vcl/app/icons.res", "Vcl/app/v.res", "Vcl/app/v.rc"}},
    };
    for (const Case& c : cases) {
        // Names the row in each failure message, since all rows run inside one test.
        SCOPED_TRACE(c.what);
        // A new folder for each row, so a backup made by one row cannot turn up in the next.
        TempDir dir;
        for (const auto& [path, content] : *c.project)
            dir.Write(path, content);
        const std::string project = dir / c.source;
        const std::string folder = dpr::FolderOf(project);
        List full;
        List bare;
        Files copies;
        for (const std::string& f : c.expected) {
            full.push_back(dpr::UniversalPath(dir / f));
            bare.push_back(dpr::NameOf(full.back()));
            // The backup is flat, so copies is keyed by the bare name. That works because no row
            // expects two files of one name; such a pair would need the "~" rule tested further
            // down. at() throws if a row expects a path that its project does not hold.
            copies[bare.back()] = c.project->at(f);
        }

        CommandRunner w;
        Apply(w, c.options);
        // No command runs for this first scan, so the project file and the mode are set by hand.
        w.FProjectFile = project;
        w.FMode = kBackUp;
        ASSERT_TRUE(w.CollectFiles());
        EXPECT_EQ(w.FileList(), full);

        // A BackUp copies exactly these files under their bare names; ShowFiles shows them.
        w.selected = project;
        // From here on the runner works from selected, and the list changes from full paths to
        // bare names.
        w.RunCommand(kBackUp);
        EXPECT_FALSE(w.NoticeVisible());
        EXPECT_EQ(w.FileList(), bare);
        // The folder is named after the project's folder and the project, and lies inside the
        // project's folder: Vcl/app/Main.dpr is backed up to Vcl/app/app_Main_backup.
        const std::string backup =
            folder + dpr::Delimiter() + dpr::NameOf(folder) + "_" + dpr::WithExt(dpr::NameOf(project), "") + "_backup";
        // Comparing the whole snapshot catches an extra file in the backup as well as a missing or
        // altered one.
        EXPECT_EQ(Snapshot(backup), copies);
        // The backup folder now lies within the project's folder, and the list must be the same as
        // before it existed.
        w.RunCommand(kShowFiles);
        EXPECT_EQ(w.FileList(), bare);

        // UnitFiles stays units only.
        w.RunCommand(kUnitFiles);
        // Taken from the expected list by extension, so the project source, forms, companions and
        // included files all drop out, whatever the options.
        List units;
        for (const std::string& name : bare)
            if (dpr::ExtOf(name) == ".pas")
                units.push_back(name);
        EXPECT_EQ(w.FileList(), units);
    }
}

// The files that a source with the given text names, as a scan lists them:
// the source is the one unit of a project whose folder holds the named files.
// With allUnits the unit is read whole, for its uses clauses as well.
List NamedBy(const std::string& unitText, bool allUnits)
{
    TempDir dir;
    for (const char* f : {"a.inc", "b.inc", "c.inc", "r.res", "r.rc", "noext.inc", "bare.res", "it's.inc",
                          "sub/d.inc", "sub/e.inc", "e.inc", "Unit1.res", "Unit1.dfm"})
        dir.Write(f, f);
    dir.Write("Main.dpr", "uses\n  Unit1 in 'Unit1.pas';\nbegin\n");
    dir.Write("Unit1.pas", unitText);
    CommandRunner w;
    w.FOptions.includes = true;
    w.FOptions.allUnits = allUnits;
    w.FExtensions.clear();
    w.FProjectFile = dir / "Main.dpr";
    EXPECT_TRUE(w.CollectFiles());
    List names = dir.Relative(w.FileList());
    if (!names.empty())
        names.erase(names.begin()); // Main.dpr
    return names;
}

TEST(ProjectOptions, OnlyRealDirectivesNameFiles)
{
    const struct {
        const char* what;
        std::string text;
        List expected;
        List whole = {}; // read whole (allUnits), when it differs
    } cases[] = {
        {"the forms", "{$I a.inc}{$INCLUDE b.inc}{$i 'c.inc'}{$R r.res}{$RESOURCE 'bare.res'}",
         {"Unit1.pas", "a.inc", "b.inc", "c.inc", "r.res", "bare.res"}},
        {"(*$ *) is a directive too", "(*$I a.inc*) (*$R 'r.res' *)", {"Unit1.pas", "a.inc", "r.res"}},
        {"two names: the resource and its script", "{$R 'r.res' 'r.rc'}", {"Unit1.pas", "r.res", "r.rc"}},
        {"default extensions", "{$I noext}{$R bare}", {"Unit1.pas", "noext.inc", "bare.res"}},
        {"a doubled quote in a quoted name", "{$I 'it''s.inc'}", {"Unit1.pas", "it's.inc"}},
        {"a quote right after the letter", "{$I'a.inc'}{$R'r.res'}{$INCLUDE'b.inc'}{$RESOURCE'bare.res'}",
         {"Unit1.pas", "a.inc", "r.res", "b.inc", "bare.res"}},
        {"* is the unit's own name", "{$R *.res} {$R *.dfm}", {"Unit1.pas", "Unit1.res", "Unit1.dfm"}},
        {"a directive across lines", "{$I\n  a.inc\n}", {"Unit1.pas", "a.inc"}},
        {"inside // comments", "// {$I a.inc}\n{$I b.inc}", {"Unit1.pas", "b.inc"}},
        {"inside (* *) comments, over lines", "(* {$I a.inc}\n {$I c.inc} *) {$I b.inc}", {"Unit1.pas", "b.inc"}},
        {"inside braces comments", "{ see (*$I a.inc*) } {$I b.inc}", {"Unit1.pas", "b.inc"}},
        {"inside strings", "s := '{$I a.inc}'; t := '(*$I c.inc*)'; {$I b.inc}", {"Unit1.pas", "b.inc"}},
        {"a string ends with its line", "s := 'open\n{$I a.inc}", {"Unit1.pas", "a.inc"}},
        {"a doubled quote keeps the string open", "s := 'it''s {$I a.inc}'; {$I b.inc}", {"Unit1.pas", "b.inc"}},
        {"switches and conditionals", "{$I+}{$I-}{$R-}{$IFDEF X}{$IF Y}{$IFNDEF Z}{$INLINE ON}{$RANGECHECKS ON}"
                                      "{$IOCHECKS ON}{$ENDIF}",
         {"Unit1.pas"}},
        {"the body of a conditional is listed", "{$IFDEF X}{$I a.inc}{$ELSE}{$I b.inc}{$ENDIF}",
         {"Unit1.pas", "a.inc", "b.inc"}},
        {"compiler texts", "{$I %DATE%}{$I %FPCVERSION%}", {"Unit1.pas"}},
        {"a missing file is skipped", "{$I missing.inc}{$R 'gone.res' 'gone.rc'}{$I a.inc}", {"Unit1.pas", "a.inc"}},
        {"each file once, in any case", "{$I a.inc}{$I A.INC}{$I a.inc}{$R r.res}{$R r.res}",
         {"Unit1.pas", "a.inc", "r.res"}},
        {"the reading stops at the first begin unless it reads the whole unit",
         "{$I a.inc}\nprocedure P;\nbegin\n{$I b.inc}\nend;", {"Unit1.pas", "a.inc"}, {"Unit1.pas", "a.inc", "b.inc"}},
        {"a begin in a comment, a string or a longer word does not stop it",
         "{ begin } // begin\n'begin' BeginUpdate begins (* begin *)\n{$I a.inc}", {"Unit1.pas", "a.inc"}},
        {"from the naming file's folder first, then the project's", "{$I sub\\d.inc}", {"Unit1.pas", "sub/d.inc"}},
        {"names in any case, as Windows finds them", "{$I SUB\\D.INC}{$R R.RES}", {"Unit1.pas", "sub/d.inc", "r.res"}},
    };
    // Where the system's lookups ignore case, the list holds names as written.
    const auto folded = [](List l) {
        for (std::string& s : l)
            s = os::kNamesIgnoreCase ? os::upper_case(s, os::PathCodePage()) : s;
        return l;
    };
    for (const bool allUnits : {false, true}) {
        SCOPED_TRACE(allUnits ? "read whole, with every unit" : "read up to the first begin");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(folded(NamedBy(c.text, allUnits)), folded(allUnits && !c.whole.empty() ? c.whole : c.expected));
        }
    }
}

TEST(ProjectOptions, IncludeFilesAreFollowedFromTheirOwnFolderAndLoopsEnd)
{
    TempDir dir;
    dir.Write("Main.dpr", "{$I sub\\d.inc}\n{$I self.inc}\n{$I ping.inc}\nbegin\n");
    dir.Write("Main.res", "");
    // d.inc names e.inc, found beside d.inc before the project's own e.inc.
    dir.Write("sub/d.inc", "{$I e.inc}\n");
    dir.Write("sub/e.inc", "{$R 'icons.res'}\n{$I deeper}\n");
    dir.Write("sub/deeper.inc", "");
    dir.Write("e.inc", "");
    dir.Write("icons.res", ""); // not beside sub/e.inc: from the project's folder
    dir.Write("self.inc", "{$I self.inc}\n");
    dir.Write("ping.inc", "{$I pong.inc}\n");
    dir.Write("pong.inc", "{$I ping.inc}\n{$I missing.inc}\n");
    CommandRunner w;
    w.FOptions.includes = true;
    w.FProjectFile = dir / "Main.dpr";
    ASSERT_TRUE(w.CollectFiles());
    List expected;
    for (const char* f : {"Main.dpr", "Main.res", "sub/d.inc", "sub/e.inc", "icons.res", "sub/deeper.inc",
                          "self.inc", "ping.inc", "pong.inc"})
        expected.push_back(dpr::UniversalPath(dir / f));
    EXPECT_EQ(w.FileList(), expected);
}

#ifndef _WIN32
TEST(ProjectOptions, AnIncludeReachedAgainThroughALinkIsListedOnce)
{
    // loop leads back to the project's folder: loop/x.inc is x.inc itself.
    TempDir dir;
    dir.Write("Main.dpr", "{$I x.inc}\nbegin\n");
    dir.Write("x.inc", "{$I loop/x.inc}\n{$I loop/loop/y.inc}\n");
    dir.Write("y.inc", "{$I loop/y.inc}\n");
    ASSERT_EQ(::symlink(".", (dir / "loop").c_str()), 0);
    CommandRunner w;
    w.FOptions.includes = true;
    w.FProjectFile = dir / "Main.dpr";
    ASSERT_TRUE(w.CollectFiles());
    EXPECT_EQ(w.FileList(), (List{dir / "Main.dpr", dir / "x.inc", dir / "loop/loop/y.inc"}));
}
#endif

#ifdef __linux__
// Named files that are no regular files (a named pipe nobody writes, a device:
// /dev/zero and /dev/urandom give bytes without end, and opening some devices
// does something of its own) are neither listed, nor copied, nor opened to
// find out what they are: the scan and the copy go on with the others. The
// pipes and a device of the test's own are watched for any opening.
TEST(ProjectOptions, NamedFilesThatAreNoRegularFilesAreNeitherListedNorOpened)
{
    TempDir dir;
    const std::string project = dir.Write(
        "P/Main.dpr", "{$I pipe.inc}\n{$I /dev/zero}\n{$I /dev/urandom}\n{$I zero.inc}\n{$R pipe.res}\n{$I ok.inc}\n"
                      "uses\n  U in 'U.pas' {Form1};\nbegin\n");
    dir.Write("P/ok.inc", "{$I pipe2.inc}");
    dir.Write("P/U.pas", "unit U; {$R *.dfm}");
    std::vector<std::string> watched;
    for (const char* fifo : {"pipe.inc", "pipe2.inc", "pipe.res", "Main.dproj", "U.dfm"}) {
        watched.push_back(dir / (std::string("P/") + fifo));
        ASSERT_EQ(::mkfifo(watched.back().c_str(), 0644), 0) << fifo;
    }
    // A device node of the test's own where it may make one (/dev/zero's
    // numbers), else a link to /dev/zero, which is not watched: others open it.
    const std::string zero = dir / "P/zero.inc";
    if (::mknod(zero.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0)
        watched.push_back(zero);
    else
        ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    std::map<int, std::string> watches;
    for (const std::string& path : watched) {
        const int wd = ::inotify_add_watch(events, path.c_str(), IN_OPEN);
        ASSERT_GE(wd, 0) << path;
        watches[wd] = path;
    }

    CommandRunner w;
    w.FOptions.includes = true;
    w.FOptions.companions = true;
    w.selected = project;
    w.RunCommand(kShowFiles);
    EXPECT_EQ(w.FileList(), (List{"Main.dpr", "ok.inc", "U.pas"}));
    w.RunCommand(kBackUp);
    EXPECT_EQ(w.FileList(), (List{"Main.dpr", "ok.inc", "U.pas"}));
    EXPECT_FALSE(w.NoticeVisible());
    const Files backup = Snapshot(dir / "P/P_Main_backup");
    EXPECT_EQ(backup.size(), 3u);
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = ::read(events, buffer, sizeof buffer);
    std::string opened;
    for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        opened += watches[e->wd] + " ";
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    EXPECT_EQ(opened, "") << "opened";
    ::close(events);
}
#endif

#ifdef _WIN32
// On Windows a device is named by a DOS device's name in any folder (nul.inc
// is the NUL device), and under Wine the devices of the Unix side lie on the
// Z: drive: none of them is listed or copied, and the others are.
TEST(ProjectOptions, NamedDevicesAreNeitherListedNorCopied)
{
    TempDir dir;
    std::string source = "{$I nul.inc}\n{$I con}\n{$R aux.res}\n{$I COM1.inc}\n{$I ok.inc}\n";
    // Wine's view of the Unix devices, where it has one.
    if (dpr::IsFile("Z:\\dev\\zero"))
        source += "{$I Z:\\dev\\zero}\n{$I Z:\\dev\\urandom}\n";
    const std::string project = dir.Write("P/Main.dpr", source + "uses\n  U in 'U.pas';\nbegin\n");
    dir.Write("P/ok.inc", "{$I lpt1.inc}");
    dir.Write("P/U.pas", "unit U;");
    CommandRunner w;
    w.FOptions.includes = true;
    w.selected = project;
    w.RunCommand(kShowFiles);
    EXPECT_EQ(w.FileList(), (List{"Main.dpr", "ok.inc", "U.pas"}));
    w.RunCommand(kBackUp);
    EXPECT_EQ(w.FileList(), (List{"Main.dpr", "ok.inc", "U.pas"}));
    EXPECT_FALSE(w.NoticeVisible());
    EXPECT_EQ(Snapshot(dir / "P/P_Main_backup").size(), 3u);
}
#endif

TEST(ProjectOptions, NamedFilesOfOneNameAreCopiedByTheTildeRule)
{
    // The project's defs.inc and the one beside the unit in sub: the one listed
    // first gets the "~", the last keeps the name, as for units.
    TempDir dir;
    const std::string project =
        dir.Write("P/Main.dpr", "{$I defs.inc}\nuses\n  U in 'sub\\U.pas';\nbegin\n");
    dir.Write("P/defs.inc", "project's");
    dir.Write("P/sub/U.pas", "unit U; {$I defs.inc}");
    dir.Write("P/sub/defs.inc", "unit's");
    CommandRunner w;
    w.FOptions.includes = true;
    w.selected = project;
    w.RunCommand(kBackUp);
    // The "~" goes before the extension. The list shows the names of the copies, so it tells the
    // two files apart as well.
    EXPECT_EQ(w.FileList(), (List{"Main.dpr", "defs~.inc", "U.pas", "defs.inc"}));
    const Files backup = Snapshot(dir / "P/P_Main_backup");
    // The contents show which file got which name; the list alone would look the same if the two
    // were swapped.
    EXPECT_EQ(backup.at("defs~.inc"), "project's");
    EXPECT_EQ(backup.at("defs.inc"), "unit's");
    // Four files for four listed names: neither defs.inc has overwritten the other.
    EXPECT_EQ(backup.size(), 4u);
}

TEST(ProjectOptions, JapaneseNamesAreFoundAsTheDiskHoldsThem)
{
    // A unit saved on Windows in CP932 names its files in CP932, whose second
    // bytes read as ASCII: "}" in マ (83 7D), "\" in 表 and ソ (95 5C, 83 5C).
    // The same names written in the system's page are read as they are.
    const os::CodePage& cp = os::PathCodePage();
    const auto name = [&](const char* utf8) { return os::from_utf8(utf8, cp); };
    const std::string cp932Unit = "unit U;\r\n{ \x83\x7D }\r\n{$I '\x95\x5C\x8E\xA6.inc'}\r\n"
                                  "{$R \x83\x5C\x81\x5B\x83\x58\\\x90\xDD\x92\xE8.res}\r\n";
    const std::string ownUnit = "unit U;\r\n{ " + name("マ") + " }\r\n{$I '" + name("表示.inc") + "'}\r\n{$R " +
                                name("ソース") + "\\" + name("設定.res") + "}\r\n";
    for (const std::string& unit : {cp932Unit, ownUnit}) {
        TempDir dir;
        dir.Write("Main.dpr", "uses\r\n  U in 'U.pas';\r\nbegin\r\n");
        dir.Write("U.pas", unit);
        for (const char* f : {"表示.inc", "ソース/設定.res"})
            dir.Write(name(f), f);
        CommandRunner w;
        w.FOptions.includes = true;
        w.FProjectFile = dir / "Main.dpr";
        ASSERT_TRUE(w.CollectFiles());
        EXPECT_EQ(w.FileList(), (List{dpr::UniversalPath(dir / "Main.dpr"), dpr::UniversalPath(dir / "U.pas"),
                                      dpr::UniversalPath(dir / name("表示.inc")),
                                      dpr::UniversalPath(dir / name("ソース/設定.res"))}));
    }
}

// Feeds the reader directly, without files or a project, so the code page is the one given here
// and does not depend on the system's.
TEST(DirectiveReader, ADoubleByteCharacterEndsNoCommentAndNoName)
{
    // In CP932, "マ" is 83 7D: its second byte is "}" and ends no comment.
    List names;
    // The reader calls back for each directive it completes. One directive can carry several
    // names, hence the loop over d.names.
    dpr::DirectiveReader reader(
        [&](const dpr::Directive& d) {
            for (const std::string& n : d.names)
                names.push_back(n);
        },
        os::CodePage::Cp932());
    reader.Feed("{ \x83\x7D } {$I '\x83\x7D.inc'} { \x83\x7D {$I no.inc} }");
    // Feed is given text without a line break, so the end of the line is reported separately.
    reader.EndLine();
    EXPECT_EQ(names, (List{"\x83\x7D.inc"}));
    // No word "begin" has come yet, so a scan would go on reading.
    EXPECT_FALSE(reader.AtBegin());
    // The double-byte character must not swallow the space after it or open anything, so that
    // "begin" is still seen as a word of its own, even with a semicolon right behind it.
    reader.Feed("x \x83\x7D begin;");
    EXPECT_TRUE(reader.AtBegin());
}

} // namespace
