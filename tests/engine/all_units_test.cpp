// Every unit the project uses: the uses clauses read from a source's tokens as
// the compiler reads them, the search paths of the IDE's project files, and
// the scan that follows each unit's clauses to the units it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/directives.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "engine/scanner.h"
#include "engine/search_paths.h"
#include "engine/uses_clause.h"
#include "engine/xml_elements.h"
#include "platform/os.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using dpr::kBackUp;
using dpr::kShowFiles;
using dpr::kUnitFiles;
using dpr::SearchPaths;
using dpr::UsedUnit;
using testing_support::CommandRunner;
using testing_support::TempDir;
using List = std::vector<std::string>;
using Units = std::vector<UsedUnit>;

// The units that the uses clauses of text name, as the scan reads them.
Units UsesOf(const std::string& text)
{
    Units units;
    dpr::UsesReader uses([&](const UsedUnit& u) { units.push_back(u); });
    dpr::DirectiveReader reader([](const dpr::Directive&) {}, [&](const dpr::Token& t) { uses.Take(t); });
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t to = text.find('\n', from);
        if (to == std::string::npos)
            to = text.size();
        reader.Feed(std::string_view(text).substr(from, to - from));
        reader.EndLine();
        from = to + 1;
    }
    uses.Finish();
    return units;
}

