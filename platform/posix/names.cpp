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

// Per folder (its full path as it lies on disk): the names of its entries by key.
struct NameLookup::Folders {
    struct Listing {
        // The first name in byte order of each key, and the others where a key has more.
        std::unordered_map<std::string, std::string> first;
        std::unordered_map<std::string, std::vector<std::string>> more;
    };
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
                std::string name(d->d_name);
                if (name == "." || name == "..")
                    continue;
                auto [at, added] = listing.first.try_emplace(Key(name), name);
                if (added)
                    continue;
                if (name < at->second)
                    std::swap(name, at->second);
                listing.more[at->first].push_back(std::move(name));
            }
            ::closedir(dir);
        }
        return listing;
    }

    // The entry of folder named name, as written when there is one, otherwise
    // the first in byte order that matches it ignoring case; of those that are
    // folders when wantFolder. Nothing when there is none.
    std::optional<std::string> Match(const std::string& folder, std::string_view name, bool wantFolder)
    {
        const Listing& listing = Of(folder);
        const std::string key = Key(name);
        const auto it = listing.first.find(key);
        if (it == listing.first.end())
            return std::nullopt;
        std::vector<std::string> names{it->second};
        if (const auto extra = listing.more.find(key); extra != listing.more.end()) {
            names.insert(names.end(), extra->second.begin(), extra->second.end());
            std::sort(names.begin(), names.end());
        }
        if (const auto exact = std::find(names.begin(), names.end(), name); exact != names.end())
            std::rotate(names.begin(), exact, exact + 1);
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
    if (fullPath.empty() || fullPath[0] != '/' || fullPath.back() == '/')
        return std::nullopt;
    // The components, by where each one ends in fullPath.
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i < fullPath.size();) {
        std::size_t j = fullPath.find('/', i);
        if (j == std::string::npos)
            j = fullPath.size();
        if (j > i)
            ends.push_back(j);
        i = j + 1;
    }
    if (ends.empty())
        return std::nullopt;
    const auto part = [&](std::size_t k) {
        const std::size_t begin = k == 0 ? 1 : ends[k - 1] + 1;
        return std::string_view(fullPath).substr(begin, ends[k] - begin);
    };
    const auto prefix = [&](std::size_t n) { return n == 0 ? std::string("/") : fullPath.substr(0, ends[n - 1]); };

    // The deepest folder on the way that exists as written; a folder already
    // read exists. Usually that is the last one, and only the name is missing.
    std::size_t known = ends.size() - 1;
    std::string folder = prefix(known);
    while (known > 0 && folders_->read.count(folder) == 0 && !IsDir(folder)) {
        --known;
        folder = prefix(known);
    }

    // From there on each component is taken as written when it exists, and
    // matched ignoring case when not.
    for (std::size_t k = known; k < ends.size(); ++k) {
        const bool last = k + 1 == ends.size();
        const std::string_view name = part(k);
        if (last && name.find_first_of("*?") != std::string_view::npos) {
            if (k == known)
                return std::nullopt; // its folder exists as written: nothing more to find
            return Join(folder, name);
        }
        // The component after the known folder is in its listing as written when it exists.
        if (k > known) {
            std::string asWritten = Join(folder, name);
            if (last ? Exists(asWritten) : IsDir(asWritten)) {
                folder = std::move(asWritten);
                continue;
            }
        }
        const auto match = folders_->Match(folder, name, !last);
        if (!match)
            return std::nullopt;
        folder = Join(folder, *match);
    }
    return folder;
}

} // namespace os
