// Locale text functions and the ANSI code page on the Windows API.
//
// Path text is UTF-8 (the page of path text, PathCodePage); the
// ANSI page is only that of texts other programs write (AnsiCodePage).
//
// For the system's own ANSI page the A functions are used as they are
// (CharUpperBuffA, CompareStringA). Another page is converted through UTF-16
// first, so the same rules of the user's locale apply to it.
#include "platform/os.h"
#include "platform/utf8.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace os {

namespace {

bool IsAnsiPage(const CodePage& cp)
{
    return cp.WindowsId() == ::GetACP();
}

// A page the system does not know (Windows number 0) is taken as ASCII alone.
bool IsUnknownPage(const CodePage& cp)
{
    return cp.WindowsId() == 0;
}

UINT PageNumber(const CodePage& cp)
{
    return IsAnsiPage(cp) ? CP_ACP : cp.WindowsId();
}

std::wstring Widen(std::string_view s, UINT page, DWORD flags = 0)
{
    if (s.empty())
        return std::wstring();
    const int n = ::MultiByteToWideChar(page, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(page, flags, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// The bytes of w in page. A character the page lacks becomes "?" (never a
// look-alike such as "a" for "ä"); usedDefault tells whether that happened.
// UTF-8 takes neither flag nor default character.
std::string Narrow(std::wstring_view w, UINT page, bool* usedDefault = nullptr)
{
    if (usedDefault)
        *usedDefault = false;
    if (w.empty())
        return std::string();
    const bool utf8 = page == CP_UTF8;
    const char* fallback = utf8 ? nullptr : "?";
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL used = FALSE;
    BOOL* usedPointer = utf8 ? nullptr : &used;
    const int n =
        ::WideCharToMultiByte(page, flags, w.data(), static_cast<int>(w.size()), nullptr, 0, fallback, usedPointer);
    if (n <= 0)
        return std::string();
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(page, flags, w.data(), static_cast<int>(w.size()), s.data(), n, fallback, usedPointer);
    if (usedDefault)
        *usedDefault = used != FALSE;
    return s;
}

// The byte length of the character at i: the page's lead bytes for double-byte
// pages, the sequence length for UTF-8 and EUC-JP (1 for a byte that opens none).
std::size_t CharBytes(std::string_view s, std::size_t i, const CodePage& cp)
{
    const unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (cp.WindowsId() == CP_UTF8)
        n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    else if (cp.WindowsId() == 20932)
        n = b == 0x8F ? 3 : (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) ? 2 : 1;
    else
        return cp.CharLength(s, i);
    if (n == 1 || i + n > s.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if (cp.WindowsId() == CP_UTF8 ? (t & 0xC0) != 0x80 : t < 0xA1)
            return 1;
    }
    return n;
}

// A two-byte character of a double-byte page that does not convert: its second
// byte belongs to it when it could be a trail byte at all.
bool TakesTrailByte(std::string_view s, std::size_t i, const CodePage& cp)
{
    if (cp.WindowsId() == CP_UTF8 || cp.WindowsId() == 20932 || cp.CharLength(s, i) != 2)
        return false;
    const unsigned char t = static_cast<unsigned char>(s[i + 1]);
    return t >= 0x40 && t != 0x7F;
}

// The UTF-16 text of s in cp. A byte sequence that does not convert becomes
// U+FFFD where the system would put the page's default character ("・" for
// CP932), character by character, so that what follows still shows.
std::wstring ToWide(std::string_view s, const CodePage& cp)
{
    const UINT page = PageNumber(cp);
    std::wstring w;
    if (!IsUnknownPage(cp))
        w = Widen(s, page, MB_ERR_INVALID_CHARS);
    if (!w.empty() || s.empty())
        return w;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = CharBytes(s, i, cp);
        std::wstring one;
        if (IsUnknownPage(cp))
            one = static_cast<unsigned char>(s[i]) < 0x80 ? std::wstring(1, static_cast<wchar_t>(s[i])) : L"";
        else
            one = Widen(s.substr(i, len), page, MB_ERR_INVALID_CHARS);
        if (one.empty()) {
            one = L"\xFFFD";
            if (cp.WindowsId() == CP_UTF8)
                len = utf8::decode(s, i).length; // one U+FFFD for its longest well-formed start
            else if (!TakesTrailByte(s, i, cp))
                len = 1;
        }
        w += one;
        i += len;
    }
    return w;
}

bool AllAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The page number for a strict conversion: UTF-8 by its own number, so that it
// takes the flags of UTF-8 also where it is the ANSI page.
UINT ExactPage(const CodePage& cp)
{
    return cp.WindowsId() == CP_UTF8 ? CP_UTF8 : PageNumber(cp);
}

// s, a non-empty text of cp, in UTF-16; empty when a byte sequence does not
// decode or gives a control character of U+0080-U+009F, which no text holds
// although some pages give one for a byte they do not use (EUC-JP for
// 0x80-0x8D, 0x90-0xA0).
std::wstring StrictText(std::string_view s, const CodePage& cp)
{
    std::wstring w = Widen(s, ExactPage(cp), MB_ERR_INVALID_CHARS);
    if (std::any_of(w.begin(), w.end(), [](wchar_t c) { return c >= 0x80 && c <= 0x9F; }))
        w.clear();
    return w;
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string upper_case(std::string_view s, const CodePage& cp)
{
    std::string r(s);
    if (IsUnknownPage(cp)) {
        for (char& c : r)
            c = AsciiUpper(c);
        return r;
    }
    // Character by character, so that a byte sequence that is no character
    // stays as it is and the byte length never changes: a character whose upper
    // case has another length, or is missing from the page, stays too.
    const UINT page = PageNumber(cp);
    for (std::size_t i = 0; i < r.size();) {
        const std::size_t len = CharBytes(r, i, cp);
        const std::string_view one = std::string_view(r).substr(i, len);
        std::wstring w = Widen(one, page, MB_ERR_INVALID_CHARS);
        if (!w.empty()) {
            if (page == CP_ACP) {
                std::string u(one);
                ::CharUpperBuffA(u.data(), static_cast<DWORD>(u.size()));
                r.replace(i, len, u);
            } else {
                ::CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
                bool usedDefault = false;
                const std::string u = Narrow(w, page, &usedDefault);
                if (u.size() == len && !usedDefault)
                    r.replace(i, len, u);
            }
        }
        i += len;
    }
    return r;
}

bool equal_no_case(std::string_view a, std::string_view b, const CodePage& cp)
{
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    if (IsAnsiPage(cp))
        return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size())) == CSTR_EQUAL;
    if (IsUnknownPage(cp))
        return upper_case(a, cp) == upper_case(b, cp);
    const UINT page = PageNumber(cp);
    const std::wstring wa = Widen(a, page);
    const std::wstring wb = Widen(b, page);
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wa.data(), static_cast<int>(wa.size()), wb.data(),
                            static_cast<int>(wb.size())) == CSTR_EQUAL;
}

std::string to_utf8(std::string_view s, const CodePage& cp)
{
    return Narrow(ToWide(s, cp), CP_UTF8);
}

std::string from_utf8(std::string_view utf8, const CodePage& cp)
{
    // A sequence that is no character is U+FFFD, so "?" unless the page has it.
    const std::wstring w = ToWide(utf8, CodePage::Utf8());
    if (IsUnknownPage(cp)) {
        // One "?" per UTF-16 unit, as the system's own pages give it: two for
        // a character beyond U+FFFF.
        std::string r;
        for (const wchar_t c : w)
            r += c < 0x80 ? static_cast<char>(c) : '?';
        return r;
    }
    return Narrow(w, PageNumber(cp));
}

bool valid_text(std::string_view s, const CodePage& cp)
{
    if (s.empty())
        return true;
    if (IsUnknownPage(cp))
        return AllAscii(s);
    return !StrictText(s, cp).empty();
}

std::optional<std::string> convert_text(std::string_view s, const CodePage& from, const CodePage& to)
{
    if (s.empty())
        return std::string();
    if (IsUnknownPage(from) || IsUnknownPage(to)) {
        // ASCII alone, which is the same in every page.
        if (!AllAscii(s))
            return std::nullopt;
        return std::string(s);
    }
    const std::wstring w = StrictText(s, from);
    if (w.empty())
        return std::nullopt;
    bool usedDefault = false;
    std::string r = Narrow(w, ExactPage(to), &usedDefault);
    if (usedDefault || r.empty())
        return std::nullopt;
    return r;
}

CodePage LookUpPathCodePage()
{
    // Path text is UTF-8, whatever the ANSI page: the wide functions name
    // every file, the A functions only those of the page.
    return CodePage::Utf8();
}

CodePage LookUpAnsiCodePage()
{
    // The ANSI code page is fixed for the life of the process.
    static const CodePage page = [] {
        const UINT acp = ::GetACP();
        if (acp == 932)
            return CodePage::Cp932();
        if (acp == CP_UTF8)
            return CodePage::Utf8();
        CPINFO info;
        std::vector<std::pair<unsigned char, unsigned char>> ranges;
        if (::GetCPInfo(acp, &info) && info.MaxCharSize == 2) {
            for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
                ranges.emplace_back(info.LeadByte[i], info.LeadByte[i + 1]);
        }
        const std::string name = "CP" + std::to_string(acp);
        if (ranges.empty())
            return CodePage::SingleByte(name, acp);
        return CodePage::DoubleByte(name, acp, ranges);
    }();
    return page;
}

} // namespace os
