// Rules of the POSIX folder search on path text: the wildcard match and the dot components.
#pragma once

#include <string_view>

#include "platform/code_page.h"

namespace os::detail {

// true when name matches pattern as FindFirstFileA matches: * takes any run of
// characters, ? one character, ASCII letters match either case, and "*" and
// "*.*" match every name. Characters are stepped by cp, so ? takes a whole
// double-byte character and a trail byte is never compared on its own.
bool wildcard_match(std::string_view pattern, std::string_view name, const CodePage& cp);

// true when some component of path is "." or "..": the system resolves those
// through links, so the path as text may name another file.
bool has_dot_component(std::string_view path);

} // namespace os::detail
