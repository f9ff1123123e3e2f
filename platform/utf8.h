// The UTF-8 rules, strict as Windows applies them: no overlong forms, no
// surrogates, nothing above U+10FFFF. Shared by both systems' text functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace os::utf8 {

enum class Status {
    kOk,         // a character
    kInvalid,    // no character: length bytes stand for one U+FFFD
    kIncomplete, // the text ends inside a character that was well formed so far
};

struct Decoded {
    Status status;
    // Bytes taken (kOk); otherwise the bytes to step over: the longest well-formed
    // start of a sequence, at least one byte, so that it stands for one U+FFFD.
    std::size_t length;
    char32_t value; // the character (kOk)
};

// The character that starts at byte i of s (i < s.size()).
//   decode("\xE8\xA1\xA8", 0) => {kOk, 3, U+8868};  decode("\xE8\xA1", 0) => {kIncomplete, 2}
Decoded decode(std::string_view s, std::size_t i);

// Appends the UTF-8 bytes of c (at most U+10FFFF) to out.
void append(std::string& out, char32_t c);

} // namespace os::utf8
