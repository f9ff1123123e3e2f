// Lookups that ignore case, as Windows makes them, over a file system whose
// names are case-sensitive.
#include "platform/os.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace os {

namespace {

// The key under which a name is matched: its upper case under the locale. That
// keeps the byte length, so two names with the same key are equal_no_case. An
// ASCII name is upper-cased here directly, as upper_case does it.
std::string Key(std::string_view name)
{
    std::string key(name);
    for (char& c : key) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return upper_case(name, SystemCodePage());
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

bool IsDir(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, std::string_view name)
{
    std::string r = folder;
    if (r.empty() || r.back() != '/')
        r += '/';
    r += name;
    return r;
}

} // namespace

// Per folder (its full path as it lies on disk): key => the names with that key.
struct NameLookup::Folders {
    using Listing = std::unordered_map<std::string, std::vector<std::string>>;
    std::unordered_map<std::string, Listing> read;

    // The listing of folder, read once; empty when it cannot be read.
    const Listing& Of(const std::string& folder)
    {
        auto it = read.find(folder);
        if (it != read.end())
            return it->second;
        Listing& listing = read[folder];
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* d = ::readdir(dir)) {
                const std::string_view name(d->d_name);
                if (name != "." && name != "..")
                    listing[Key(name)].emplace_back(name);
            }
            ::closedir(dir);
        }
        return listing;
    }

    // The entry of folder that matches name ignoring case: the first in byte
    // order, of those that are folders when wantFolder; nothing when none.
    std::optional<std::string> Match(const std::string& folder, std::string_view name, bool wantFolder)
    {
        const Listing& listing = Of(folder);
        const auto it = listing.find(Key(name));
        if (it == listing.end())
            return std::nullopt;
        std::vector<std::string> names = it->second;
        std::sort(names.begin(), names.end());
        for (const std::string& n : names)
            if (!wantFolder || IsDir(Join(folder, n)))
                return n;
        return std::nullopt;
    }
};

NameLookup::NameLookup() : folders_(std::make_unique<Folders>()) {}
NameLookup::~NameLookup() = default;

std::optional<std::string> NameLookup::on_disk(const std::string& fullPath)
{
    if (fullPath.empty() || fullPath[0] != '/' || fullPath.back() == '/' || Exists(fullPath))
        return std::nullopt;
    std::vector<std::string_view> parts;
    for (std::size_t i = 1; i <= fullPath.size();) {
        std::size_t j = fullPath.find('/', i);
        if (j == std::string::npos)
            j = fullPath.size();
        if (j > i)
            parts.emplace_back(fullPath.data() + i, j - i);
        i = j + 1;
    }
    if (parts.empty())
        return std::nullopt;
    const auto prefix = [&](std::size_t n) {
        std::string p = "/";
        for (std::size_t k = 0; k < n; ++k)
            p = Join(p, parts[k]);
        return p;
    };

    // The deepest folder on the way that exists as written; a folder already
    // read exists. Usually that is the last one, and only the name is missing.
    std::size_t known = parts.size() - 1;
    std::string folder = prefix(known);
    while (known > 0 && folders_->read.count(folder) == 0 && !IsDir(folder)) {
        --known;
        folder = prefix(known);
    }

    // From there on each component is taken as written when it exists, and
    // matched ignoring case when not.
    for (std::size_t k = known; k < parts.size(); ++k) {
        const bool last = k + 1 == parts.size();
        const std::string_view part = parts[k];
        if (last && part.find_first_of("*?") != std::string_view::npos) {
            if (k == known)
                return std::nullopt; // its folder exists as written: nothing more to find
            return Join(folder, part);
        }
        std::string asWritten = Join(folder, part);
        // The first component after the known folder is missing by that choice.
        if (k > known && (last ? Exists(asWritten) : IsDir(asWritten))) {
            folder = std::move(asWritten);
            continue;
        }
        const auto match = folders_->Match(folder, part, !last);
        if (!match)
            return std::nullopt;
        folder = Join(folder, *match);
    }
    return folder;
}

} // namespace os
