// The options a command takes: which files beyond the classic ones a project's
// list holds, how the backup folder is laid out, and how many earlier backups
// are kept. All off, a command is the classic one. The options are kept in the
// settings file's section [Options], one key each; the options dialog is built
// from kOptionRows, so a new on/off option is one member and one row.
#pragma once

#include <string>
#include <vector>

namespace dpr {

class SettingsFile;

struct Options {
    // FireMonkey's and Lazarus's form files as well as CLX's and VCL's.
    bool forms = false;
    // The project's companion files after the resource file: the files beside
    // the project source with its name and kCompanionExtensions.
    bool companions = false;
    // The include and resource files that the project source's head and each
    // listed unit name ({$I}, {$INCLUDE}, {$R}, {$RESOURCE}), and those the
    // include files name in turn; each once, after the file that names it.
    // An include file is looked for in the project's search paths as well.
    bool includes = false;
    // The backup folder keeps each file at its path under the deepest folder
    // that holds every listed file.
    bool folders = false;
    // Every unit the project uses: the units' own uses clauses followed, with
    // the project's search paths.
    bool allUnits = false;
    // The number of snapshots kept in the backup folder; 0 keeps none (one backup, replaced).
    int history = 0;

    friend bool operator==(const Options&, const Options&) = default;
};

// One on/off option: its key in [Options], its check box's caption in the
// options dialog, and its member.
struct OptionRow {
    const char* key;
    const char* caption;
    bool Options::*member;
};

// The on/off options, in the dialog's order (top to bottom).
inline constexpr OptionRow kOptionRows[] = {
    {"Forms", "FireMonkey と Lazarus のフォームも (.fmx, .lfm)", &Options::forms},
    {"Companions", "プロジェクトの付随ファイルも (.dproj, .dof, .cfg, .dsk, .lpi)", &Options::companions},
    {"Includes", "インクルードファイルとリソースも ({$I} {$R})", &Options::includes},
    {"Folders", "フォルダ構成を保つ", &Options::folders},
    {"AllUnits", "使われているユニットもすべて", &Options::allUnits},
};

// The settings file's section of the options, and the key of the one number
// among them, Options::history.
inline constexpr const char* kOptionsSection = "Options";
inline constexpr const char* kHistoryKey = "History";

// The form files' extensions: CLX's and VCL's, and with allFrameworks those of
// FireMonkey and Lazarus after them.
//   FormExtensions(false) => ".dfm", ".xfm"
//   FormExtensions(true)  => ".dfm", ".xfm", ".fmx", ".lfm"
std::vector<std::string> FormExtensions(bool allFrameworks);
// The form files' extensions that options list: FormExtensions(options.forms).
std::vector<std::string> FormExtensions(const Options& options);

// The options in ini's [Options]: a key that is missing or no number is off
// (SettingsFile::ReadBool); History is the number kept, 0 when it is missing,
// no number or below 0.
//   "[Options]\r\nIncludes=1\r\nHistory=5\r\n" => includes, history 5
Options ReadOptions(const SettingsFile& ini);
// Writes every key of options into ini's [Options] ("1"/"0", History as a
// number), unless all are off and the file holds none of the keys: a file
// without the section then stays as it is. Raises EWriteError as SettingsFile does.
void WriteOptions(const SettingsFile& ini, const Options& options);

} // namespace dpr
