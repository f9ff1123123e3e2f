// The few path-text operations the OS layer itself needs, on the system's own
// separators ("/" on POSIX; "\" or "/" on Windows, "\" where one is added).
// Their words are not the engine's (engine/path_text.h, with a path style:
// FolderOf, NameOf, WithDelimiter), whose rules differ: dir_name and
// base_name follow POSIX's dirname and basename ("." for a bare name,
// trailing separators dropped), and the current folder's entries have no prefix.
//   dir_name("/b/Unit1.pas")  => "/b"         dir_name("/Unit1.pas") => "/"
//   dir_name("Unit1.pas")     => "."          dir_name("/b/sub//")   => "/b"
//   base_name("/b/Unit1.pas") => "Unit1.pas"  base_name("/b/sub/")   => "sub"
//   entry_prefix("/b")        => "/b/"        entry_prefix("")       => ""
//   entry_path("/b", "Unit1.pas") => "/b/Unit1.pas"
#pragma once

#include <string>
#include <string_view>

namespace os::detail {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// Whether c separates the components of a path.
bool is_separator(char c);

// The folder part of path: everything before its last separator once trailing
// separators are dropped; the root for a name in it, "." for a bare name.
std::string dir_name(std::string_view path);

// The last component of path, trailing separators dropped.
std::string_view base_name(std::string_view path);

// What the path of each entry of folder starts with: folder with a separator
// at its end; "" (the current folder) stays "".
std::string entry_prefix(std::string_view folder);

// The path of the entry name in folder: entry_prefix(folder) + name.
std::string entry_path(std::string_view folder, std::string_view name);

} // namespace os::detail
