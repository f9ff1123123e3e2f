// A seam for tests and fuzzing: makes chosen operations of the file-writing
// paths fail the way a real fault would (disk full, I/O error, a vanished
// folder), so that what is left on disk after each failure can be checked,
// and lets a test hold an operation up (a slow disk).
// No hook is set in the program; the cost there is one load per operation.
#pragma once

#include <string>

#include "platform/error.h"

namespace os::testing {

// Asked before each operation of the file-writing paths that can fail, with a
// short name of the operation ("open", "copy", "sync", "rename", "unlink",
// "mkdir", ... and "find", the search of a folder for a pattern with * or ?)
// and the path it works on (for a rename, its target; for a search, its
// folder on POSIX, its pattern on Windows). A nonzero
// return is a Windows error code (os::error) that the operation then fails
// with, as if the system had refused it; 0 lets the operation run.
using FaultHook = int (*)(const char* operation, const char* path);

// Sets the hook; nullptr (the default) injects nothing. Not thread-safe: set
// it before the operations run.
void set_fault_hook(FaultHook hook);
// true while a hook is set. A hook sees the operations one at a time, in the
// order they are asked for: work that would run side by side runs in order then.
bool fault_hook_set();

} // namespace os::testing

namespace os::detail {

// The failure the hook gives for operation on path (the layer's own), or
// success when no hook is set or it lets the operation run.
Error injected_fault(const char* operation, const char* path);
inline Error injected_fault(const char* operation, const std::string& path)
{
    return injected_fault(operation, path.c_str());
}

} // namespace os::detail
