// Locale text functions and the ANSI code page on the Windows API.
//
// For the system's own ANSI page the A functions are used as they are
// (CharUpperBuffA, CompareStringA). Another page is converted through UTF-16
// first, so the same rules of the user's locale apply to it.
#include "platform/os.h"

#include <windows.h>

#include <string>
#include <vector>

namespace os {

namespace {

bool IsAnsiPage(const CodePage& cp)
{
    return cp.WindowsId() == ::GetACP();
}

// The Windows number to convert with; an unknown single-byte page is taken as Latin-1.
UINT PageNumber(const CodePage& cp)
{
    return cp.WindowsId() != 0 ? cp.WindowsId() : 28591;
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

std::string Narrow(std::wstring_view w, UINT page, bool defaultChar)
{
    if (w.empty())
        return std::string();
    // A character the page lacks becomes the default character, never a
    // look-alike ("a" for "ä"). UTF-8 takes neither flag nor default character.
    const bool utf8 = page == CP_UTF8;
    const char* fallback = defaultChar && !utf8 ? "?" : nullptr;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int n =
        ::WideCharToMultiByte(page, flags, w.data(), static_cast<int>(w.size()), nullptr, 0, fallback, nullptr);
    if (n <= 0)
        return std::string();
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(page, flags, w.data(), static_cast<int>(w.size()), s.data(), n, fallback, nullptr);
    return s;
}

// The byte length of the character at i: the page's own rule for double-byte
// pages, the UTF-8 sequence length for UTF-8 (1 for a byte that opens none).
std::size_t CharBytes(std::string_view s, std::size_t i, const CodePage& cp)
{
    if (cp.WindowsId() != CP_UTF8)
        return cp.CharLength(s, i);
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    if (n == 1 || i + n > s.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

} // namespace

std::string upper_case(std::string_view s, const CodePage& cp)
{
    std::string r(s);
    if (r.empty())
        return r;
    if (IsAnsiPage(cp)) {
        ::CharUpperBuffA(r.data(), static_cast<DWORD>(r.size()));
        return r;
    }
    // Character by character, so that the byte length never changes: a
    // character whose upper case has another length stays as it is.
    const UINT page = PageNumber(cp);
    for (std::size_t i = 0; i < r.size();) {
        const std::size_t len = CharBytes(r, i, cp);
        std::wstring w = Widen(std::string_view(r).substr(i, len), page, MB_ERR_INVALID_CHARS);
        if (!w.empty()) {
            ::CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
            const std::string u = Narrow(w, page, false);
            if (u.size() == len)
                r.replace(i, len, u);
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
    const UINT page = PageNumber(cp);
    const std::wstring wa = Widen(a, page);
    const std::wstring wb = Widen(b, page);
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wa.data(), static_cast<int>(wa.size()), wb.data(),
                            static_cast<int>(wb.size())) == CSTR_EQUAL;
}

std::string to_utf8(std::string_view s, const CodePage& cp)
{
    const UINT page = IsAnsiPage(cp) ? CP_ACP : PageNumber(cp);
    std::wstring w = Widen(s, page, MB_ERR_INVALID_CHARS);
    if (w.empty() && !s.empty()) {
        // Something does not convert. The system would put the page's default
        // character there ("・" for CP932); U+FFFD is put instead, character by
        // character, and a bad lead byte alone is replaced so that what follows
        // it still shows.
        w.clear();
        for (std::size_t i = 0; i < s.size();) {
            std::size_t len = CharBytes(s, i, cp);
            std::wstring one = Widen(s.substr(i, len), page, MB_ERR_INVALID_CHARS);
            if (one.empty()) {
                one = L"\xFFFD";
                len = 1;
            }
            w += one;
            i += len;
        }
    }
    return Narrow(w, CP_UTF8, false);
}

std::string from_utf8(std::string_view utf8, const CodePage& cp)
{
    const UINT page = IsAnsiPage(cp) ? CP_ACP : PageNumber(cp);
    return Narrow(Widen(utf8, CP_UTF8), page, true);
}

const CodePage& SystemCodePage()
{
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
