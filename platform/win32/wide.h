// Path text on Windows is UTF-8; the system's file functions take UTF-16.
// Every call converts at its edge, and a long absolute path goes to the
// system in its "\\?\" form, which no length limit of the old API applies to.
#pragma once

#include <string>
#include <string_view>

namespace os::detail {

// UTF-8 as UTF-16; a byte sequence that is no character becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);
// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string from_wide(std::wstring_view wide);

// The longest path that every file function takes without the "\\?\" form:
// a folder's path must leave room for an 8.3 name in it (MAX_PATH - 12).
inline constexpr std::size_t kShortPathLimit = 247;

// path for the system's file functions: as it is while its absolute form is
// short; otherwise that absolute form ("." and ".." resolved, "/" as "\")
// as "\\?\C:\..." or, for a network path, "\\?\UNC\server\share\...".
//   "C:\p\Main.dpr"                 => L"C:\p\Main.dpr"
//   "C:\<300 characters>\Main.dpr"  => L"\\?\C:\<300 characters>\Main.dpr"
//   "\\srv\share\<300 characters>"  => L"\\?\UNC\srv\share\<300 characters>"
std::wstring wide_path(const std::string& path);

// The absolute form of a wide path (GetFullPathNameW); path itself when the
// system gives none.
std::wstring full_wide_path(const std::wstring& path);

} // namespace os::detail
