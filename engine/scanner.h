// The project source scanner: reads a project source up to the first line that
// mentions "begin", finds the unit sources its uses clause names, and lists
// them with their form files, as full paths of files that exist. With the
// allUnits option it reads the project source and each unit whole, and
// follows every uses clause to the units the project uses.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command_mode.h"
#include "engine/options.h"
#include "engine/search_paths.h"
#include "engine/uses_clause.h"
#include "platform/os.h"

namespace dpr {

struct Directive;

// The file list of a command: full paths after the scan, bare names after the copy.
using FileList = std::vector<std::string>;

// The project options and desktop files the IDEs keep beside the project source.
inline const std::vector<std::string> kCompanionExtensions{".dproj", ".dproj.local", ".dof", ".cfg", ".dsk", ".lpi"};

// One scan. It fills list: CollectFiles starts it anew once the project's
// folder is the working directory, and AddUnitFile appends to it (starting it
// when there is none yet).
class ProjectScanner {
public:
    // mode below kUnitFiles lists the whole project, kUnitFiles only the unit
    // sources; extensions are the form files' extensions, in order.
    ProjectScanner(int mode, const std::vector<std::string>& extensions, std::optional<FileList>& list,
                   const Options& options = {});
    ProjectScanner(const ProjectScanner&) = delete;
    ProjectScanner& operator=(const ProjectScanner&) = delete;

    // Lists the files of projectFile and makes its folder the working
    // directory; false, with nothing done, when projectFile is no file. Raises
    // EFOpenError when the source cannot be read (before anything changes),
    // EInOutError when its folder cannot be made the working directory.
    bool CollectFiles(const std::string& projectFile);
    // Calls AddUnitFile for every file that one line of the project source names (dpr::UsesLineFiles).
    void ParseUsesLine(std::string_view line);
    // Appends name (when it is an existing ".pas" file) and, by mode, its form
    // files and the files its directives name.
    void AddUnitFile(const std::string& name);

private:
    // With allUnits: the project source in f read whole, each unit it names
    // listed and read in turn, then the units those name, until none is new.
    void CollectAllUnits(std::FILE* f);
    // A unit that namingFile's uses clause names: the project source's are
    // listed at once, a unit's once the project source is read (when every
    // in-clause of it is known).
    void TakeUsedUnit(const UsedUnit& unit, const std::string& namingFile);
    // The files a uses clause's unit may be, as the compiler looks for it.
    std::vector<std::string> FindUnit(const UsedUnit& unit, const std::string& namingFile);
    // The unit source folder + name with a unit's extension, as it lies on disk.
    std::optional<std::string> UnitIn(const std::string& folder, const std::string& name);
    // Lists the unit at fullPath once, with its form files, and reads it whole
    // for the files its directives name and the units its uses clauses name.
    void AddUnitSource(const std::string& fullPath);
    // The files that namingFile's directive names, each once, each include
    // file followed by the files it names in turn; depth counts the includes
    // on the way from the project source or the unit.
    void AddNamedFiles(const Directive& directive, const std::string& namingFile, int depth);
    void AddDirectivesOf(const std::string& fullPath, int depth);
    std::optional<std::string> Resolve(const std::string& name, const std::string& namingFile, bool resource);
    std::optional<std::string> ExistingFile(const std::string& path);
    bool MarkListed(const std::string& fullPath, bool named = false);

    std::string FullPathOf(const std::string& name) const;
    std::optional<std::string> OnDiskFile(const std::string& name, bool isFull = false);
    bool IsFileAt(const std::string& fullPath) const;
    FileList& List();

    int mode_;
    const std::vector<std::string>& extensions_;
    std::optional<FileList>& list_;
    Options options_;
    // The project source of CollectFiles; empty without it.
    std::string projectFile_;
    // The files listed so far, while directives are followed, by path
    // (upper-cased where names ignore case), and the named ones also by
    // identity (a path through a link to a listed file's folder): each named
    // file is listed once.
    std::set<std::string> listed_;
    std::set<os::FileId> listedIds_;
    // The working directory of the scan, read once when the scan moves there:
    // where full paths are plain text against it (POSIX), each unit's full path
    // is worked out without asking for it again. Empty when the scanner is
    // used without CollectFiles.
    std::string dir_;
    // The folders read for lookups that ignore case.
    os::NameLookup names_;
    // With allUnits or includes: the project's search paths, as full paths.
    SearchPaths searchPaths_;
    // With allUnits: the files the project source's in-clauses name, by the
    // unit's name (upper-cased), and the units' names yet to be looked up,
    // each with the file that names it.
    std::map<std::string, std::string> inClauses_;
    struct NamedUnit {
        UsedUnit unit;
        std::string namingFile;
    };
    std::deque<NamedUnit> pending_;
};

// ProjectScanner(mode, extensions, list, options).CollectFiles(projectFile).
bool CollectFiles(const std::string& projectFile, int mode, const std::vector<std::string>& extensions,
                  std::optional<FileList>& list, const Options& options = {});

} // namespace dpr
