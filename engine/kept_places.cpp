// The places of the listed files in a backup folder that keeps the folders.
#include "engine/kept_places.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

#include "platform/os.h"

namespace dpr {

namespace {

// A full path taken apart: its root ("C:", "\\srv\share", "/"; "" for none)
// and its names below it, "." and ".." resolved.
struct SplitPath {
    std::string root;
    std::vector<std::string> names;
};

SplitPath Split(std::string_view path, Style style, const os::CodePage& cp)
{
    const bool windows = ConcreteStyle(style) == Style::windows;
    SplitPath split;
    std::size_t i = 0;
    if (windows && path.size() >= 2 && path[1] == ':' && !cp.IsTrailByteAt(path, 1)) {
        split.root = std::string(path.substr(0, 2));
        i = 2;
    } else if (windows && IsDelimiterAt(path, 1, style, cp) && IsDelimiterAt(path, 2, style, cp)) {
        // \\server\share: the root holds two names.
        i = 2;
        for (int part = 0; part < 2; ++part) {
            std::size_t end = i;
            while (end < path.size() && !IsDelimiterAt(path, static_cast<std::ptrdiff_t>(end) + 1, style, cp))
                end += cp.CharLength(path, end);
            i = std::min(end + 1, path.size());
            if (end >= path.size())
                break;
        }
        split.root = WithoutDelimiter(path.substr(0, i), style, cp);
    } else if (IsDelimiterAt(path, 1, style, cp)) {
        split.root = std::string(1, Delimiter(style));
    }
    std::string name;
    const auto endName = [&] {
        if (name == "..") {
            if (!split.names.empty())
                split.names.pop_back();
        } else if (!name.empty() && name != ".") {
            split.names.push_back(name);
        }
        name.clear();
    };
    while (i < path.size()) {
        const std::size_t len = cp.CharLength(path, i);
        if (IsDelimiterAt(path, static_cast<std::ptrdiff_t>(i) + 1, style, cp))
            endName();
        else
            name.append(path.substr(i, len));
        i += len;
    }
    endName();
    return split;
}

std::string Joined(const std::vector<std::string>& names, std::size_t from, Style style)
{
    std::string joined;
    for (std::size_t i = from; i < names.size(); ++i) {
        if (!joined.empty())
            joined += Delimiter(style);
        joined += names[i];
    }
    return joined;
}

} // namespace

std::string RootFolderName(std::string_view root, Style style)
{
    if (ConcreteStyle(style) != Style::windows)
        return "_root";
    if (root.size() == 2 && root[1] == ':')
        return os::upper_case(root.substr(0, 1), os::PathCodePage());
    std::string name;
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (root[i] != '\\')
            name += root[i];
        else if (!name.empty())
            name += '_';
    }
    return name.empty() ? "_root" : name;
}

std::vector<std::string> KeptPlaces(const std::vector<std::string>& files, Style style, const os::CodePage& cp)
{
    const bool ignoreCase = ConcreteStyle(style) == Style::windows;
    const auto key = [&](const std::string& s) { return ignoreCase ? os::upper_case(s, cp) : s; };
    std::vector<SplitPath> split;
    split.reserve(files.size());
    for (const std::string& f : files)
        split.push_back(Split(f, style, cp));

    // The folder names that every file's path begins with, on one root.
    bool oneRoot = true;
    std::size_t common = split.empty() ? 0 : split[0].names.size() - std::min<std::size_t>(1, split[0].names.size());
    for (const SplitPath& s : split) {
        if (key(s.root) != key(split[0].root)) {
            oneRoot = false;
            break;
        }
        // The file's own name is no folder.
        common = std::min(common, s.names.empty() ? 0 : s.names.size() - 1);
        for (std::size_t i = 0; i < common; ++i)
            if (key(s.names[i]) != key(split[0].names[i]))
                common = i;
    }

    std::vector<std::string> places;
    places.reserve(files.size());
    std::unordered_set<std::string> seen;
    for (const SplitPath& s : split) {
        std::string place = oneRoot && common > 0
                                ? Joined(s.names, common, style)
                                : RootFolderName(s.root, style) + Delimiter(style) + Joined(s.names, 0, style);
        if (!seen.insert(key(place)).second)
            place.clear();
        places.push_back(std::move(place));
    }
    return places;
}

} // namespace dpr
