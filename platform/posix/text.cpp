// Locale text functions and the code page of the locale, with iconv.
//
// Every page is converted one character at a time through wchar_t (UCS-4 with
// glibc), so that a byte sequence the page cannot decode is answered on its
// own and the rest still converts. UTF-8 is decoded and encoded by the shared
// rules of platform/utf8.h, without iconv. A page that iconv does
// not know is taken as ASCII: its other bytes do not convert and do not change
// case.
#include "platform/os.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <iconv.h>
#include <langinfo.h>

namespace os {

namespace {

static_assert(sizeof(wchar_t) == 4, "wchar_t must hold UCS-4");

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// The two iconv descriptors of one page, to and from wchar_t.
struct Converters {
    iconv_t toWide = kNoIconv;
    iconv_t fromWide = kNoIconv;
    ~Converters()
    {
        if (toWide != kNoIconv)
            ::iconv_close(toWide);
        if (fromWide != kNoIconv)
            ::iconv_close(fromWide);
    }
    bool Usable() const { return toWide != kNoIconv && fromWide != kNoIconv; }
};

// iconv descriptors keep state, so each thread opens its own.
const Converters& ConvertersFor(const CodePage& cp)
{
    thread_local std::map<std::string, std::unique_ptr<Converters>> cache;
    auto& slot = cache[cp.Name()];
    if (!slot) {
        slot = std::make_unique<Converters>();
        slot->toWide = ::iconv_open("WCHAR_T", cp.Name().c_str());
        slot->fromWide = ::iconv_open(cp.Name().c_str(), "WCHAR_T");
    }
    return *slot;
}

bool IsUtf8(const CodePage& cp)
{
    return cp.WindowsId() == 65001;
}

using Decoded = utf8::Status;

struct Char {
    Decoded state;
    std::size_t length;  // bytes taken (kOk), or bytes to step over (otherwise)
    wchar_t value;
};

// One UTF-8 character at i.
Char DecodeUtf8(std::string_view s, std::size_t i)
{
    const utf8::Decoded d = utf8::decode(s, i);
    return {d.status, d.length, static_cast<wchar_t>(d.value)};
}


// How many bytes a sequence of cp that does not decode takes: a lead byte with
// a byte after it that could be its trail byte takes both, so a trail byte in
// the ASCII range is never read as a character of its own.
std::size_t BadLength(std::string_view s, std::size_t i, const CodePage& cp)
{
    if (i + 1 < s.size() && cp.IsLeadByte(static_cast<unsigned char>(s[i]))) {
        const unsigned char next = static_cast<unsigned char>(s[i + 1]);
        if (next >= 0x40 && next != 0x7F)
            return 2;
    }
    return 1;
}

// One character of cp at i.
Char Decode(std::string_view s, std::size_t i, const CodePage& cp)
{
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 && !cp.IsLeadByte(b))
        return {Decoded::kOk, 1, static_cast<wchar_t>(b)};
    if (IsUtf8(cp))
        return DecodeUtf8(s, i);
    const Converters& conv = ConvertersFor(cp);
    if (!conv.Usable())
        return {Decoded::kInvalid, cp.CharLength(s, i), 0};
    ::iconv(conv.toWide, nullptr, nullptr, nullptr, nullptr);
    wchar_t out = 0;
    char* in = const_cast<char*>(s.data() + i);
    const std::size_t available = std::min<std::size_t>(s.size() - i, 8);
    std::size_t inLeft = available;
    char* outPtr = reinterpret_cast<char*>(&out);
    std::size_t outLeft = sizeof out;
    const std::size_t r = ::iconv(conv.toWide, &in, &inLeft, &outPtr, &outLeft);
    const int e = errno;
    if (outLeft == 0)
        return {Decoded::kOk, available - inLeft, out};
    if (r == static_cast<std::size_t>(-1) && e == EINVAL)
        return {Decoded::kIncomplete, s.size() - i, 0};
    return {Decoded::kInvalid, BadLength(s, i, cp), 0};
}

// The bytes of c in cp, or nothing when the page lacks it.
std::optional<std::string> Encode(wchar_t c, const CodePage& cp)
{
    if (c < 0x80)
        return std::string(1, static_cast<char>(c));
    if (IsUtf8(cp)) {
        std::string out;
        utf8::append(out, static_cast<char32_t>(c));
        return out;
    }
    const Converters& conv = ConvertersFor(cp);
    if (!conv.Usable())
        return std::nullopt;
    ::iconv(conv.fromWide, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* in = reinterpret_cast<char*>(&c);
    std::size_t inLeft = sizeof c;
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    if (::iconv(conv.fromWide, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    // A page with shift states closes its sequence here.
    ::iconv(conv.fromWide, nullptr, nullptr, &out, &outLeft);
    return std::string(buffer, sizeof buffer - outLeft);
}

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// A control character of the range U+0080-U+009F. No text holds one, but
// some pages give one for a byte they do not use (EUC-JP for 0x80-0x8D and
// 0x90-0xA0), so CP932 text would pass there for text of that page.
bool IsC1Control(wchar_t c)
{
    return c >= 0x80 && c <= 0x9F;
}

wchar_t UpperOf(wchar_t c)
{
    if (c >= L'a' && c <= L'z')
        return c - L'a' + L'A';
    if (c < 0x80)
        return c;
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

} // namespace

std::string upper_case(std::string_view s, const CodePage& cp)
{
    std::string r(s);
    for (std::size_t i = 0; i < r.size();) {
        // A byte below 0x80 is a character of its own in every page here (no
        // lead byte is that low), and of those only a-z have an upper case, the
        // ASCII one: no decoding needed.
        if (const unsigned char b = static_cast<unsigned char>(r[i]); b < 0x80) {
            if (b >= 'a' && b <= 'z')
                r[i] = static_cast<char>(b - 'a' + 'A');
            ++i;
            continue;
        }
        const Char ch = Decode(r, i, cp);
        if (ch.state != Decoded::kOk) {
            // Left as it is, with its trail byte.
            i += ch.state == Decoded::kInvalid ? std::max<std::size_t>(ch.length, cp.CharLength(r, i)) : ch.length;
            continue;
        }
        const wchar_t upper = UpperOf(ch.value);
        if (upper != ch.value) {
            // Only an upper case of the same byte length replaces the character.
            const auto bytes = Encode(upper, cp);
            if (bytes && bytes->size() == ch.length)
                r.replace(i, ch.length, *bytes);
        }
        i += ch.length;
    }
    return r;
}

bool equal_no_case(std::string_view a, std::string_view b, const CodePage& cp)
{
    return a.size() == b.size() && upper_case(a, cp) == upper_case(b, cp);
}

std::string to_utf8(std::string_view s, const CodePage& cp)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Char ch = Decode(s, i, cp);
        if (ch.state == Decoded::kOk)
            utf8::append(out, static_cast<char32_t>(ch.value));
        else
            out += kReplacement;
        i += ch.length;
    }
    return out;
}

std::string from_utf8(std::string_view utf8, const CodePage& cp)
{
    // As on Windows, where the text goes through UTF-16: a sequence that is no
    // character is U+FFFD (so "?" unless the page has it), and a character
    // beyond U+FFFF that the page lacks is two UTF-16 units, so two "?".
    const auto replacement = Encode(0xFFFD, cp);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Char ch = DecodeUtf8(utf8, i);
        i += ch.length;
        if (ch.state != Decoded::kOk) {
            out += replacement.value_or("?");
            continue;
        }
        if (const auto bytes = Encode(ch.value, cp))
            out += *bytes;
        else
            out += ch.value > 0xFFFF ? "??" : "?";
    }
    return out;
}

bool valid_text(std::string_view s, const CodePage& cp)
{
    for (std::size_t i = 0; i < s.size();) {
        const Char ch = Decode(s, i, cp);
        if (ch.state != Decoded::kOk || IsC1Control(ch.value))
            return false;
        i += ch.length;
    }
    return true;
}

std::optional<std::string> convert_text(std::string_view s, const CodePage& from, const CodePage& to)
{
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    for (std::size_t i = 0; i < s.size();) {
        const Char ch = Decode(s, i, from);
        if (ch.state != Decoded::kOk || IsC1Control(ch.value))
            return std::nullopt;
        const auto bytes = Encode(ch.value, to);
        if (!bytes)
            return std::nullopt;
        out += *bytes;
        i += ch.length;
    }
    return out;
}

CodePage LookUpPathCodePage()
{
    // A locale whose charset is ASCII (C, POSIX, or a locale that is not
    // installed) says nothing of the names on disk; Qt takes them as UTF-8
    // then, and so does the program, so that both read the same names.
    CodePage page = CodePage::ForCharset(::nl_langinfo(CODESET));
    if (page.WindowsId() == CodePage::kAsciiId)
        page = CodePage::Utf8();
    return page;
}

CodePage LookUpAnsiCodePage()
{
    // Project sources written on Windows by the program's users: Japanese.
    return CodePage::Cp932();
}

} // namespace os
