// The parts of the POSIX safe write that its files share: the copy of a
// file's data (copy_data.cpp), the identity of a process (process.cpp) and the
// removal that the fault hook can fail. save.cpp makes, fills, flushes and
// places the temporaries; leftovers.cpp removes what dead programs left.
// Mirrored by platform/win32/save_parts.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/error.h"
#include "platform/temporary_name.h"

namespace os::detail {

// Copies size bytes of in to out, in the kernel where it can: copy_file_range,
// then sendfile, then read and write. Both files' offsets advance together, so
// a fallback goes on where the previous way stopped. A source that is shorter
// by now is copied as far as it goes; one of size 0 is read to its end, as
// files of pseudo file systems report size 0 and may still hold data.
Error copy_data(int in, int out, off_t size);

// Writes all of data to fd.
Error write_all(int fd, std::string_view data);

// The Windows code of a failed write: a write that took nothing (e 0) means
// the disk is full.
Error write_error(int e);

// The process's file mode creation mask, read once (the program never sets it),
// or nothing where it cannot be read without changing it.
std::optional<mode_t> creation_mask();

// true where running programs can be told apart (Linux's /proc): without it no
// program is taken for dead.
bool programs_visible();

// true when the program that wrote a temporary has ended: no such process, or
// one with another start time.
bool owner_gone(const TemporaryOwner& owner);

// Deletes path, unless the fault hook fails the removal.
void delete_file(const std::string& path);

} // namespace os::detail
