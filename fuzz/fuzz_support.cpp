#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/command_mode.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace fuzz {

void Fail(const std::string& what, std::string_view input)
{
    std::fprintf(stderr, "property broken: %s\ninput (%zu bytes):", what.c_str(), input.size());
    for (unsigned char c : input.substr(0, 512))
        std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

namespace {

struct Scratch {
    std::string path;
    Scratch()
    {
        std::string tmpl = (fs::temp_directory_path() / "dprbackup-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        path = fs::canonical(tmpl).string();
        auto write = [&](const std::string& rel) {
            fs::path p = fs::path(path) / rel;
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << rel;
        };
        for (const char* f : {"Unit1.pas", "Unit1.dfm", "Unit1.xfm", "Unit2.pas", "a b.pas", "UNIT3.PAS", "unit3.Dfm",
                              "sub/Unit5.pas", "sub/Unit5.dfm", "Notes.txt", "Unit4.pas.bak", "Main.res"})
            write(f);
        fs::create_directories(fs::path(path) / "Dir.pas");
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(path, ec);
    }
};

bool HasPattern(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}

// A regular file at path, or (for a pattern) a search that finds one first.
bool IsThere(const std::string& path)
{
    if (HasPattern(path))
        return dpr::IsFile(path);
    const auto a = os::attributes(path);
    return a && !(*a & os::kDirectory);
}

} // namespace

const std::string& ProjectFolder()
{
    static Scratch scratch;
    return scratch.path;
}

void CheckScanList(const std::vector<std::string>& list, int mode, const std::string& projectFile,
                   const std::vector<std::string>& extensions, std::string_view input)
{
    std::size_t k = 0;
    if (dpr::TakesWholeProject(mode) && !projectFile.empty()) {
        FUZZ_CHECK(!list.empty() && list[0] == projectFile, "the project source comes first", input);
        k = 1;
        const std::string res = dpr::WithExt(projectFile, ".res");
        if (dpr::IsFile(res)) {
            FUZZ_CHECK(list.size() > 1 && list[1] == res, "the resource file comes second", input);
            k = 2;
        }
    }
    std::string unit;  // the last unit source, with its extension swapped step by step
    std::size_t nextForm = extensions.size();
    for (; k < list.size(); ++k) {
        const std::string& e = list[k];
        FUZZ_CHECK(IsThere(e), "listed file exists: " + e, input);
        // A form file of the last unit, in the order of the extensions?
        bool isForm = false;
        if (dpr::TakesWholeProject(mode) && !unit.empty()) {
            for (std::size_t x = nextForm; x < extensions.size(); ++x) {
                unit = dpr::WithExt(unit, extensions[x]);
                // Listed as it lies on disk: its name may differ in case.
                if (dpr::SameNoCase(e, unit) && !dpr::SameNoCase(dpr::ExtOf(e), ".pas")) {
                    isForm = true;
                    nextForm = x + 1;
                    break;
                }
            }
        }
        if (isForm)
            continue;
        FUZZ_CHECK(dpr::SameNoCase(dpr::ExtOf(e), ".pas"), "listed unit has the extension .pas: " + e, input);
        FUZZ_CHECK(e == dpr::UniversalPath(e), "listed unit is a full path: " + e, input);
        unit = e;
        nextForm = 0;
    }
}

namespace {

// A file that is not there as written, as a lookup that ignores case finds it.
std::optional<std::string> OnDisk(const std::string& name)
{
    if (os::kNamesIgnoreCase)
        return std::nullopt;
    auto real = os::NameLookup().on_disk(dpr::UniversalPath(name));
    if (real && dpr::IsFile(*real))
        return real;
    return std::nullopt;
}

void AddExpected(std::vector<std::string>& out, std::string candidate, int mode,
                 const std::vector<std::string>& extensions)
{
    // A project source written on Windows names sub-folders with "\"; where the
    // delimiter is "/", each single-byte backslash counts as one.
    if (dpr::Delimiter() == '/') {
        const os::CodePage& cp = os::PathCodePage();
        for (std::size_t i = 0; i < candidate.size(); i += cp.CharLength(candidate, i))
            if (candidate[i] == '\\' && cp.CharLength(candidate, i) == 1)
                candidate[i] = '/';
    }
    if (!dpr::SameNoCase(dpr::ExtOf(candidate), ".pas"))
        return;
    std::string name;
    if (dpr::IsFile(candidate))
        name = dpr::UniversalPath(candidate);
    else if (auto real = OnDisk(candidate))
        name = *real;
    else
        return;
    out.push_back(name);
    if (!dpr::TakesWholeProject(mode))
        return;
    for (const std::string& e : extensions) {
        name = dpr::WithExt(name, e);
        if (dpr::IsFile(name))
            out.push_back(name);
        else if (auto real = OnDisk(name))
            out.push_back(*real);
    }
}

void ExpectedOfLine(std::vector<std::string>& out, const std::string& s, int mode,
                    const std::vector<std::string>& extensions)
{
    enum { Normal, InClause, FileName, AfterName, Comment, Literal } state = Normal;
    const auto n = static_cast<std::ptrdiff_t>(s.size());
    std::ptrdiff_t b = 1;
    for (std::ptrdiff_t i = 1; i <= n; ++i) {
        const char c = s[static_cast<std::size_t>(i - 1)];
        switch (state) {
        case Normal:
            if (c == '\'')
                state = Literal;
            else if (c == ',') {
                AddExpected(out, dpr::Trim(dpr::Slice(s, b, i - b)) + ".pas", mode, extensions);
                b = i + 1;
            } else if (c == 'I' || c == 'i') {
                if (dpr::SameNoCase(dpr::Slice(s, i - 1, 4), " in "))
                    state = InClause;
            } else if (c == '{')
                state = Comment;
            break;
        case InClause:
            if (c == '\'') {
                b = i + 1;
                state = FileName;
            }
            break;
        case FileName:
            if (c == '\'' && i < n && s[static_cast<std::size_t>(i)] == '\'') {
                ++i;  // a doubled quote: both are skipped
            } else if (c == '\'') {
                AddExpected(out, dpr::Slice(s, b, i - b), mode, extensions);
                state = AfterName;
            } else if (i == n) {
                AddExpected(out, dpr::Slice(s, b, n - b + 1), mode, extensions);
                state = AfterName;
            }
            break;
        case AfterName:
            if (c == ',') {
                b = i + 1;
                state = Normal;
            }
            break;
        case Comment:
            if (c == '}')
                state = Normal;
            break;
        case Literal:
            if (c == '\'')
                state = Normal;
            break;
        }
    }
}

} // namespace

std::vector<std::string> ExpectedUnits(const std::vector<std::string>& lines, int mode,
                                       const std::vector<std::string>& extensions)
{
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (dpr::ContainsNoCase(line, "begin"))
            break;
        ExpectedOfLine(out, line, mode, extensions);
    }
    return out;
}

std::vector<std::string> ExpectedUnitsOfLine(const std::string& line, int mode,
                                             const std::vector<std::string>& extensions)
{
    std::vector<std::string> out;
    ExpectedOfLine(out, line, mode, extensions);
    return out;
}

namespace {

// A line as the scanner sees it: one that is not text in the page of path text
// is converted to that page, from UTF-8 in a source that starts with the UTF-8
// mark, otherwise from CP932 when it is CP932 text.
std::string AsScanned(std::string_view line, bool utf8Source)
{
    const os::CodePage& cp = os::PathCodePage();
    const os::CodePage& from = utf8Source ? os::CodePage::Utf8() : os::CodePage::Cp932();
    if (cp.WindowsId() != from.WindowsId() && !os::valid_text(line, cp))
        if (auto converted = os::convert_text(line, from, cp))
            return *converted;
    return std::string(line);
}

} // namespace

std::vector<std::string> SourceLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    // The UTF-8 mark is no text of the first line, and makes the source UTF-8.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    const bool utf8Source = text.substr(0, kMark.size()) == kMark;
    if (utf8Source)
        text.remove_prefix(kMark.size());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(AsScanned(text.substr(start), utf8Source));
            break;
        }
        lines.push_back(AsScanned(text.substr(start, end - start), utf8Source));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

} // namespace fuzz
