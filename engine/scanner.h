// The project source scanner: reads a project source up to the first line that
// mentions "begin", finds the unit sources its uses clause names, and lists
// them with their form files, as full paths of files that exist.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command_mode.h"
#include "platform/os.h"

namespace dpr {

// The file list of a command: full paths after the scan, bare names after the copy.
using FileList = std::vector<std::string>;

// One scan. It fills list: CollectFiles starts it anew once the project's
// folder is the working directory, and AddUnitFile appends to it (starting it
// when there is none yet).
class ProjectScanner {
public:
    // mode below kUnitFiles lists the whole project, kUnitFiles only the unit
    // sources; extensions are the form files' extensions, in order.
    ProjectScanner(int mode, const std::vector<std::string>& extensions, std::optional<FileList>& list);
    ProjectScanner(const ProjectScanner&) = delete;
    ProjectScanner& operator=(const ProjectScanner&) = delete;

    // Lists the files of projectFile and makes its folder the working
    // directory; false, with nothing done, when projectFile is no file. Raises
    // EFOpenError when the source cannot be read (before anything changes),
    // EInOutError when its folder cannot be made the working directory.
    bool CollectFiles(const std::string& projectFile);
    // Scans one line of the project source and calls AddUnitFile for every name found.
    void ParseUsesLine(std::string_view line);
    // Appends name (when it is an existing ".pas" file) and, by mode, its form files.
    void AddUnitFile(const std::string& name);

private:
    std::string FullPathOf(const std::string& name) const;
    std::optional<std::string> OnDiskFile(const std::string& name, bool isFull = false);
    bool IsFileAt(const std::string& fullPath) const;
    FileList& List();

    int mode_;
    const std::vector<std::string>& extensions_;
    std::optional<FileList>& list_;
    // The working directory of the scan, read once when the scan moves there:
    // where full paths are plain text against it (POSIX), each unit's full path
    // is worked out without asking for it again. Empty when the scanner is
    // used without CollectFiles.
    std::string dir_;
    // The folders read for lookups that ignore case.
    os::NameLookup names_;
};

// ProjectScanner(mode, extensions, list).CollectFiles(projectFile).
bool CollectFiles(const std::string& projectFile, int mode, const std::vector<std::string>& extensions,
                  std::optional<FileList>& list);

} // namespace dpr
