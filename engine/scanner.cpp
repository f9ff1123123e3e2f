// The project source scanner: reads the head of a project source, finds the
// unit sources its uses clause names, and lists them with their form files.
#include <cstdio>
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
#include "engine/source_text.h"
#include "platform/os.h"

namespace dpr {

namespace {

// The word that ends the part of the project source that is scanned.
constexpr std::string_view kBegin = "begin";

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

// Splits bytes into lines (ended by CR, LF or CR LF) and hands each line before
// the first one that mentions "begin" to onLine. Only the current line is held,
// so the memory is that of the longest line, however many lines there are.
// Lines are tested as they grow, so a single huge line that mentions "begin"
// early stops the reading early too.
class HeadCollector {
public:
    using LineFn = std::function<void(const std::string& line)>;

    // onLine may be empty: the lines are then only read through.
    explicit HeadCollector(LineFn onLine) : onLine_(std::move(onLine)) {}
    HeadCollector(const HeadCollector&) = delete;
    HeadCollector& operator=(const HeadCollector&) = delete;

    // Feeds the next bytes; false once the text has ended (a NUL byte or the "begin" line).
    bool Feed(std::string_view bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (afterCR_) {
                afterCR_ = false;
                if (c == '\n')
                    continue; // the LF of a CR LF pair
            }
            if (c == '\0') {
                Finish();
                return false;
            }
            if (c == '\r' || c == '\n') {
                afterCR_ = c == '\r';
                if (!EndLine())
                    return false;
                continue;
            }
            // Copy the run of ordinary bytes at once.
            std::size_t j = i;
            unsigned char high = 0;
            while (j < bytes.size() && bytes[j] != '\0' && bytes[j] != '\r' && bytes[j] != '\n')
                high |= static_cast<unsigned char>(bytes[j++]);
            line_.append(bytes.substr(i, j - i));
            nonAscii_ = nonAscii_ || (high & 0x80) != 0;
            i = j - 1;
        }
        // A line that keeps growing is tested now, before more of it is read.
        if (line_.size() - checkedUpTo_ > kGrowthTest) {
            TakeByteOrderMark();
            if (MayRecode() ? MentionsBeginEitherWay() : MentionsBegin()) {
                done_ = true;
                return false;
            }
        }
        return true;
    }

    // The end of the input: the last line, when it has no line break.
    void Finish()
    {
        if (!done_ && !line_.empty())
            EndLine();
        done_ = true;
    }

private:
    static constexpr std::size_t kGrowthTest = 1 << 16;

    // Ends the current line; false when it is the "begin" line.
    bool EndLine()
    {
        TakeByteOrderMark();
        if (MayRecode())
            Recode();
        if (MentionsBegin()) {
            done_ = true;
            return false;
        }
        if (onLine_)
            onLine_(line_);
        line_.clear(); // keeps its capacity for the next line
        checkedUpTo_ = 0;
        eitherCheckedUpTo_ = 0;
        nonAscii_ = false;
        return true;
    }

    // Whether a line that may still turn out to be CP932 mentions "begin" as
    // text of the system's page and as CP932 alike: an ASCII "begin" after an
    // ASCII byte (or at the start) begins a character in either reading, since
    // no page has a lead byte below 0x80. Only the part not yet ruled out is
    // searched.
    bool MentionsBeginEitherWay()
    {
        for (std::size_t i = eitherCheckedUpTo_; i + kBegin.size() <= line_.size(); ++i) {
            if (i > 0 && static_cast<unsigned char>(line_[i - 1]) >= 0x80)
                continue;
            std::size_t k = 0;
            while (k < kBegin.size() && (line_[i + k] | 0x20) == kBegin[k])
                ++k;
            if (k == kBegin.size())
                return true;
        }
        if (line_.size() >= kBegin.size())
            eitherCheckedUpTo_ = line_.size() - kBegin.size() + 1;
        return false;
    }

    // The source's first line may start with the UTF-8 mark.
    void TakeByteOrderMark()
    {
        if (markChecked_)
            return;
        markChecked_ = true;
        text_.TakeMark(line_);
    }

