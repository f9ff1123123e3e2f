// A seam for tests and fuzzing: makes chosen operations of the file-writing
// paths fail the way a real fault would (disk full, I/O error, a vanished
// folder), so that what is left on disk after each failure can be checked,
// and lets a test hold an operation up (a slow disk).
// No hook is set in the program; the cost there is one load per operation.
//
// Only the OS layer asks the hook (os::detail::injected_fault); tests and the
// fuzz targets set it, the engine never includes this header.
//
//   os::testing::ScopedFaultHook hook([](os::testing::Operation op, const std::string& path) {
//       return op == os::testing::Operation::kCopy ? os::error::kDiskFull : os::error::kSuccess;
//   });
//   // ... every copy now fails with code 112, until hook goes out of scope.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "platform/error.h"

namespace os::testing {

// The operations of the file-writing paths that the hook is asked about.
enum class Operation : std::uint8_t {
    kOpen,        // a new file is made (a temporary, a copy's target)
    kCopy,        // a file's data is copied into the new file
    kSync,        // copies are made durable before they are put in place
    kRename,      // a temporary or a private folder is put in place (path: its target)
    kUnlink,      // a file or an emptied folder is removed
    kMkdir,       // a folder is made
    kFind,        // a folder is searched for a pattern with * or ? (POSIX: its folder; Windows: the pattern)
    kFlushFolder, // a folder's entries are made durable
    kReadEntries, // the next entry of a folder's listing is read (path: the folder)
    kLink,        // a file is given a second name (path: the new name)
};

// "open", "copy", ... "flush folder", "read entries".
const char* operation_name(Operation operation);
std::ostream& operator<<(std::ostream& out, Operation operation);

// Asked before each operation with the path it works on. A nonzero return is
// a Windows error code (os::error) that the operation then fails with, as if
// the system had refused it; 0 lets the operation run. Called on whichever
// thread runs the operation.
using FaultHook = std::function<int(Operation operation, const std::string& path)>;

// Sets hook for its lifetime and puts back the one before it (none in the
// program) when it ends. Set it before the operations run and end it after:
// it is not swapped under running work.
class ScopedFaultHook {
public:
    explicit ScopedFaultHook(FaultHook hook);
    ~ScopedFaultHook();
    ScopedFaultHook(const ScopedFaultHook&) = delete;
    ScopedFaultHook& operator=(const ScopedFaultHook&) = delete;

private:
    FaultHook hook_;
    const FaultHook* previous_;
};

} // namespace os::testing

namespace os::detail {

// The failure the hook gives for operation on path (the layer's own), or
// success when no hook is set or it lets the operation run.
Error injected_fault(testing::Operation operation, const std::string& path);

} // namespace os::detail
