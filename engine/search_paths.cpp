// The project's search paths, from the IDE's project files.
#include "engine/search_paths.h"

#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "engine/path_text.h"
#include "engine/source_text.h"
#include "engine/xml_elements.h"
#include "platform/os.h"
#include "platform/profile_text.h"

namespace dpr {

namespace {

// A project file larger than this is no IDE's: it is not read.
constexpr std::size_t kMaxProjectFile = 16 << 20;
// How many paths one written path may expand to, and how deep macros nest.
constexpr std::size_t kMaxExpansions = 256;
constexpr int kMaxMacroDepth = 8;

bool SameAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] | 0x20) : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] | 0x20) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c | 0x20);
    return out;
}

// The values a macro stands for; nothing when this program cannot know them.
using MacroValues = std::function<std::optional<std::vector<std::string>>(std::string_view name, int depth)>;

// Every text that text stands for with its macros ($(Name)) replaced; nothing
// when one of them cannot be known, or a "%" shows an environment variable.
std::optional<std::vector<std::string>> Expanded(std::string_view text, const MacroValues& values, int depth)
{
    const std::size_t start = text.find("$(");
    if (start == std::string_view::npos) {
        if (text.find('%') != std::string_view::npos)
            return std::nullopt;
        return std::vector<std::string>{std::string(text)};
    }
    const std::size_t end = text.find(')', start);
    if (end == std::string_view::npos || depth > kMaxMacroDepth)
        return std::nullopt;
    const std::optional<std::vector<std::string>> macro = values(text.substr(start + 2, end - start - 2), depth);
    if (!macro)
        return std::nullopt;
    const std::optional<std::vector<std::string>> tails = Expanded(text.substr(end + 1), values, depth);
    if (!tails)
        return std::nullopt;
    std::vector<std::string> out;
    const std::string head(text.substr(0, start));
    if (head.find('%') != std::string::npos)
        return std::nullopt;
    for (const std::string& v : *macro)
        for (const std::string& t : *tails)
            if (out.size() < kMaxExpansions)
                out.push_back(head + v + t);
    return out;
}

// Appends to paths each path that the list stands for: each written path is
// expanded by itself, and one that cannot be known is left out.
void AddList(std::vector<std::string>& paths, std::string_view list, const MacroValues& values, int depth = 0)
{
    for (const std::string& written : SplitPathList(list)) {
        const std::optional<std::vector<std::string>> expanded = Expanded(written, values, depth);
        if (!expanded)
            continue;
        for (const std::string& e : *expanded)
            for (std::string& p : SplitPathList(e)) // a macro may stand for a list
                if (p.find("$(") == std::string::npos && p.find('%') == std::string::npos)
                    paths.push_back(std::move(p)); // a platform's name may hold anything
    }
}

void AddUnique(std::vector<std::string>& values, std::string value)
{
    for (const std::string& v : values)
        if (v == value)
            return;
    values.push_back(std::move(value));
}

// The text of the file at path, when it is a regular file of a project file's size.
std::optional<std::string> FileText(const std::string& path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(os::open_for_reading(path), &std::fclose);
    if (!in)
        return std::nullopt;
    std::string text;
    char buffer[1 << 14];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
        text.append(buffer, n);
        if (text.size() > kMaxProjectFile)
            return std::nullopt;
        if (n < sizeof buffer)
            return std::ferror(in.get()) ? std::nullopt : std::optional<std::string>(std::move(text));
    }
}

// Whether path names a drive or a server ("C:\lib", "\\srv\share"), which a
// POSIX system has none of.
bool NamesADrive(std::string_view path)
{
    return (path.size() >= 2 && path[1] == ':') || path.starts_with("\\\\");
}

} // namespace

std::vector<std::string> SplitPathList(std::string_view list)
{
    std::vector<std::string> paths;
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t to = list.find(';', from);
        if (to == std::string_view::npos)
            to = list.size();
        std::string path = Trim(list.substr(from, to - from));
        if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
            path = Trim(path.substr(1, path.size() - 2));
        if (!path.empty())
            paths.push_back(std::move(path));
        from = to + 1;
    }
    return paths;
}