    // A line with a byte above 0x7F may be text of another page than the path text's.
    bool MayRecode() const { return nonAscii_ && text_.MayConvert(); }

    // The names of a project source are read as the disk holds them (SourceText).
    void Recode()
    {
        if (text_.ToPathText(line_))
            checkedUpTo_ = 0;
    }

    // Whether the current line mentions "begin". Only the part not yet ruled
    // out is upper-cased and searched; it starts at a character start, so the
    // trail bytes inside it are the same as in the whole line.
    bool MentionsBegin()
    {
        const std::string_view rest = std::string_view(line_).substr(checkedUpTo_);
        if (ContainsNoCase(rest, kBegin, cp_))
            return true;
        // Every match that starts before the last few bytes is ruled out.
        const std::size_t keep = kBegin.size() - 1;
        while (checkedUpTo_ + keep < line_.size())
            checkedUpTo_ += cp_.CharLength(line_, checkedUpTo_);
        return false;
    }

    LineFn onLine_;
    // The system's page, asked once: a head of many short lines would spend
    // most of its time asking for it again.
    SourceText text_;
    const os::CodePage& cp_ = text_.PathPage();
    bool markChecked_ = false;
    std::string line_;
    std::size_t checkedUpTo_ = 0;
    std::size_t eitherCheckedUpTo_ = 0;
    bool nonAscii_ = false; // the current line holds a byte above 0x7F
    bool afterCR_ = false;
    bool done_ = false;
};

// Reads the project source in f from its start up to the first line that
// mentions "begin", handing each line before it to onLine. Reading stops there,
// so only the head of a large file is read.
void ReadHead(std::FILE* f, const std::string& path, HeadCollector::LineFn onLine)
{
    std::rewind(f);
    HeadCollector head(std::move(onLine));
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        if (n > 0 && !head.Feed(std::string_view(buffer.data(), n)))
            break;
        if (n < buffer.size()) {
            if (std::ferror(f))
                throw EFOpenError(path); // a folder or a file that cannot be read
            head.Finish();
            break;
        }
    }
}

// Turns the backslashes of a name written on Windows into "/" where the
// system's delimiter is "/". A trail byte of a double-byte character is kept.
void ToNativeDelimiters(std::string& name)
{
    if (ConcreteStyle(Style::native) != Style::posix)
        return;
    const os::CodePage& cp = os::SystemCodePage();
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t len = cp.CharLength(name, i);
        if (len == 1 && name[i] == '\\')
            name[i] = '/';
        i += len;
    }
}

// How deep include files are followed into the include files they name.
constexpr int kMaxIncludeDepth = 32;

// Whether name names its file from a root (or a drive) rather than from a folder.
bool IsAbsolute(const std::string& name)
{
    if (name.empty())
        return false;
    if (ConcreteStyle(Style::native) == Style::posix)
        return name[0] == '/';
    return name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':');
}

} // namespace

std::vector<std::string> FormExtensions(bool allFrameworks)
{
    if (allFrameworks)
        return {".dfm", ".xfm", ".fmx", ".lfm"};
    return {".dfm", ".xfm"};
}

ProjectScanner::ProjectScanner(int mode, const std::vector<std::string>& extensions, std::optional<FileList>& list,
                               const ScanOptions& options)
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
    if (dir_.empty() || (!name.empty() && name[0] == '/'))
        return UniversalPath(name);
    return os::full_path(dir_ + "/" + name);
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
    if (real && IsFile(*real))
        return real;
    return std::nullopt;
}