TEST(UsesReader, EveryClauseNamesItsUnitsAsTheCompilerReadsThem)
{
    const struct {
        const char* what;
        std::string text;
        Units expected;
    } cases[] = {
        {"a program's clause, its last unit too", "program P;\nuses\n  Forms,\n  Main;\nbegin\nend.",
         {{"Forms", ""}, {"Main", ""}}},
        {"in-clauses, a doubled quote, a form comment",
         "uses\n  U1 in 'sub\\U1.pas' {Form1},\n  U2 in 'it''s.pas',\n  U3;",
         {{"U1", "sub\\U1.pas"}, {"U2", "it's.pas"}, {"U3", ""}}},
        {"dotted names", "uses System.SysUtils, Vcl . Forms, Data.DB;",
         {{"System.SysUtils", ""}, {"Vcl.Forms", ""}, {"Data.DB", ""}}},
        {"a unit's interface and implementation clauses",
         "unit A;\ninterface\nuses B, C;\ntype T = Integer;\nimplementation\nuses D;\nend.",
         {{"B", ""}, {"C", ""}, {"D", ""}}},
        {"comments of each kind hide their names",
         "uses // X, Y,\n  B, { C, } (* D, *) E { F;\n G, } (* H;\n *) ;\nuses I;",
         {{"B", ""}, {"E", ""}, {"I", ""}}},
        {"a word uses in a comment or a string starts no clause",
         "{ uses A; } // uses B;\ns := 'uses C;'; (* uses D; *)\nuses E;", {{"E", ""}}},
        {"conditionals read both ways",
         "uses\n  {$IFDEF UNIX}cthreads,{$ENDIF}\n  {$IFDEF WINDOWS}Windows{$ELSE}BaseUnix{$ENDIF}, SysUtils;",
         {{"cthreads", ""}, {"Windows", ""}, {"BaseUnix", ""}, {"SysUtils", ""}}},
        {"a clause that one way ends goes on in the other",
         "uses A, {$IFDEF X} B; {$ELSE} C, D; {$ENDIF}\nconst E = 1;",
         {{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}}},
        {"a whole clause in each way", "{$IFNDEF X} uses A, B; {$ELSE} uses C; {$ENDIF} uses D;",
         {{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}}},
        {"(*$ *) conditionals count too", "uses (*$IFDEF X*) A, (*$ENDIF*) B;", {{"A", ""}, {"B", ""}}},
        {"a clause cut short by the end of the text", "uses A, B", {{"A", ""}, {"B", ""}}},
        {"a section's word ends a clause missing its ;", "uses A, B\nimplementation\nX := 1;",
         {{"A", ""}, {"B", ""}}},
        {"names in capitals, as written", "USES Unit1 IN 'U1.PAS', UNIT2;", {{"Unit1", "U1.PAS"}, {"UNIT2", ""}}},
        {"a name cut by a dot at the end names nothing", "uses A., B;", {{"B", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UsesOf(c.text), c.expected);
    }
}

TEST(XmlElements, EachElementAtItsEndWithItsAttributesTextAndParent)
{
    List seen;
    dpr::ReadXmlElements("<?xml version=\"1.0\"?><!-- <no/> --><a k='1'><b x=\"&amp;&#92;&#x5C;&lt;\">t&amp;u &bad; "
                         "&#xD800;</b><c/><d><![CDATA[<raw>]]></d>text<e>cut",
                         [&](const dpr::XmlElement& e) {
                             std::string attributes;
                             for (const auto& [key, value] : e.attributes)
                                 attributes += key + "=" + value + " ";
                             seen.push_back(e.name + " (" + attributes + ") '" + e.text + "' in " + e.parent);
                         });
    EXPECT_EQ(seen, (List{"b (x=&\\\\< ) 't&u &bad; &#xD800;' in a", "c () '' in a", "d () '<raw>' in a",
                          "e () 'cut' in a", "a (k=1 ) '' in "}));
}

TEST(SearchPaths, EachProjectFileGivesItsPathsWithTheProjectsOwnMacros)
{
    const std::string dproj =
        "\xEF\xBB\xBF<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\r\n"
        "  <PropertyGroup>\r\n"
        "    <Config Condition=\"'$(Config)'==''\">Debug</Config>\r\n"
        "    <Platform Condition=\"'$(Platform)'==''\">Win32</Platform>\r\n"
        "  </PropertyGroup>\r\n"
        "  <PropertyGroup Condition=\"'$(Base)'!=''\">\r\n"
        "    <LibRoot>..\\lib</LibRoot>\r\n"
        "    <DCC_UnitSearchPath>..\\common;$(LibRoot)\\units;$(BDS)\\source;C:\\Comps;"
        "$(DCC_UnitSearchPath)</DCC_UnitSearchPath>\r\n"
        "    <DCC_IncludePath>inc;%INCLUDES%;$(DCC_IncludePath)</DCC_IncludePath>\r\n"
        "  </PropertyGroup>\r\n"
        "  <PropertyGroup Condition=\"'$(Cfg_2)'!=''\">\r\n"
        "    <DCC_UnitSearchPath>dbg\\$(Platform)\\$(Config);&quot;spaced dir&quot;;"
        "$(DCC_UnitSearchPath)</DCC_UnitSearchPath>\r\n"
        "    <DCC_IncludePath>$(DCC_UnitSearchPath);$(MSBuildProjectDirectory)\\own</DCC_IncludePath>\r\n"
        "  </PropertyGroup>\r\n"
        "  <ItemGroup>\r\n"
        "    <BuildConfiguration Include=\"Base\"><Key>Base</Key></BuildConfiguration>\r\n"
        "    <BuildConfiguration Include=\"Release\"><Key>Cfg_1</Key></BuildConfiguration>\r\n"
        "  </ItemGroup>\r\n"
        "  <ProjectExtensions><BorlandProject><Platforms>\r\n"
        "    <Platform value=\"Win32\">True</Platform><Platform value=\"Win64\">False</Platform>\r\n"
        "  </Platforms></BorlandProject></ProjectExtensions>\r\n"
        "</Project>\r\n";
    const std::string lpi =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG><ProjectOptions>\n"
        "  <BuildModes><Item1 Name=\"Default\" Default=\"True\"/>\n"
        "    <Item2 Name=\"Release\"><CompilerOptions><SearchPaths>\n"
        "      <OtherUnitFiles Value=\"release/units\"/>\n"
        "    </SearchPaths></CompilerOptions></Item2>\n"
        "  </BuildModes>\n"
        "</ProjectOptions>\n<CompilerOptions><SearchPaths>\n"
        "  <IncludeFiles Value=\"$(ProjOutDir);include\"/>\n"
        "  <OtherUnitFiles Value=\"units;../shared;$(LazarusDir)/lcl\"/>\n"
        "  <SrcPath Value=\"$(ProjPath)/other\"/>\n"
        "  <UnitOutputDirectory Value=\"lib/$(TargetCPU)-$(TargetOS)\"/>\n"
        "</SearchPaths></CompilerOptions></CONFIG>\n";
    const struct {
        const char* what;
        SearchPaths found;
        SearchPaths expected;
    } cases[] = {
        {".dproj: every configuration's, each platform and configuration, the project's own values",
         dpr::DprojSearchPaths(dproj, "Main"),
         {{"..\\common", "..\\lib\\units", "C:\\Comps", "dbg\\Win32\\Debug", "dbg\\Win32\\Release",
           "dbg\\Win64\\Debug", "dbg\\Win64\\Release", "spaced dir"},
          {"inc", "..\\common", "..\\lib\\units", "C:\\Comps", "dbg\\Win32\\Debug", "dbg\\Win32\\Release",
           "dbg\\Win64\\Debug", "dbg\\Win64\\Release", "spaced dir", ".\\own"}}},
        {".lpi: every build mode's, $(ProjPath) the project's folder",
         dpr::LpiSearchPaths(lpi), {{"release/units", "units", "../shared", "./other"}, {"include"}}},
        {".dof: SearchPath for units and include files alike",
         dpr::DofSearchPaths("[Compiler]\r\nA=8\r\n[Directories]\r\nOutputDir=\r\n"
                             "SearchPath=$(DELPHI)\\Lib;..\\common;units\r\n"),
         {{"..\\common", "units"}, {"..\\common", "units"}}},
        {".dof without the key", dpr::DofSearchPaths("[Directories]\r\nOutputDir=out\r\n"), {}},
        {".cfg: -U and -I, quoted or not, either case",
         dpr::CfgSearchPaths("-$A8\r\n-U\"..\\common;units\"\r\n-u$(DELPHI)\\Lib\r\n-IInc\r\n-LUrtl\r\n-i'x'\r\n"),
         {{"..\\common", "units"}, {"Inc", "'x'"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.found.units, c.expected.units);
        EXPECT_EQ(c.found.includes, c.expected.includes);
    }
}

// Where the system's lookups ignore case, a list holds names as written: both
// sides are compared upper-cased there.
List Folded(List l)
{
    if (os::kNamesIgnoreCase)
        for (std::string& s : l)
            s = os::upper_case(s, os::PathCodePage());
    return l;
}

List Scan(const TempDir& dir, const std::string& project, dpr::Options options, int mode = kBackUp)
{
    CommandRunner w;
    w.FOptions = options;
    w.FExtensions = dpr::FormExtensions(options);
    w.FProjectFile = dir / project;
    w.FMode = mode;
    EXPECT_TRUE(w.CollectFiles());
    return dir.Relative(w.FileList());
}

// A project whose units use units beyond its clause: B only through A, a loop
// between A and B, C named by an in-clause in a sub-folder and used by B as
// "C", D in the project's folder and in a search path (the project's is the
// one), E only in two search paths (each is kept), F beside the unit that
// names it, the runtime library's units nowhere.
TEST(AllUnits, EachUnitsClausesAreFollowedToTheUnitsTheyName)
{
    TempDir dir;
    dir.Write("P/Main.dpr",
              "program Main;\r\nuses\r\n  SysUtils,\r\n  A,\r\n  C in 'sub\\C.pas' {Form1},\r\n  Last;\r\n"
              "{$R *.res}\r\nbegin\r\nend.\r\n");
    dir.Write("P/Main.res");
    dir.Write("P/Main.dof", "[Directories]\r\nSearchPath=..\\lib1;..\\lib2\r\n");
    dir.Write("P/A.pas", "unit A;\r\ninterface\r\nuses System.SysUtils, B;\r\nimplementation\r\nuses D, E;\r\nend.\r\n");
    dir.Write("P/A.dfm");
    dir.Write("P/B.pas", "unit B;\r\ninterface\r\nuses A, C;\r\nimplementation\r\nend.\r\n");
    dir.Write("P/sub/C.pas", "unit C;\r\ninterface\r\nuses F;\r\nimplementation\r\nend.\r\n");
    dir.Write("P/sub/C.dfm");
    dir.Write("P/sub/F.pas", "unit F;\r\ninterface\r\nimplementation\r\nend.\r\n");
    dir.Write("P/C.pas", "unit C; { not the project's C }");
    dir.Write("P/D.pas", "unit D;");
    dir.Write("P/Last.pas", "unit Last;");
    dir.Write("lib1/D.pas", "unit D; { hidden by the project's }");
    dir.Write("lib1/E.pas", "unit E;");
    dir.Write("lib2/e.pas", "unit E;");
    dir.Write("P/Unused.pas", "unit Unused;");
    const List all = {"P/Main.dpr", "P/Main.res", "P/A.pas", "P/A.dfm", "P/sub/C.pas", "P/sub/C.dfm",
                      "P/Last.pas", "P/B.pas", "P/D.pas", "lib1/E.pas", "lib2/e.pas", "P/sub/F.pas"};
    EXPECT_EQ(Folded(Scan(dir, "P/Main.dpr", {.allUnits = true})), Folded(all));
    EXPECT_EQ(Folded(Scan(dir, "P/Main.dpr", {.allUnits = true}, kShowFiles)), Folded(all));
    EXPECT_EQ(Folded(Scan(dir, "P/Main.dpr", {.allUnits = true}, kUnitFiles)),
              Folded({"P/A.pas", "P/sub/C.pas", "P/Last.pas", "P/B.pas", "P/D.pas", "lib1/E.pas", "lib2/e.pas",
                      "P/sub/F.pas"}));
    // Off, the list is the classic one: the plain names before a comma only.
    EXPECT_EQ(Scan(dir, "P/Main.dpr", {}), (List{"P/Main.dpr", "P/Main.res", "P/A.pas", "P/A.dfm", "P/sub/C.pas",
                                                 "P/sub/C.dfm"}));
    EXPECT_EQ(Scan(dir, "P/Main.dpr", {}, kUnitFiles), (List{"P/A.pas", "P/sub/C.pas"}));
}

TEST(AllUnits, NamesAreFoundAsTheCompilerLooksForThem)
{
    const struct {
        const char* what;
        std::string unit;    // P/u/U.pas, which the project source names
        List files;          // what else there is
        const char* dproj;   // the search path of P/Main.dproj
        List expected;       // after P/Main.dpr and P/u/U.pas
    } cases[] = {
        {"the project's folder before the search path and the unit's own",
         "uses X;", {"P/X.pas", "lib/X.pas", "P/u/X.pas"}, "lib", {"P/X.pas"}},
        {"the search path before the unit's own folder", "uses X;", {"lib/X.pas", "P/u/X.pas"}, "lib",
         {"lib/X.pas"}},
        {"the unit's own folder last", "uses X;", {"P/u/X.pas"}, "lib", {"P/u/X.pas"}},
        {"names and folders in another case, as Windows finds them", "uses x;", {"Lib/X.PAS"}, "LIB",
         {"Lib/X.PAS"}},
        {"Free Pascal's own extension", "uses X;", {"lib/X.pp"}, "lib", {"lib/X.pp"}},
        {"a dotted name when its file exists", "uses System.SysUtils, My.Tools;", {"P/My.Tools.pas"}, "lib",
         {"P/My.Tools.pas"}},
        {"a unit's in-clause, from its own folder", "uses X in 'x\\X.pas';", {"P/u/x/X.pas", "P/x/X.pas"}, "lib",
         {"P/u/x/X.pas"}},
        {"a unit that names itself", "uses U;", {"P/U.pas"}, "lib", {}},
        {"$(Platform) in the search path", "uses X;", {"lib/Win32/X.pas"}, "lib\\$(Platform)",
         {"lib/Win32/X.pas"}},
        {"a search path that needs the IDE's library is not followed", "uses X;", {"lib/X.pas"},
         "$(BDSLIB)\\..\\..\\lib", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("P/Main.dpr", "uses\r\n  U in 'u\\U.pas';\r\nbegin\r\nend.\r\n");
        dir.Write("P/u/U.pas", "unit U;\r\ninterface\r\n" + c.unit + "\r\nimplementation\r\nend.\r\n");
        dir.Write("P/Main.dproj", std::string("<Project><PropertyGroup><Platform>Win32</Platform>"
                                              "<DCC_UnitSearchPath>..\\") +
                                      c.dproj + "</DCC_UnitSearchPath></PropertyGroup></Project>");
        for (const std::string& f : c.files)
            dir.Write(f, "unit X;");
        List expected = {"P/Main.dpr", "P/u/U.pas"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(Folded(Scan(dir, "P/Main.dpr", {.allUnits = true})), Folded(expected));
    }
}

// With every unit, a unit is read whole: the files its directives name after
// its first "begin" are listed too (an include in an assembler routine,
// Lazarus' resource include in the initialization), and the project source's
// own after its "begin"; the include files it names are read whole as well.
TEST(AllUnits, DirectivesAnywhereInAUnitNameTheirFiles)
{
    TempDir dir;
    dir.Write("Main.dpr", "uses\n  Unit1 in 'Unit1.pas';\nbegin\n  {$I main.inc}\nend.\n");
    dir.Write("Unit1.pas", "unit Unit1;\ninterface\nimplementation\nprocedure P; assembler;\nasm\n  {$I asm.inc}\n"
                           "end;\nprocedure Q;\nbegin\n  S := '{$I no.inc}'; // {$I no.inc}\nend;\n"
                           "initialization\n  {$I unit1.lrs}\nend.\n");
    dir.Write("asm.inc", "begin {$I deep.inc}");
    for (const char* f : {"main.inc", "unit1.lrs", "deep.inc", "no.inc"})
        dir.Write(f);
    const dpr::Options both{.includes = true, .allUnits = true};
    EXPECT_EQ(Scan(dir, "Main.dpr", both),
              (List{"Main.dpr", "Unit1.pas", "asm.inc", "deep.inc", "unit1.lrs", "main.inc"}));
    // Includes alone reads each file up to its first "begin", as it always has.
    EXPECT_EQ(Scan(dir, "Main.dpr", {.includes = true}), (List{"Main.dpr", "Unit1.pas", "asm.inc"}));
}

TEST(AllUnits, IncludeFilesAreLookedForInTheSearchPaths)
{
    TempDir dir;
    dir.Write("P/Main.dpr", "{$I defs.inc}\nuses\n  U in 'U.pas';\nbegin\nend.\n");
    dir.Write("P/Main.lpi", "<CONFIG><CompilerOptions><SearchPaths><IncludeFiles Value=\"../inc\"/>"
                            "<OtherUnitFiles Value=\"../units\"/></SearchPaths></CompilerOptions></CONFIG>");
    dir.Write("P/U.pas", "unit U;\n{$I unitdefs.inc}\ninterface\nimplementation\n{$R extra.res}\nend.\n");
    dir.Write("inc/defs.inc");
    dir.Write("units/unitdefs.inc");
    dir.Write("inc/extra.res"); // resources are looked for as before: not here
    EXPECT_EQ(Scan(dir, "P/Main.dpr", {.includes = true}), (List{"P/Main.dpr", "inc/defs.inc", "P/U.pas",
                                                                 "units/unitdefs.inc"}));
}

TEST(AllUnits, JapaneseNamesAreFoundAsTheDiskHoldsThem)
{
    // A unit saved in CP932 names a unit in CP932; one saved in UTF-8, in UTF-8.
    const os::CodePage& cp = os::PathCodePage();
    const auto name = [&](const char* utf8) { return os::from_utf8(utf8, cp); };
    for (const std::string& uses : {std::string("uses \x95\x5C\x8E\xA6;"), "uses " + name("表示") + ";"}) {
        SCOPED_TRACE(uses);
        TempDir dir;
        dir.Write("Main.dpr", "uses\r\n  U in 'U.pas';\r\nbegin\r\nend.\r\n");
        dir.Write("U.pas", "unit U;\r\ninterface\r\n" + uses + "\r\nimplementation\r\nend.\r\n");
        dir.Write(name("表示.pas"), "unit x;");
        EXPECT_EQ(Scan(dir, "Main.dpr", {.allUnits = true}), (List{"Main.dpr", "U.pas", name("表示.pas")}));
    }
}

} // namespace
