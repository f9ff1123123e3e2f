// The shape of the system's ANSI code page: which bytes open a two-byte character.
//
// Path text is kept as bytes in this code page. Only double-byte pages such as
// CP932 have trail bytes below 0x80 (CP932 "表" is 0x95 0x5C), so every test
// for a delimiter or a dot must step over a lead byte and the byte after it.
// UTF-8 and EUC-JP never put a byte below 0x80 inside a multibyte character,
// so for those pages no byte counts as a lead byte here.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

class CodePage {
public:
    // A page where every character is one byte (ASCII, Latin-1, ...).
    static CodePage SingleByte(std::string name = "ISO-8859-1", unsigned windowsId = 1252);
    // UTF-8 (Windows code page 65001).
    static CodePage Utf8();
    // Shift_JIS as Windows has it (code page 932): lead bytes 0x81-0x9F, 0xE0-0xFC.
    static CodePage Cp932();
    // EUC-JP (Windows code page 20932).
    static CodePage EucJp();
    // A double-byte page whose lead bytes are the given inclusive ranges
    // (as Windows' GetCPInfo reports them: 0x81-0xFE for CP936, ...).
    static CodePage DoubleByte(std::string name, unsigned windowsId,
                               const std::vector<std::pair<unsigned char, unsigned char>>& leadRanges);
    // The page for an iconv/locale character set name ("UTF-8", "SHIFT_JIS", "CP932",
    // "EUC-JP", ...); any other name is taken as a single-byte page of that name.
    static CodePage ForCharset(std::string_view charset);

    // true when b opens a two-byte character.
    bool IsLeadByte(unsigned char b) const { return lead_[b]; }
    // Number of bytes (1 or 2) of the character that starts at 0-based index i of s.
    // A lead byte at the very end of s stands alone.
    std::size_t CharLength(std::string_view s, std::size_t i) const
    {
        return (i + 1 < s.size() && IsLeadByte(static_cast<unsigned char>(s[i]))) ? 2 : 1;
    }
    // true when the byte at 0-based index i of s is the second byte of a two-byte character.
    bool IsTrailByteAt(std::string_view s, std::size_t i) const;

    // The iconv name of the page ("UTF-8", "CP932", ...).
    const std::string& Name() const { return name_; }
    // The Windows code page number (932, 65001, 1252, ...).
    unsigned WindowsId() const { return windowsId_; }
    bool HasLeadBytes() const { return lead_.any(); }
    // The Windows number of ASCII (20127), the page of a C locale's character set.
    static constexpr unsigned kAsciiId = 20127;

    bool operator==(const CodePage& o) const { return windowsId_ == o.windowsId_ && name_ == o.name_; }

private:
    CodePage(std::string name, unsigned windowsId) : name_(std::move(name)), windowsId_(windowsId) {}
    std::string name_;
    unsigned windowsId_;
    std::bitset<256> lead_;
};

// The code page of path text in this process: on Windows UTF-8, which the
// program converts to UTF-16 for the wide functions at each call; on POSIX
// the character set of the locale in LC_CTYPE (setlocale(LC_ALL, "") is called
// once by the program at start). A locale whose character set is ASCII (C,
// POSIX, a locale that is not installed) gives UTF-8, as Qt reads file names
// then; only a real other character set (EUC-JP, Shift_JIS, ...) changes it.
// Looked up on the first call and kept: a later change of the locale is seen
// only after ReloadPathCodePage().
const CodePage& PathCodePage();
// Looks the page up again, for a program (a test) that changed LC_CTYPE. Every
// page handed out before stays valid.
void ReloadPathCodePage();
// Asks the system for its page, each time (the OS layer's part of PathCodePage).
CodePage LookUpPathCodePage();

// The page of the texts that Windows programs write without a mark of their
// encoding (a project source, a settings file of an earlier version): on
// Windows the ANSI code page (GetACP); elsewhere CP932, since the program's
// users write their project sources on Japanese Windows.
const CodePage& AnsiCodePage();
// Asks the system for it (the OS layer's part of AnsiCodePage).
CodePage LookUpAnsiCodePage();

} // namespace os