// IsFile(fullPath), from the entries of its folder where they were read for a
// lookup that ignores case: a project's folder is read once for its first
// missing name, and its other form files and units need no call each then.
bool ProjectScanner::IsFileAt(const std::string& fullPath) const
{
    if (const std::optional<bool> known = names_.is_file(fullPath))
        return *known;
    return IsFile(fullPath);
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
    if (TakesWholeProject(mode_)) {
        list.push_back(projectFile);
        const std::string res = WithExt(projectFile, ".res");
        if (IsFile(res)) {
            list.push_back(res);
        } else if (auto real = OnDiskFile(res)) {
            list.push_back(std::move(*real));
        }
        if (options_.companions) {
            for (const std::string& e : kCompanionExtensions)
                if (auto found = ExistingFile(WithExt(projectFile, e)))
                    list.push_back(std::move(*found));
        }
        if (includes) {
            for (const std::string& entry : list)
                MarkListed(entry);
        }
    }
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
    dir_.clear();
    projectFile_.clear();
    listed_.clear();
    listedIds_.clear();
    return true;
}

void ProjectScanner::ParseUsesLine(std::string_view s)
{
    enum class State { Normal, InClause, FileName, AfterName, Comment, Literal };
    State state = State::Normal;
    // Positions are 1-based as in the rest of the path text operations.
    const auto len = static_cast<std::ptrdiff_t>(s.size());
    std::ptrdiff_t b = 1;
    std::ptrdiff_t i = 1;
    while (i <= len) {
        const char c = s[static_cast<std::size_t>(i - 1)];
        switch (state) {
        case State::Normal:
            if (c == '\'') {
                state = State::Literal;
            } else if (c == ',') {
                AddUnitFile(Trim(Slice(s, b, i - b)) + ".pas");
                b = i + 1;
            } else if (c == 'I' || c == 'i') {
                if (SameNoCase(Slice(s, i - 1, 4), " in "))
                    state = State::InClause;
            } else if (c == '{') {
                state = State::Comment;
            }
            break;
        case State::InClause:
            if (c == '\'') {
                b = i + 1;
                state = State::FileName;
            }
            break;
        case State::FileName:
            if (c == '\'' && i < len && s[static_cast<std::size_t>(i)] == '\'') {
                ++i; // a doubled quote stays in the name
            } else if (c == '\'') {
                AddUnitFile(Slice(s, b, i - b));
                state = State::AfterName;
            } else if (i == len) {
                AddUnitFile(Slice(s, b, i - b + 1)); // the line ends inside the name
                state = State::AfterName;
            }
            break;
        case State::AfterName:
            if (c == ',') {
                b = i + 1;
                state = State::Normal;
            }
            break;
        case State::Comment:
            if (c == '}')
                state = State::Normal;
            break;
        case State::Literal:
            if (c == '\'')
                state = State::Normal;
            break;
        }
        ++i;
    }
}

void ProjectScanner::AddUnitFile(const std::string& candidate)
{
    const os::CodePage& cp = os::SystemCodePage();
    std::string name = candidate;
    ToNativeDelimiters(name);
    if (!SameNoCase(ExtOf(name, Style::native, cp), ".pas", cp))
        return;
    // The list holds each file as it lies on disk, so the copy reads the real file.
    // Where the scan's folder is known, the folder's entries may answer for a
    // relative name joined to it; otherwise the name is asked as written.
    const bool relative = !dir_.empty() && !name.empty() && name[0] != '/';
    const std::optional<bool> known = names_.is_file(relative ? dir_ + "/" + name : name);
    if (known ? *known : IsFile(name)) {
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
        listed_.insert(os::kNamesIgnoreCase ? os::upper_case(fullPath, os::SystemCodePage()) : fullPath).second;
    if (!named)
        return newPath;
    const std::optional<os::FileId> id = os::file_id(fullPath);
    const bool newFile = !id || listedIds_.insert(*id).second;
    return newPath && newFile;
}

void ProjectScanner::AddDirectivesOf(const std::string& fullPath, int depth)
{
    // A file that cannot be read names nothing; its entry stays listed.
    ReadDirectives(fullPath, [&](const Directive& d) { AddNamedFiles(d, fullPath, depth); });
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
    const os::CodePage& cp = os::SystemCodePage();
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
                  std::optional<FileList>& list, const ScanOptions& options)
{
    return ProjectScanner(mode, extensions, list, options).CollectFiles(projectFile);
}

} // namespace dpr
