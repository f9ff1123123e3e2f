// The unique names of a backup: each listed file is copied under its bare name,
// with a "~" before the extension for as long as that name is taken, the names
// chosen from the last entry to the first.
//   {"C:\a\Unit1.pas", "C:\b\unit1.pas"}: entry 1 "unit1.pas", entry 0 "Unit1~.pas"
//   {"C:\a\Unit1.pas", "C:\b\Unit2.pas"}: each its bare name
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/scanner.h"

namespace dpr {

// The bare name under which entry k of files is copied; "" when there is no entry k.
std::string UniqueName(const FileList& files, std::size_t k);

// The listed files that live in the backup folder itself, by name: those
// names are taken, and such a file is never replaced, not even by a copy of itself.
struct ListedInBackup {
    std::vector<bool> listed;    // per entry: it lies in the backup folder
    std::set<std::string> names; // their bare names as the file system compares them

    // None of files: the backup folder is new.
    explicit ListedInBackup(const FileList& files) : listed(files.size(), false) {}
    // Those of files that lie in target, the backup folder with a delimiter.
    ListedInBackup(const FileList& files, const std::string& target);

    // true when name in the backup folder is entry k itself.
    bool IsEntry(std::size_t k, const FileList& files, const std::string& name) const;
    // true when name is the entry of a listed file other than entry k.
    bool TakenFor(std::size_t k, const FileList& files, const std::string& name) const;
};

// What the unique-name rule needs to know about the list, kept up to date while
// the list is worked through from the last entry down, so that one step costs
// about the length of the name instead of the length of the list.
struct NameIndex {
    // Upper-cased entries above the current index (bare names already used in this run).
    std::unordered_set<std::string> above;
    // Upper-cased entries at and below the current index, with their counts.
    std::unordered_map<std::string, std::size_t> atOrBelow;
    // Per upper-cased bare name: how many "~" the list alone is known to force.
    // It stays a lower bound, because names only join `above` and only leave `atOrBelow`.
    std::unordered_map<std::string, std::size_t> tildes;

    void LeaveAtOrBelow(const std::string& upperEntry);
};

// The unique names of one copy, chosen from the last entry to the first: each
// choice sees the names used for the entries above it.
class NameChooser {
public:
    NameChooser(const FileList& files, const ListedInBackup& inBackup);

    // The name of entry k, the next one down; entry k is still its full path.
    std::string Choose(std::size_t k);
    // true when every entry's unique name is its bare name, whatever fails.
    bool Bare() const { return bare_; }
    // name was used: the entries below see it taken. A name whose copy failed
    // is not used, as its entry leaves the list.
    void Use(const std::string& name);

private:
    const FileList& files_;
    const ListedInBackup& inBackup_;
    const bool bare_; // every unique name is the bare name
    NameIndex index_;
};

} // namespace dpr
