// The text model of a profile (INI) file, as the Windows profile functions
// have it, apart from any file: lines end at CR LF, LF or a lone CR; a section
// starts at a line "[name]"; inside it a line with "=" is a key, any other line
// is kept but is not a key. Names match without regard to ASCII case, and
// blanks (spaces, tabs) around names and values are not part of them. Only the
// first section of a name and the first key of a name in it count. New lines
// end in CR LF on every system, so that a file can move between systems.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace os::ini {

// One line of the text: its content is [begin, end), the next line starts at next.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    bool Terminated() const { return next > end; }
};

// What one scan finds for a section and a key: the first section of that name,
// the last key line in it, and the first key of that name in it.
struct Found {
    bool section = false;
    Line header;           // the section's header line
    bool anyKey = false;
    Line lastKey;          // the section's last key line so far
    bool key = false;
    std::size_t afterEquals = 0;  // the first byte after the key's "="
    Line keyLine;
};

// s without the blanks around it.
std::string_view trim_blanks(std::string_view s);

// What text holds for section and key (both without blanks around them). Only
// the text before the key's line and that line itself count, so a text read
// as far as the key's whole line gives the answer of the whole file.
Found scan(std::string_view text, std::string_view section, std::string_view key);

// The value v (the bytes after the key's "=") as the caller's 2048-byte buffer
// of GetPrivateProfileStringA receives it: blanks around it and matching
// quotes dropped, cut at a NUL and after 2047 bytes.
std::string value_text(std::string_view v);
// The default as that buffer receives it: trailing spaces are cut, and it is
// cut at a NUL and after 2047 bytes.
std::string default_text(std::string_view d);

// false when a section, key or value holds a line break or a NUL, which would
// split the line or end it: such a write is refused.
bool writable(std::string_view section, std::string_view key, std::string_view value);

// The bytes of the value of the key found (f.key), without the blanks around
// it: what a write replaces.
struct Span {
    std::size_t from;
    std::size_t to;
};
Span value_span(std::string_view text, const Found& f);

// text with key in section set to value: only the bytes of an existing value
// change; a new key is one new line after the section's last key (and a new
// section, at the end, with its header). f is scan(text, section, key).
std::string with_value(std::string_view text, const Found& f, std::string_view section, std::string_view key,
                       std::string_view value);

} // namespace os::ini
