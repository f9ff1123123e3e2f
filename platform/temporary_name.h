// The names of the temporaries of the safe writes (os::SaveFile, the backup copy): "~<name>.dprtmp-<pid>-<start>-<n>" beside
// the target, with the process id and start time of the program that writes
// it, so that a later command can tell a dead program's leftovers.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/fault_injection.h"

namespace os::detail {

// This process's "<pid>-<start>" (each system gives its own start time).
const std::string& own_stamp();

// The temporary beside target with counter n. A name longer than 200 bytes
// is left out ("dprbackup" instead), so a temporary never fails for its length.
// With tree, the mark ".dprtree-" instead of ".dprtmp-": a private folder
// whose sub-folders are the program's own.
//   temporary_for("/b/Unit1.pas", 3) => "/b/~Unit1.pas.dprtmp-4711-52311-3"
//   temporary_for("/b/Calc_Main_backup", 3, true) => "/b/~Calc_Main_backup.dprtree-4711-52311-3"
std::string temporary_for(const std::string& target, unsigned long long n, bool tree = false);

// The start of the bare names of target's temporaries: "~<name>.dprtmp-"
// (with tree "~<name>.dprtree-"), the name left out as temporary_for leaves it.
//   temporary_stem("/b/Unit1.pas") => "~Unit1.pas.dprtmp-"
std::string temporary_stem(const std::string& target, bool tree = false);

// Makes something new at a fresh temporary beside target: the fault hook is
// asked for each of faults on the name first, and an injected fault is the
// outcome as it stands; then make(path) tries the name. A name that is taken
// (already_exists) can only be a leftover of this process's own, so the next
// counter is tried, up to 1000 times. path is the name made, or the last one
// tried. With tree, the names are temporary_for's with tree.
//   make_fresh_temporary(target, path, {testing::Operation::kMkdir},
//                        [](const std::string& p) { return make_dir(p); });
Error make_fresh_temporary(const std::string& target, std::string& path,
                           std::initializer_list<testing::Operation> faults,
                           const std::function<Error(const std::string& path)>& make, bool tree = false);

// The process id and start time in a temporary's bare name (either mark);
// nothing for any other name.
struct TemporaryOwner {
    unsigned long long pid = 0;
    unsigned long long start = 0;
};
std::optional<TemporaryOwner> temporary_owner(const std::string& name);

} // namespace os::detail
