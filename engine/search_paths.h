// The project's search paths: the folders that the IDE's project files add to
// the compiler's search for units and include files, read from Main.dproj
// (DCC_UnitSearchPath, DCC_IncludePath, every configuration's), Main.lpi
// (OtherUnitFiles, SrcPath, IncludeFiles, every build mode's), Main.dof
// (SearchPath, for both) and Main.cfg (-U, -I). Each list is ';'-separated,
// each path relative to the project's folder. A path that needs what only
// the IDE or the system knows (an environment variable, the IDE's own folders
// and library path, any macro the project does not define) is left out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dpr {

struct SearchPaths {
    std::vector<std::string> units;    // where units are looked for, in order
    std::vector<std::string> includes; // where include files are looked for, in order

    bool operator==(const SearchPaths&) const = default;
};

// The paths of one list as written: split at ";", blanks and double quotes
// around each taken off, empty ones left out.
//   SplitPathList(" ..\common; \"lib\" ;;") => "..\common", "lib"
std::vector<std::string> SplitPathList(std::string_view list);

// The search paths that each kind of project file holds, from its text, in
// the order written. The macros the project's own values give are expanded:
// in a .dproj $(Platform) and $(Config) to each platform and configuration it
// has, $(Name) to each value of a property Name that it sets, and a path
// property's own name (its inherited value) to nothing, since every value of
// it is read anyway; in a .lpi $(ProjPath) to the project's folder.
//   "<DCC_UnitSearchPath>..\lib\$(Platform);$(BDS)\x;$(DCC_UnitSearchPath)</DCC_UnitSearchPath>"
//   with platforms Win32 and Win64 => units "..\lib\Win32", "..\lib\Win64"
SearchPaths DprojSearchPaths(std::string_view xml, std::string_view projectName);
SearchPaths LpiSearchPaths(std::string_view xml);
SearchPaths DofSearchPaths(std::string_view ini);
//   "-U\"..\common;units\"\r\n-Iinc\r\n" => units "..\common", "units"; includes "inc"
SearchPaths CfgSearchPaths(std::string_view text);

// The search paths of the project files beside projectFile, each read when
// existing (a case-ignoring lookup of a full path) finds it: those of the
// .dproj, then the .lpi, the .dof and the .cfg, each path once, as path text
// with the system's delimiters, still relative to the project's folder.
// Where paths are POSIX ones, a path with a drive or a server is left out.
SearchPaths ReadSearchPaths(const std::string& projectFile,
                            const std::function<std::optional<std::string>(const std::string&)>& existing);

} // namespace dpr