SearchPaths DprojSearchPaths(std::string_view xml, std::string_view projectName)
{
    // The properties the project sets, by name in lower case, each value once;
    // its platforms and configurations; and the path properties in order.
    std::map<std::string, std::vector<std::string>> properties;
    std::vector<std::string> platforms;
    std::vector<std::string> configs;
    std::vector<std::pair<bool, std::string>> lists; // (units, the list as written)
    ReadXmlElements(xml, [&](const XmlElement& e) {
        if (SameAscii(e.name, "Platform") && !e.Attribute("value").empty()) {
            AddUnique(platforms, e.Attribute("value")); // <Platforms><Platform value="Win32">True</Platform>
            return;
        }
        if (SameAscii(e.name, "BuildConfiguration")) {
            const std::string name = e.Attribute("Include");
            if (!name.empty() && !SameAscii(name, "Base"))
                AddUnique(configs, name);
            return;
        }
        if (!SameAscii(e.parent, "PropertyGroup"))
            return;
        const std::string value = Trim(e.text);
        if (value.empty())
            return;
        if (SameAscii(e.name, "Platform"))
            AddUnique(platforms, value);
        else if (SameAscii(e.name, "Config"))
            AddUnique(configs, value);
        if (SameAscii(e.name, "DCC_UnitSearchPath"))
            lists.emplace_back(true, value);
        else if (SameAscii(e.name, "DCC_IncludePath"))
            lists.emplace_back(false, value);
        AddUnique(properties[Lower(e.name)], value);
    });
    SearchPaths paths;
    for (const auto& [units, list] : lists) {
        const std::string self = units ? "dcc_unitsearchpath" : "dcc_includepath";
        std::set<std::string> expanding{self};
        MacroValues values = [&](std::string_view name, int depth) -> std::optional<std::vector<std::string>> {
            const std::string key = Lower(name);
            if (key == "platform")
                return platforms.empty() ? std::nullopt : std::optional(platforms);
            if (key == "config")
                return configs.empty() ? std::nullopt : std::optional(configs);
            if (key == "msbuildprojectdirectory" || key == "msbuildthisfiledirectory")
                return std::vector<std::string>{"."};
            if (key == "msbuildprojectname")
                return std::vector<std::string>{std::string(projectName)};
            // The inherited value of a property that is being expanded: its
            // other values are read by themselves.
            if (expanding.contains(key))
                return std::vector<std::string>{""};
            const auto found = properties.find(key);
            if (found == properties.end())
                return std::nullopt;
            expanding.insert(key);
            std::vector<std::string> out;
            bool known = false;
            for (const std::string& v : found->second) {
                std::vector<std::string> some;
                AddList(some, v, values, depth + 1);
                known = known || !some.empty() || Trim(v).empty();
                for (std::string& s : some)
                    out.push_back(std::move(s));
            }
            expanding.erase(key);
            if (!known)
                return std::nullopt;
            // A list's paths joined again: the caller splits it.
            std::string joined;
            for (const std::string& s : out)
                joined += (joined.empty() ? "" : ";") + s;
            return std::vector<std::string>{joined};
        };
        AddList(units ? paths.units : paths.includes, list, values);
    }
    return paths;
}

SearchPaths LpiSearchPaths(std::string_view xml)
{
    const MacroValues values = [](std::string_view name, int) -> std::optional<std::vector<std::string>> {
        if (SameAscii(name, "ProjPath"))
            return std::vector<std::string>{"."};
        return std::nullopt;
    };
    SearchPaths paths;
    ReadXmlElements(xml, [&](const XmlElement& e) {
        if (!SameAscii(e.parent, "SearchPaths"))
            return;
        if (SameAscii(e.name, "OtherUnitFiles") || SameAscii(e.name, "SrcPath"))
            AddList(paths.units, e.Attribute("Value"), values);
        else if (SameAscii(e.name, "IncludeFiles"))
            AddList(paths.includes, e.Attribute("Value"), values);
    });
    return paths;
}

SearchPaths DofSearchPaths(std::string_view ini)
{
    const os::ini::Found f = os::ini::scan(ini, "Directories", "SearchPath");
    SearchPaths paths;
    if (!f.key)
        return paths;
    const std::string value = os::ini::value_text(ini.substr(f.afterEquals, f.keyLine.end - f.afterEquals));
    const MacroValues none = [](std::string_view, int) { return std::optional<std::vector<std::string>>(); };
    AddList(paths.units, value, none);
    paths.includes = paths.units;
    return paths;
}

SearchPaths CfgSearchPaths(std::string_view text)
{
    const MacroValues none = [](std::string_view, int) { return std::optional<std::vector<std::string>>(); };
    SearchPaths paths;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find_first_of("\r\n", from);
        if (to == std::string_view::npos)
            to = text.size();
        const std::string line = Trim(text.substr(from, to - from));
        from = to + 1;
        if (line.size() < 2 || line[0] != '-')
            continue;
        const char option = static_cast<char>(line[1] & ~0x20);
        std::string_view list = std::string_view(line).substr(2);
        // The whole list in quotes: -U"..\common;units".
        if (list.size() >= 2 && list.front() == '"' && list.back() == '"')
            list = list.substr(1, list.size() - 2);
        if (option == 'U')
            AddList(paths.units, list, none);
        else if (option == 'I')
            AddList(paths.includes, list, none);
    }
    return paths;
}

SearchPaths ReadSearchPaths(const std::string& projectFile,
                            const std::function<std::optional<std::string>(const std::string&)>& existing)
{
    const std::string name = NameOf(WithExt(projectFile, ""));
    SearchPaths all;
    const auto add = [&](const char* extension, const std::function<SearchPaths(std::string_view)>& read) {
        const std::optional<std::string> file = existing(WithExt(projectFile, extension));
        if (!file)
            return;
        const std::optional<std::string> text = FileText(*file);
        if (!text)
            return;
        const SearchPaths found = read(*text);
        // The project files are written in UTF-8 (XML) or the ANSI page, as sources are.
        SourceText page;
        const auto take = [&](std::vector<std::string>& into, const std::vector<std::string>& paths) {
            for (std::string path : paths) {
                if (page.MayConvert())
                    page.ToPathText(path);
                if (ConcreteStyle(Style::native) == Style::posix && NamesADrive(path))
                    continue;
                AddUnique(into, NativeDelimiters(path));
            }
        };
        take(all.units, found.units);
        take(all.includes, found.includes);
    };
    add(".dproj", [&](std::string_view t) { return DprojSearchPaths(t, name); });
    add(".lpi", LpiSearchPaths);
    add(".dof", DofSearchPaths);
    add(".cfg", CfgSearchPaths);
    return all;
}

} // namespace dpr
