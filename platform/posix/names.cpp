// Lookups that ignore case, as Windows makes them, over a file system whose
// names are case-sensitive.
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/posix/find.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>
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
            return upper_case(name, PathCodePage());
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

// A hash of Key(name) (FNV-1a), worked out without a copy for an ASCII name.
std::uint64_t KeyHash(std::string_view name)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            h = 14695981039346656037ull;
            for (const char u : Key(name))
                h = (h ^ static_cast<unsigned char>(u)) * 1099511628211ull;
            return h;
        }
        const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        h = (h ^ static_cast<unsigned char>(u)) * 1099511628211ull;
    }
    return h;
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

// The entries of one folder, read once. Most lookups find no name of their
// key at all (a form file that the project does not have), so the listing is
// built for that answer: the names lie in one text, and an open-addressing
// table of their key hashes points at them, without a string per entry.
class Listing {
public:
    explicit Listing(const std::string& folder)
    {
        struct Entry {
            std::uint64_t hash;
            std::uint32_t at;
            unsigned char type;
        };
        std::vector<Entry> entries;
        if (DIR* dir = ::opendir(folder.c_str())) {
            Error failure;
            while (const dirent* d = detail::read_entry(dir, folder, failure)) {
                const std::string_view name(d->d_name);
                if (name == "." || name == "..")
                    continue;
                entries.push_back(Entry{KeyHash(name), static_cast<std::uint32_t>(names_.size()), d->d_type});
                names_.append(name);
                names_ += '\0';
            }
            complete_ = !failure;
            ::closedir(dir);
        }
        std::size_t size = 16;
        while (size < entries.size() * 2)
            size *= 2;
        slots_.assign(size, Slot{});
        for (const Entry& e : entries) {
            std::size_t i = e.hash & (size - 1);
            while (slots_[i].used)
                i = (i + 1) & (size - 1);
            slots_[i] = Slot{e.hash, e.at, true, e.type};
        }
    }

    // The kind of the entry named exactly name, as the listing gave it
    // (DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN, ...); nothing when there is none;
    // DT_UNKNOWN for every name when the folder could not be read through.
    std::optional<unsigned char> Type(std::string_view name) const
    {
        if (!complete_)
            return DT_UNKNOWN;
        const std::uint64_t hash = KeyHash(name);
        for (std::size_t i = hash & (slots_.size() - 1); slots_[i].used; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].hash == hash && std::string_view(names_.c_str() + slots_[i].at) == name)
                return slots_[i].type;
        return std::nullopt;
    }

    // The names whose key is the key of name, in byte order.
    std::vector<std::string> Matching(std::string_view name) const
    {
        std::vector<std::string> found;
        const std::uint64_t hash = KeyHash(name);
        std::string key;
        for (std::size_t i = hash & (slots_.size() - 1); slots_[i].used; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].hash != hash)
                continue;
            const std::string_view candidate(names_.c_str() + slots_[i].at);
            if (key.empty())
                key = Key(name);
            if (candidate.size() == name.size() && Key(candidate) == key)
                found.emplace_back(candidate);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t at = 0; // where the name starts in names_
        bool used = false;
        unsigned char type = DT_UNKNOWN;
    };
    bool complete_ = false; // every entry was read (a folder that cannot be listed has none)
    std::string names_;     // every name, each ended by a NUL
    std::vector<Slot> slots_;
};

} // namespace

// The folders read so far, by their full path as it lies on disk.
struct NameLookup::Folders {
    std::unordered_map<std::string, Listing> read;
    // The folder of the last match, asked again for most names of a project.
    const std::string* lastFolder = nullptr;
    const Listing* lastListing = nullptr;

    // The entry of folder named name, as written when there is one, otherwise
    // the first in byte order that matches it ignoring case; of those that are
    // folders when wantFolder. Nothing when there is none.
    std::optional<std::string> Match(const std::string& folder, std::string_view name, bool wantFolder)
    {
        if (lastFolder == nullptr || *lastFolder != folder) {
            auto it = read.find(folder);
            if (it == read.end())
                it = read.emplace(folder, Listing(folder)).first;
            lastFolder = &it->first;
            lastListing = &it->second;
        }
        return MatchIn(*lastListing, folder, name, wantFolder);
    }

    static std::optional<std::string> MatchIn(const Listing& listing, const std::string& folder,
                                              std::string_view name, bool wantFolder)
    {
        std::vector<std::string> names = listing.Matching(name);
        if (const auto exact = std::find(names.begin(), names.end(), name); exact != names.end())
            std::rotate(names.begin(), exact, exact + 1);
        for (const std::string& n : names)
            if (!wantFolder || IsDir(detail::entry_path(folder, n)))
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
    // Most names asked for lie in the folder asked last, which exists: only
    // the name is matched then, without building any path on the way.
    if (folders_->lastFolder != nullptr) {
        const std::size_t slash = fullPath.rfind('/');
        const std::string_view parent = std::string_view(fullPath).substr(0, slash == 0 ? 1 : slash);
        if (parent == *folders_->lastFolder) {
            const std::string_view name = std::string_view(fullPath).substr(slash + 1);
            if (name.find_first_of("*?") != std::string_view::npos)
                return std::nullopt; // its folder exists as written: nothing more to find
            const auto match = Folders::MatchIn(*folders_->lastListing, *folders_->lastFolder, name, false);
            if (!match)
                return std::nullopt;
            return detail::entry_path(*folders_->lastFolder, *match);
        }
    }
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
    // A folder path of PATH_MAX bytes or more is never there (ENAMETOOLONG):
    // going up from the deepest one prefix by prefix would copy and ask for
    // each of them, which for a name of many thousand components takes long.
    while (known > 0 && ends[known - 1] >= PATH_MAX)
        --known;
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
            return detail::entry_path(folder, name);
        }
        // Below the known folder a component is first tried as written (the
        // one right after it is known to be missing as written).
        if (k > known) {
            std::string asWritten = detail::entry_path(folder, name);
            if (last ? Exists(asWritten) : IsDir(asWritten)) {
                folder = std::move(asWritten);
                continue;
            }
        }
        const auto match = folders_->Match(folder, name, !last);
        if (!match)
            return std::nullopt;
        folder = detail::entry_path(folder, *match);
    }
    return folder;
}

std::optional<bool> NameLookup::is_file(const std::string& fullPath) const
{
    // The system takes a path only up to a NUL byte in it; only it can say
    // what that shorter path is.
    if (fullPath.find('\0') != std::string::npos || fullPath.empty() || fullPath[0] != '/' ||
        detail::has_dot_component(fullPath))
        return std::nullopt;
    const std::size_t slash = fullPath.rfind('/');
    if (slash == std::string::npos || slash + 1 == fullPath.size())
        return std::nullopt;
    const std::string_view name = std::string_view(fullPath).substr(slash + 1);
    if (name.find_first_of("*?") != std::string_view::npos)
        return std::nullopt;
    const std::string_view parent = std::string_view(fullPath).substr(0, slash == 0 ? 1 : slash);
    const Listing* listing = nullptr;
    if (folders_->lastFolder != nullptr && parent == *folders_->lastFolder) {
        listing = folders_->lastListing;
    } else {
        const auto it = folders_->read.find(std::string(parent));
        if (it == folders_->read.end())
            return std::nullopt;
        listing = &it->second;
    }
    const std::optional<unsigned char> type = listing->Type(name);
    if (!type)
        return false;
    // A link counts as what it points to, which only the system can tell.
    if (*type == DT_LNK || *type == DT_UNKNOWN)
        return std::nullopt;
    return *type == DT_REG;
}

} // namespace os
