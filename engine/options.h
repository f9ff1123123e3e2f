// The options a command takes: which files beyond the classic ones a project's
// list holds, how the backup folder is laid out, and how many earlier backups
// are kept. All off, a command is the classic one.
#pragma once

namespace dpr {

struct Options {
    // FireMonkey's and Lazarus's form files as well as CLX's and VCL's.
    bool forms = false;
    // The project's companion files after the resource file: the files beside
    // the project source with its name and kCompanionExtensions.
    bool companions = false;
    // The include and resource files that the project source's head and each
    // listed unit name ({$I}, {$INCLUDE}, {$R}, {$RESOURCE}), and those the
    // include files name in turn; each once, after the file that names it.
    bool includes = false;
    // The backup folder keeps each file at its path under the deepest folder
    // that holds every listed file.
    bool folders = false;
    // Every unit the project uses: the units' own uses clauses followed, with
    // the project's search paths.
    bool allUnits = false;
    // The number of snapshots kept in the backup folder; 0 keeps none (one backup, replaced).
    int history = 0;
};

} // namespace dpr
