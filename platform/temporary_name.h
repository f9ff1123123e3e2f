// The names of the temporaries of the safe writes (os::SaveFile, the backup copy): "~<name>.dprtmp-<pid>-<start>-<n>" beside
// the target, with the process id and start time of the program that writes
// it, so that a later command can tell a dead program's leftovers.
#pragma once

#include <optional>
#include <string>

namespace os::detail {

// This process's "<pid>-<start>" (each system gives its own start time).
const std::string& own_stamp();

// The temporary beside target with counter n. A name longer than 200 bytes
// is left out ("dprbackup" instead), so a temporary never fails for its length.
//   temporary_for("/b/Unit1.pas", 3) => "/b/~Unit1.pas.dprtmp-4711-52311-3"
std::string temporary_for(const std::string& target, unsigned long long n);

// The folder that holds path: the text before its last delimiter ("/" for a
// name in the root, "." for a bare name).
std::string folder_of(const std::string& path);

// The process id and start time in a temporary's bare name; nothing for any
// other name.
struct TemporaryOwner {
    unsigned long long pid = 0;
    unsigned long long start = 0;
};
std::optional<TemporaryOwner> temporary_owner(const std::string& name);

} // namespace os::detail
