// The few path-text operations the OS layer itself needs, on the system's own
// delimiters ("/" on POSIX; "\" or "/" on Windows, "\" where one is added).
// The engine has its own, with a path style (engine/path_text.h).
//   parent_of("/b/Unit1.pas") => "/b"        parent_of("/Unit1.pas") => "/"
//   parent_of("Unit1.pas")    => "."         parent_of("/b/sub//")   => "/b"
//   name_of("/b/Unit1.pas")   => "Unit1.pas" name_of("/b/sub/")      => "sub"
//   with_delimiter("/b")      => "/b/"       with_delimiter("")      => ""
//   join("/b", "Unit1.pas")   => "/b/Unit1.pas"
#pragma once

#include <string>
#include <string_view>

namespace os::detail {

#ifdef _WIN32
inline constexpr char kDelimiter = '\\';
#else
inline constexpr char kDelimiter = '/';
#endif

bool is_delimiter(char c);

// The folder part of path: everything before its last delimiter once trailing
// delimiters are dropped; the root for a name in it, "." for a bare name.
std::string parent_of(std::string_view path);

// The last component of path, trailing delimiters dropped.
std::string_view name_of(std::string_view path);

// path with a delimiter at its end; "" stays "".
std::string with_delimiter(std::string_view path);

// name in folder.
std::string join(std::string_view folder, std::string_view name);

} // namespace os::detail
