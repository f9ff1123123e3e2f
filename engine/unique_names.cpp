// The unique names of a backup's copies, and the names that the listed files
// inside the backup folder take.
#include "engine/unique_names.h"

#include <optional>
#include <string_view>

#include "engine/path_text.h"
#include "platform/os.h"

namespace dpr {

namespace {

std::string Upper(std::string_view s)
{
    return os::upper_case(s, os::PathCodePage());
}

// name with t "~" inserted directly before its last dot (at the start when it has none).
std::string WithTildes(std::string_view name, std::size_t lastDot, std::size_t t)
{
    return InsertAt(name, std::string(t, '~'), static_cast<std::ptrdiff_t>(lastDot));
}

// A bare name as the file system compares names: ignoring case where its lookups do.
std::string EntryKey(const std::string& name)
{
    return os::kNamesIgnoreCase ? Upper(name) : name;
}

// The unique name of entry k: its bare name with a "~" before the extension for
// as long as the first entry equal to it (ignoring case) lies above k, or the
// name is that of another listed file inside the backup folder (inBackup, when given).
std::string UniqueNameIn(const FileList& files, std::size_t k, NameIndex& index, const ListedInBackup* inBackup)
{
    const std::string bare = NameOf(files[k]);
    const std::size_t lastDot = LastOf(".", bare);
    std::size_t& known = index.tildes[Upper(bare)];
    bool extendKnown = true;
    for (std::size_t t = known;; ++t) {
        std::string name = WithTildes(bare, lastDot, t);
        const std::string up = Upper(name);
        if (index.above.count(up) && !index.atOrBelow.count(up)) {
            if (extendKnown)
                known = t + 1;
            continue;
        }
        if (inBackup && inBackup->TakenFor(k, files, name)) {
            extendKnown = false; // this one depends on entry k, not on the list alone
            continue;
        }
        return name;
    }
}

// true when no two entries have the same bare name ignoring case. Then no
// name is ever taken by another entry, whichever copies fail, and each
// entry's unique name is its bare name (nothing is listed in the backup
// folder itself either): the index is not needed.
bool BareNamesDiffer(const FileList& files)
{
    std::unordered_set<std::string> seen;
    seen.reserve(files.size());
    for (const std::string& entry : files)
        if (!seen.insert(Upper(NameOf(entry))).second)
            return false;
    return true;
}

} // namespace

ListedInBackup::ListedInBackup(const FileList& files, const std::string& target) : listed(files.size(), false)
{
    const std::optional<os::FileId> backupId = os::file_id(target);
    if (!backupId)
        return;
    std::unordered_map<std::string, std::optional<os::FileId>> folderIds;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::string folder = FolderOf(files[k]);
        auto it = folderIds.find(folder);
        if (it == folderIds.end())
            it = folderIds.emplace(folder, os::file_id(folder)).first;
        if (it->second == backupId) {
            listed[k] = true;
            names.insert(EntryKey(NameOf(files[k])));
        }
    }
}

bool ListedInBackup::IsEntry(std::size_t k, const FileList& files, const std::string& name) const
{
    return listed[k] && EntryKey(NameOf(files[k])) == EntryKey(name);
}

bool ListedInBackup::TakenFor(std::size_t k, const FileList& files, const std::string& name) const
{
    return names.count(EntryKey(name)) != 0 && !IsEntry(k, files, name);
}

void NameIndex::LeaveAtOrBelow(const std::string& upperEntry)
{
    const auto it = atOrBelow.find(upperEntry);
    if (it != atOrBelow.end() && --it->second == 0)
        atOrBelow.erase(it);
}

NameChooser::NameChooser(const FileList& files, const ListedInBackup& inBackup)
    : files_(files), inBackup_(inBackup), bare_(inBackup.names.empty() && BareNamesDiffer(files))
{
    if (bare_)
        return;
    for (const std::string& entry : files)
        ++index_.atOrBelow[Upper(entry)];
}

std::string NameChooser::Choose(std::size_t k)
{
    if (bare_)
        return NameOf(files_[k]);
    std::string name = UniqueNameIn(files_, k, index_, &inBackup_);
    index_.LeaveAtOrBelow(Upper(files_[k]));
    return name;
}

void NameChooser::Use(const std::string& name)
{
    if (!bare_)
        index_.above.insert(Upper(name));
}

std::string UniqueName(const FileList& files, std::size_t k)
{
    if (k >= files.size())
        return {};
    NameIndex index;
    for (std::size_t j = 0; j < files.size(); ++j) {
        if (j > k)
            index.above.insert(Upper(files[j]));
        else
            ++index.atOrBelow[Upper(files[j])];
    }
    return UniqueNameIn(files, k, index, nullptr);
}

} // namespace dpr
