// Path text operations: small free functions on path text as bytes of a code page.
// They never look at the disk (engine/file_system.h does).
//
// Positions are 1-based. Each operation takes a path style: windows ("\" and the
// drive delimiter ":", drive roots such as "C:\", universal paths "\\server\share"),
// posix ("/" only), or native (the style of the system the program runs on).
// Whenever an operation asks whether one byte is a delimiter or a dot, a trail
// byte of a double-byte character never counts: in CP932 "表" is 0x95 0x5C, and
// that 0x5C is not a backslash.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace dpr {

enum class Style { windows, posix, native };

// The concrete style of style: native becomes windows on Windows and posix
// elsewhere; windows and posix stay as they are.
//   ConcreteStyle(native) => posix   (on Linux)
//   ConcreteStyle(windows) => windows
Style ConcreteStyle(Style style);
// The delimiter of a style: '\' (windows) or '/' (posix).
char Delimiter(Style style = Style::native);
// The characters that end a folder part: "\:" (windows) or "/" (posix).
std::string_view FolderChars(Style style = Style::native);

// true when 1 <= i <= length of s, the byte at i is the delimiter and it is a
// single-byte character.
//   IsDelimiterAt("C:\work", 3) => true
//   IsDelimiterAt("C:\work", 8) => false
//   IsDelimiterAt("\x95\x5C", 2, windows, CP932) => false   ("表")
bool IsDelimiterAt(std::string_view s, std::ptrdiff_t i, Style style = Style::native,
                   const os::CodePage& cp = os::PathCodePage());

// The position of the last character of s that is one of chars, skipping trail
// bytes; 0 when there is none.
//   LastOf("\:", "C:\work\Calc") => 8
//   LastOf(".", "Unit1.pas")     => 6
//   LastOf(".", "Unit1")         => 0
std::size_t LastOf(std::string_view chars, std::string_view s, const os::CodePage& cp = os::PathCodePage());

// s when it ends in a delimiter, otherwise s with one appended.
//   WithDelimiter("C:\work") => "C:\work\"
//   WithDelimiter("C:\")     => "C:\"
//   WithDelimiter("")        => "\"
std::string WithDelimiter(std::string_view s, Style style = Style::native,
                          const os::CodePage& cp = os::PathCodePage());

// s without its last character when that is a delimiter; only one is removed.
//   WithoutDelimiter("C:\work\") => "C:\work"
//   WithoutDelimiter("C:\")      => "C:"
//   WithoutDelimiter("C:\work")  => "C:\work"
std::string WithoutDelimiter(std::string_view s, Style style = Style::native,
                             const os::CodePage& cp = os::PathCodePage());

// The folder part of p, without a trailing delimiter except for a root.
//   FolderOf("C:\work\Calc\Main.dpr") => "C:\work\Calc"
//   FolderOf("C:\Main.dpr")           => "C:\"
//   FolderOf("Main.dpr")              => ""
//   FolderOf("/home/a/Main.dpr", posix) => "/home/a";  FolderOf("/Main.dpr", posix) => "/"
std::string FolderOf(std::string_view p, Style style = Style::native,
                     const os::CodePage& cp = os::PathCodePage());

// The text after the folder part.
//   NameOf("C:\work\Calc") => "Calc"
//   NameOf("C:\")          => ""
//   NameOf("Main.dpr")     => "Main.dpr"
std::string NameOf(std::string_view p, Style style = Style::native,
                   const os::CodePage& cp = os::PathCodePage());

// Whether name names its file from a root or a drive rather than from a
// folder: windows, a "\" or "/" first or a drive "X:"; posix, a "/" first.
//   IsAbsolute("C:\work\Unit1.pas", windows)  => true
//   IsAbsolute("\work\Unit1.pas", windows)    => true
//   IsAbsolute("C:Unit1.pas", windows)        => true
//   IsAbsolute("sub\Unit1.pas", windows)      => false
//   IsAbsolute("/home/a/Unit1.pas", posix)    => true
//   IsAbsolute("sub/Unit1.pas", posix)        => false
//   IsAbsolute("")                            => false
bool IsAbsolute(std::string_view name, Style style = Style::native);

