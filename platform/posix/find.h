// Rules of the POSIX folder search on path text: the wildcard match and the dot components.
#pragma once

#include <string>
#include <string_view>

#include <dirent.h>

#include "platform/code_page.h"
#include "platform/error.h"

namespace os::detail {

// true when name matches pattern as FindFirstFileA matches: * takes any run of
// characters, ? one character, ASCII letters match either case, and "*" and
// "*.*" match every name. Characters are stepped by cp, so ? takes a whole
// double-byte character and a trail byte is never compared on its own.
bool wildcard_match(std::string_view pattern, std::string_view name, const CodePage& cp);

// true when some component of path is "." or "..": the system resolves those
// through links, so the path as text may name another file.
bool has_dot_component(std::string_view path);

// The next entry of dir, a listing of folder; nullptr at its end and when the
// read fails, with failure then set (the fault hook's, or the system's).
//   while (const dirent* d = read_entry(dir, folder, failure)) ...
//   if (failure) ... // the listing stopped part-way
const dirent* read_entry(DIR* dir, const std::string& folder, Error& failure);

} // namespace os::detail
