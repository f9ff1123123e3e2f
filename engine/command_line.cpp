// The command line's arguments and the request they make.
#include "engine/command_line.h"

#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>

#include "engine/command_state.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "engine/scanner.h"

namespace dpr {

const char* const kUsage =
    "usage: dprbackup --backup PROJECT.dpr [options]   back up the project (BackUp)\n"
    "       dprbackup --list   PROJECT.dpr [options]   print its files (ShowFiles)\n"
    "       dprbackup --units  PROJECT.dpr [options]   back up its unit sources (UnitFiles)\n"
    "       dprbackup --help | --version\n"
    "PROJECT may also be the IDE's project file (.dproj, .lpi) beside the source.\n"
    "options:\n"
    "  --here              into the project's own folder, whatever the settings\n"
    "  --save DIR          into DIR, which must exist\n"
    "  --options LIST      this run's options, in place of the settings file's: a comma\n"
    "                      list of forms, companions, includes, folders, allunits,\n"
    "                      history=N, or none\n"
    "  --settings FILE     read FILE instead of the program's settings file\n"
    "  --no-settings       read no settings file: the defaults\n"
    "  --quiet             print no list\n"
    "exit status: 0 done, 1 some copies failed, 2 the command failed, 64 wrong usage,\n"
    "130 cancelled (Ctrl-C, SIGTERM)\n";

namespace {

// The settings dialog's section and keys of the save choice.
const char* const kSave = "Save";
const char* const kEdit2 = "Edit2";
const char* const kRadioBtn = "RadioBtn";

std::string Lower(std::string_view s)
{
    std::string lower(s);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A count of history=N: decimal digits only, as an int.
std::optional<int> Count(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    long long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(n);
}

// Takes one argument after another; an option's value follows it or its "=".
class Arguments {
public:
    explicit Arguments(const std::vector<std::string>& args) : args_(args) {}
    bool More() const { return next_ < args_.size(); }
    // The next argument: an option's name (its "=value" kept apart) or a plain one.
    std::string Next()
    {
        std::string arg = args_[next_++];
        inline_.reset();
        if (arg.rfind("--", 0) == 0) {
            if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
                inline_ = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        return arg;
    }
    // The value of the option just taken.
    std::string Value(const std::string& option)
    {
        if (inline_)
            return *std::exchange(inline_, std::nullopt);
        if (!More())
            throw UsageError(option + " needs a value");
        return args_[next_++];
    }
    // An option without a value must not be given one.
    void NoValue(const std::string& option) const
    {
        if (inline_)
            throw UsageError(option + " takes no value");
    }

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    std::optional<std::string> inline_;
};

template <class T>
void SetOnce(std::optional<T>& field, T value, const std::string& option)
{
    if (field)
        throw UsageError(option + " given twice");
    field = std::move(value);
}

void SetOnce(bool& field, const std::string& option)
{
    if (field)
        throw UsageError(option + " given twice");
    field = true;
}

} // namespace

bool IsCommandLine(const std::vector<std::string>& args)
{
    return !args.empty() && args.front().rfind("--", 0) == 0;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    std::optional<int> mode;
    std::optional<std::string> project;
    std::optional<Options> options;
    bool help = false;
    bool version = false;
    Arguments in(args);
    while (in.More()) {
        const std::string arg = in.Next();
        if (arg == "--backup" || arg == "--list" || arg == "--units") {
            const int m = arg == "--backup" ? kBackUp : arg == "--list" ? kShowFiles : kUnitFiles;
            if (mode)
                throw UsageError("one command only: " + arg + " after another");
            mode = m;
            std::string path = in.Value(arg);
            if (path.empty())
                throw UsageError(arg + " needs a project");
            project = std::move(path);
        } else if (arg == "--here") {
            in.NoValue(arg);
            SetOnce(line.here, arg);
        } else if (arg == "--save") {
            std::string dir = in.Value(arg);
            if (dir.empty())
                throw UsageError("--save needs a folder");
            SetOnce(line.saveDir, std::move(dir), arg);
        } else if (arg == "--options") {
            SetOnce(options, ParseOptionList(in.Value(arg)), arg);
        } else if (arg == "--settings") {
            std::string file = in.Value(arg);
            if (file.empty())
                throw UsageError("--settings needs a file");
            SetOnce(line.settingsFile, std::move(file), arg);
        } else if (arg == "--no-settings") {
            in.NoValue(arg);
            SetOnce(line.noSettings, arg);
        } else if (arg == "--quiet") {
            in.NoValue(arg);
            SetOnce(line.quiet, arg);
        } else if (arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg.rfind("-", 0) == 0) {
            throw UsageError("unknown option " + arg);
        } else {
            throw UsageError("an argument without its option: " + arg);
        }
    }
    if (help) {
        line.action = CommandLine::Action::kHelp;
        return line;
    }
    if (version) {
        line.action = CommandLine::Action::kVersion;
        return line;
    }
    if (!mode)
        throw UsageError("no command: --backup, --list or --units");
    if (line.here && line.saveDir)
        throw UsageError("--here and --save together");
    if (line.settingsFile && line.noSettings)
        throw UsageError("--settings and --no-settings together");
    line.mode = *mode;
    line.project = std::move(*project);
    line.options = options;
    return line;
}

Options ParseOptionList(std::string_view list)
{
    Options options;
    if (Lower(list) == "none")
        return options;
    // An on/off option is named by its settings key in lower case (the options
    // table's rows), history by "history=N"; each may be given once.
    constexpr std::size_t kRows = std::size(kOptionRows);
    bool seen[kRows + 1] = {};
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item = Lower(list.substr(start, comma == std::string_view::npos ? comma : comma - start));
        std::size_t which = 0;
        while (which < kRows && item != Lower(kOptionRows[which].key))
            ++which;
        if (which < kRows) {
            options.*kOptionRows[which].member = true;
        } else if (item.rfind("history=", 0) == 0) {
            const std::optional<int> n = Count(std::string_view(item).substr(8));
            if (!n)
                throw UsageError("--options: history=N needs a count from 0: " + item);
            options.history = *n;
        } else if (item == "none") {
            throw UsageError("--options: none stands alone");
        } else {
            throw UsageError("--options: unknown option \"" + item + "\"");
        }
        if (seen[which])
            throw UsageError("--options: " + item + " given twice");
        seen[which] = true;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return options;
}

std::string ProjectSourceFor(const std::string& path)
{
    const std::string ext = Lower(ExtOf(path));
    if (ext != ".dproj" && ext != ".lpi")
        return path;
    const char* const order[2] = {ext == ".lpi" ? ".lpr" : ".dpr", ext == ".lpi" ? ".dpr" : ".lpr"};
    for (const char* sourceExt : order) {
        const std::string source = WithExt(path, sourceExt);
        if (IsFile(source))
            return source;
    }
    return WithExt(path, ".dpr");
}

SaveChoice ReadSaveChoice(const SettingsFile& settings)
{
    SaveChoice choice;
    choice.other = !settings.ReadBool(kSave, kRadioBtn, true);
    choice.folder = settings.ReadString(kSave, kEdit2, "");
    return choice;
}

CommandRequest CommandLineRequest(const CommandLine& line, const std::string& projectFile,
                                  const std::optional<std::string>& saveDir, const SettingsFile* settings)
{
    CommandAnswers answers;
    answers.selectedPath = projectFile;
    if (saveDir) {
        answers.saveOther = true;
        answers.saveText = *saveDir;
    } else if (settings) {
        SaveChoice choice = ReadSaveChoice(*settings);
        answers.saveOther = choice.other;
        answers.saveText = std::move(choice.folder);
    }
    CommandState state;
    if (line.options)
        state.SetOptions(*line.options);
    else if (settings)
        state.SetOptions(ReadOptions(*settings));
    CommandRequest request = state.Request(line.mode, line.here, std::move(answers));
    request.failuresKept = std::numeric_limits<std::size_t>::max();
    return request;
}

} // namespace dpr
