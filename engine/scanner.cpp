// The project source scanner: reads the head of a project source, finds the
// unit sources its uses clause names, and lists them with their form files.
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scanner.h"

#include "engine/directives.h"
#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "engine/project_head.h"
#include "engine/search_paths.h"
#include "engine/uses_clause.h"
#include "platform/os.h"

namespace dpr {

namespace {

// An open project source, closed however the reading ends. Only a regular file
// opens: a named pipe or a device would block or never end.
class InputFile {
public:
    explicit InputFile(const std::string& path) : f_(os::open_for_reading(path)) {}
    ~InputFile()
    {
        if (f_)
            std::fclose(f_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::FILE* get() const { return f_; }

private:
    std::FILE* f_ = nullptr;
};

// Turns the backslashes of a name written on Windows into "/" where the
// system's delimiter is "/".
void ToNativeDelimiters(std::string& name)
{
    name = NativeDelimiters(name);
}

// The extensions of unit sources that a uses clause's name is looked for with
// when every unit is followed: Delphi's, then Free Pascal's own.
const std::vector<std::string> kUnitExtensions{".pas", ".pp"};

bool IsUnitSource(const std::string& name, const os::CodePage& cp)
{
    const std::string ext = ExtOf(name, Style::native, cp);
    for (const std::string& e : kUnitExtensions)
        if (SameNoCase(ext, e, cp))
            return true;
    return false;
}

// How deep include files are followed into the include files they name.
constexpr int kMaxIncludeDepth = 32;

} // namespace

ProjectScanner::ProjectScanner(int mode, const std::vector<std::string>& extensions, std::optional<FileList>& list,
                               const Options& options)
    : mode_(mode), extensions_(extensions), list_(list), options_(options)
{
}

FileList& ProjectScanner::List()
{
    if (!list_)
        list_.emplace();
    return *list_;
}

// UniversalPath(name), with the scan's working directory when it is known.
std::string ProjectScanner::FullPathOf(const std::string& name) const
{
    if (dir_.empty() || IsAbsolute(name))
        return UniversalPath(name);
    return os::full_path(PathIn(dir_, name));
}

// The full path of the file name names as it lies on disk, where the name
// differs from it only in case (as Windows finds it); nothing when there is
// no such file. Only asked when name is not found as written. isFull says that
// name is a full path already (a unit's path with another extension).
std::optional<std::string> ProjectScanner::OnDiskFile(const std::string& name, bool isFull)
{
    if (os::kNamesIgnoreCase)
        return std::nullopt;
    std::optional<std::string> real = names_.on_disk(isFull ? name : FullPathOf(name));
    if (real && IsRegularFile(*real))
        return real;
    return std::nullopt;
}

// IsRegularFile(fullPath), from the entries of its folder where they were
// read for a lookup that ignores case: a project's folder is read once for its
// first missing name, and its other form files and units need no call each
// then. A file the project names is listed only when it is a regular file: a
// pipe, a device or a socket under its name is neither listed nor opened.
bool ProjectScanner::IsFileAt(const std::string& fullPath) const
{
    if (const std::optional<bool> known = names_.is_file(fullPath))
        return *known;
    return IsRegularFile(fullPath);
}

bool ProjectScanner::CollectFiles(const std::string& projectFile)
{
    if (!IsFile(projectFile))
        return false;
    const InputFile in(projectFile);
    if (!in.get())
        throw EFOpenError(projectFile);
    // The head is read through once before the working directory changes, so
    // that a source that cannot be opened or read leaves it and the list alone.
    // The second reading hands the lines to the scan one at a time: no more
    // than one line is held, however many lines the head has.
    ReadHead(in.get(), projectFile, nullptr);
    // Relative unit file names resolve against the project's folder from here on.
    SetWorkDir(FolderOf(projectFile));
    if (ConcreteStyle(Style::native) == Style::posix)
        dir_ = os::get_cwd();
    FileList& list = list_.emplace();
    projectFile_ = projectFile;
    listed_.clear();
    listedIds_.clear();
    const bool includes = options_.includes && TakesWholeProject(mode_);
    searchPaths_ = {};
    inClauses_.clear();
    pending_.clear();
    if (includes || options_.allUnits) {
        searchPaths_ = ReadSearchPaths(projectFile, [this](const std::string& p) { return ExistingFile(p); });
        for (std::vector<std::string>* paths : {&searchPaths_.units, &searchPaths_.includes})
            for (std::string& path : *paths)
                path = FullPathOf(path);
    }
    if (TakesWholeProject(mode_)) {
        list.push_back(projectFile);
        const std::string res = WithExt(projectFile, ".res");
        if (IsRegularFile(res)) {
            list.push_back(res);
        } else if (auto real = OnDiskFile(res)) {
            list.push_back(std::move(*real));
        }
        if (options_.companions) {
            for (const std::string& e : kCompanionExtensions)
                if (auto found = ExistingFile(WithExt(projectFile, e)))
                    list.push_back(std::move(*found));
        }
        if (includes || options_.allUnits) {
            for (const std::string& entry : list)
                MarkListed(entry);
        }
    }
    if (options_.allUnits) {
        CollectAllUnits(in.get());
    } else {
        // The project source's directives, read with its head; a comment may span lines.
        std::optional<DirectiveReader> directives;
        if (includes)
            directives.emplace([this](const Directive& d) { AddNamedFiles(d, projectFile_, 1); });
        ReadHead(in.get(), projectFile, [&](const std::string& line) {
            ParseUsesLine(line);
            if (directives) {
                directives->Feed(line);
                directives->EndLine();
            }
        });
    }
    dir_.clear();
    projectFile_.clear();
    listed_.clear();
    listedIds_.clear();
    searchPaths_ = {};
    inClauses_.clear();
    pending_.clear();
    return true;
}

void ProjectScanner::CollectAllUnits(std::FILE* f)
{
    const bool includes = options_.includes && TakesWholeProject(mode_);
    UsesReader uses([this](const UsedUnit& u) { TakeUsedUnit(u, projectFile_); });
    const bool read = ReadWholeSource(
        f,
        [&](const Directive& d) {
            if (includes)
                AddNamedFiles(d, projectFile_, 1);
        },
        [&](const Token& t) { uses.Take(t); });
    if (!read)
        throw EFOpenError(projectFile_);
    uses.Finish();
    while (!pending_.empty()) {
        const NamedUnit next = std::move(pending_.front());
        pending_.pop_front();
        for (const std::string& file : FindUnit(next.unit, next.namingFile))
            AddUnitSource(file);
    }
}

void ProjectScanner::TakeUsedUnit(const UsedUnit& unit, const std::string& namingFile)
{
    if (namingFile != projectFile_) {
        pending_.push_back({unit, namingFile});
        return;
    }
    const os::CodePage& cp = os::PathCodePage();
    if (!unit.path.empty()) {
        // "Unit1 in 'sub\Unit1.pas'": that file, wherever the unit is used.
        const std::string path = NativeDelimiters(unit.path);
        if (!IsUnitSource(path, cp))
            return;
        if (std::optional<std::string> file = ExistingFile(FullPathOf(path))) {
            inClauses_.emplace(os::upper_case(unit.name, cp), *file);
            AddUnitSource(*file);
        }
        return;
    }
    for (const std::string& file : FindUnit(unit, namingFile))
        AddUnitSource(file);
}

// The file of a unit that namingFile's uses clause names: the one the project
// source's in-clause names; else the one its own in-clause names (from its
// folder, then the project's); else the unit in the project's folder; else
// the unit in each of the search paths that holds it (configurations order
// them differently); else the one beside namingFile. A backup may so hold one
// file more than a build takes, never one less.
std::vector<std::string> ProjectScanner::FindUnit(const UsedUnit& unit, const std::string& namingFile)
{
    const os::CodePage& cp = os::PathCodePage();
    if (const auto named = inClauses_.find(os::upper_case(unit.name, cp)); named != inClauses_.end())
        return {named->second};
    const std::string projectFolder = FolderOf(projectFile_, Style::native, cp);
    const std::string namingFolder = FolderOf(namingFile, Style::native, cp);
    if (!unit.path.empty()) {
        const std::string path = NativeDelimiters(unit.path);
        if (IsUnitSource(path, cp)) {
            const bool absolute = IsAbsolute(path);
            for (const std::string& folder : {namingFolder, projectFolder}) {
                const std::string full =
                    FullPathOf(absolute ? path : WithDelimiter(folder, Style::native, cp) + path);
                if (std::optional<std::string> file = ExistingFile(full))
                    return {*file};
            }
        }
    }
    if (std::optional<std::string> file = UnitIn(projectFolder, unit.name))
        return {*file};
    std::vector<std::string> found;
    for (const std::string& folder : searchPaths_.units)
        if (std::optional<std::string> file = UnitIn(folder, unit.name))
            found.push_back(std::move(*file));
    if (!found.empty())
        return found;
    if (std::optional<std::string> file = UnitIn(namingFolder, unit.name))
        return {*file};
    return {};
}

std::optional<std::string> ProjectScanner::UnitIn(const std::string& folder, const std::string& name)
{
    const std::string base = WithDelimiter(folder, Style::native, os::PathCodePage()) + name;
    for (const std::string& e : kUnitExtensions)
        if (std::optional<std::string> file = ExistingFile(FullPathOf(base + e)))
            return file;
    return std::nullopt;
}

void ProjectScanner::AddUnitSource(const std::string& fullPath)
{
    if (!MarkListed(fullPath, true))
        return;
    FileList& list = List();
    list.push_back(fullPath);
    const bool whole = TakesWholeProject(mode_);
    if (whole) {
        const os::CodePage& cp = os::PathCodePage();
        for (const std::string& e : extensions_) {
            const std::string form = WithExt(fullPath, e, Style::native, cp);
            if (std::optional<std::string> found = ExistingFile(form); found && MarkListed(*found))
                list.push_back(std::move(*found));
        }
    }
    // One reading of the unit for both: the files its directives name and the
    // units its uses clauses name, which are looked up once it is read.
    const bool includes = options_.includes && whole;
    UsesReader uses([&](const UsedUnit& u) { TakeUsedUnit(u, fullPath); });
    ReadWholeSource(
        fullPath,
        [&](const Directive& d) {
            if (includes)
                AddNamedFiles(d, fullPath, 1);
        },
        [&](const Token& t) { uses.Take(t); }); // a unit that cannot be read names nothing
    uses.Finish();
}

void ProjectScanner::ParseUsesLine(std::string_view line)
{
    for (const std::string& name : dpr::UsesLineFiles(line))
        AddUnitFile(name);
}

void ProjectScanner::AddUnitFile(const std::string& candidate)
{
    const os::CodePage& cp = os::PathCodePage();
    std::string name = candidate;
    ToNativeDelimiters(name);
    if (!SameNoCase(ExtOf(name, Style::native, cp), ".pas", cp))
        return;
    // The list holds each file as it lies on disk, so the copy reads the real file.
    // Where the scan's folder is known, the folder's entries may answer for a
    // relative name joined to it; otherwise the name is asked as written.
    const std::optional<bool> known = names_.is_file(PathIn(dir_, name));
    if (known ? *known : IsRegularFile(name)) {
        name = FullPathOf(name);
    } else if (auto real = OnDiskFile(name)) {
        name = std::move(*real);
    } else {
        return;
    }
    FileList& list = List();
    list.push_back(name);
    if (!TakesWholeProject(mode_))
        return;
    const std::string unit = name;
    const bool includes = options_.includes;
    if (includes)
        MarkListed(unit);
    for (const std::string& e : extensions_) {
        name = WithExt(name, e, Style::native, cp);
        if (IsFileAt(name)) {
            list.push_back(name);
        } else if (auto real = OnDiskFile(name, true)) {
            list.push_back(std::move(*real));
        } else {
            continue;
        }
        if (includes)
            MarkListed(list.back());
    }
    if (includes)
        AddDirectivesOf(unit, 1);
}

std::optional<std::string> ProjectScanner::ExistingFile(const std::string& path)
{
    if (IsFileAt(path))
        return path;
    return OnDiskFile(path, IsAbsolute(path));
}

// Whether fullPath is listed for the first time; it counts as listed from now
// on. A named file is also told by its identity, so that one reached again
// through a link to its folder is not followed round and round; the other
// entries are told by their paths alone, which costs them no call.
bool ProjectScanner::MarkListed(const std::string& fullPath, bool named)
{
    const bool newPath =
        listed_.insert(os::kNamesIgnoreCase ? os::upper_case(fullPath, os::PathCodePage()) : fullPath).second;
    if (!named)
        return newPath;
    const std::optional<os::FileId> id = os::file_id(fullPath);
    const bool newFile = !id || listedIds_.insert(*id).second;
    return newPath && newFile;
}

void ProjectScanner::AddDirectivesOf(const std::string& fullPath, int depth)
{
    // A file that cannot be read names nothing; its entry stays listed. With
    // every unit followed, an include file is read whole as units are.
    const auto named = [&](const Directive& d) { AddNamedFiles(d, fullPath, depth); };
    if (options_.allUnits)
        ReadWholeSource(fullPath, named, nullptr);
    else
        ReadDirectives(fullPath, named);
}

void ProjectScanner::AddNamedFiles(const Directive& directive, const std::string& namingFile, int depth)
{
    for (const std::string& name : directive.names) {
        std::optional<std::string> found = Resolve(name, namingFile, directive.resource);
        if (!found || !MarkListed(*found, true))
            continue;
        List().push_back(*found);
        if (!directive.resource && depth < kMaxIncludeDepth)
            AddDirectivesOf(*found, depth + 1);
    }
}

// The file that a directive in namingFile names, as the compiler looks for it:
// from the folder of namingFile, then from the project's folder. A "*" at the
// start stands for namingFile's own name ({$R *.res}, {$R *.dfm}). A name
// without an extension is tried as written, then with the directive's default
// extensions: ".inc" and ".pas" for an include, ".res" for a resource.
std::optional<std::string> ProjectScanner::Resolve(const std::string& written, const std::string& namingFile,
                                                   bool resource)
{
    const os::CodePage& cp = os::PathCodePage();
    std::string name = written;
    ToNativeDelimiters(name);
    if (!name.empty() && name[0] == '*')
        name = WithExt(NameOf(namingFile, Style::native, cp), "", Style::native, cp) + name.substr(1);
    std::vector<std::string> bases;
    if (IsAbsolute(name)) {
        bases.push_back(name);
    } else {
        bases.push_back(WithDelimiter(FolderOf(namingFile, Style::native, cp), Style::native, cp) + name);
        if (!projectFile_.empty())
            bases.push_back(WithDelimiter(FolderOf(projectFile_, Style::native, cp), Style::native, cp) + name);
        else
            bases.push_back(name);
        // Then the project's search paths: for include files, the include
        // paths and after them the unit paths.
        if (!resource)
            for (const std::vector<std::string>* paths : {&searchPaths_.includes, &searchPaths_.units})
                for (const std::string& folder : *paths)
                    bases.push_back(WithDelimiter(folder, Style::native, cp) + name);
    }
    static const std::vector<std::string> kIncludeDefaults{".inc", ".pas"};
    static const std::vector<std::string> kResourceDefaults{".res"};
    const bool bare = ExtOf(name, Style::native, cp).empty();
    for (const std::string& base : bases) {
        if (auto found = ExistingFile(FullPathOf(base)))
            return found;
        if (!bare)
            continue;
        for (const std::string& e : resource ? kResourceDefaults : kIncludeDefaults)
            if (auto found = ExistingFile(FullPathOf(base + e)))
                return found;
    }
    return std::nullopt;
}

bool CollectFiles(const std::string& projectFile, int mode, const std::vector<std::string>& extensions,
                  std::optional<FileList>& list, const Options& options)
{
    return ProjectScanner(mode, extensions, list, options).CollectFiles(projectFile);
}

} // namespace dpr