// The path of name in folder: folder, a delimiter unless it ends in one, then
// name; name as it is when it is absolute or folder is "".
//   PathIn("C:\work", "sub\Unit1.pas", windows)  => "C:\work\sub\Unit1.pas"
//   PathIn("C:\", "Unit1.pas", windows)          => "C:\Unit1.pas"
//   PathIn("C:\work", "D:\Unit1.pas", windows)   => "D:\Unit1.pas"
//   PathIn("/home/a", "Unit1.pas", posix)        => "/home/a/Unit1.pas"
//   PathIn("/home/a", "/src/Unit1.pas", posix)   => "/src/Unit1.pas"
//   PathIn("", "Unit1.pas")                      => "Unit1.pas"
std::string PathIn(std::string_view folder, std::string_view name, Style style = Style::native,
                   const os::CodePage& cp = os::PathCodePage());

// The extension of the last name, dot included; a dot in a folder name does not count.
//   ExtOf("C:\work\Unit1.pas") => ".pas"
//   ExtOf("C:\my.dir\Unit1")   => ""
//   ExtOf("archive.tar.gz")    => ".gz"
std::string ExtOf(std::string_view p, Style style = Style::native,
                  const os::CodePage& cp = os::PathCodePage());

// p with its extension replaced by e (removed when e is empty, appended when p has none).
//   WithExt("C:\work\Unit1.pas", ".dfm") => "C:\work\Unit1.dfm"
//   WithExt("C:\my.dir\Unit1", ".dfm")   => "C:\my.dir\Unit1.dfm"
//   WithExt("Main.dpr", "")              => "Main"
std::string WithExt(std::string_view p, std::string_view e, Style style = Style::native,
                    const os::CodePage& cp = os::PathCodePage());

// name with the backslashes of a name written on Windows turned into "/"
// where the system's delimiter is "/"; a trail byte of a double-byte
// character is kept. Where it is "\", name stays as it is.
//   NativeDelimiters("sub\Unit5.pas") => "sub/Unit5.pas"    (on Linux)
//   NativeDelimiters("\x95\x5C.pas", CP932) => "\x95\x5C.pas" ("表.pas")
std::string NativeDelimiters(std::string_view name, const os::CodePage& cp = os::PathCodePage());

// Removes every byte of code 32 or less from both ends.
//   Trim("  Unit1\t") => "Unit1"
//   Trim("\r\n")      => ""
std::string Trim(std::string_view s);

// n characters of s from position k: a start below 1 counts as 1, a count past
// the end stops at the end, a negative count gives "".
//   Slice("abcdef", 2, 3)  => "bcd"
//   Slice("abcdef", 0, 2)  => "ab"
//   Slice("abcdef", 5, 10) => "ef"
std::string Slice(std::string_view s, std::ptrdiff_t k, std::ptrdiff_t n);

// s with ins inserted so that it begins at position k; below 1 inserts at the
// start, beyond the end appends.
//   InsertAt("Unit1.pas", "~", 6) => "Unit1~.pas"
//   InsertAt("abc", "~", 0)       => "~abc"
//   InsertAt("abc", "~", 9)       => "abc~"
std::string InsertAt(std::string_view s, std::string_view ins, std::ptrdiff_t k);

// Equality ignoring case under the user's locale.
//   SameNoCase(".PAS", ".pas") => true
//   SameNoCase(".pas", ".pa")  => false
bool SameNoCase(std::string_view a, std::string_view b, const os::CodePage& cp = os::PathCodePage());

// true when sub occurs in s ignoring case under the locale; a match never begins
// on a trail byte, and an empty sub is never found.
//   ContainsNoCase("  BEGIN", "begin")   => true
//   ContainsNoCase("Unit1,", "")         => false
bool ContainsNoCase(std::string_view s, std::string_view sub, const os::CodePage& cp = os::PathCodePage());

} // namespace dpr
