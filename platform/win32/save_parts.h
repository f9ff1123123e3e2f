// The parts of the Windows safe write that its files share: the copy of a
// file's data (copy_data.cpp), the identity of a process (process.cpp) and the
// removal that the fault hook can fail. save.cpp makes, fills, flushes and
// places the temporaries; leftovers.cpp removes what dead programs left.
// Mirrors platform/posix/save_parts.h.
#pragma once

#include <string>

#include "platform/error.h"
#include "platform/temporary_name.h"

namespace os::detail {

// Copies from (a file on disk, which others may read meanwhile but not
// write) to the new file to, failing if to exists, with from's modification
// time and attributes; a stop request (os::set_copy_stop) ends it between two
// pieces of kCopyPiece, and the copy then fails with ERROR_REQUEST_ABORTED.
// What was written of a copy that fails is removed.
Error copy_data(const std::string& from, const std::string& to);

// true when the program that wrote a temporary has ended: no such process, or
// one with another start time. A process that cannot be asked counts as running.
bool owner_gone(const TemporaryOwner& owner);

// Deletes path, unless the fault hook fails the removal.
void delete_file(const std::string& path);

} // namespace os::detail
