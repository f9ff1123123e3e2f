// The path text operations on any bytes, in both styles and in UTF-8 and CP932:
// every result lies within its input the way the operations define it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

#include "engine/path_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using dpr::Style;

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// true when s ends in a lead byte with nothing after it.
bool EndsInLoneLeadByte(std::string_view s, const os::CodePage& cp)
{
    if (s.empty())
        return false;
    const std::size_t last = s.size() - 1;
    return cp.IsLeadByte(static_cast<unsigned char>(s[last])) && !cp.IsTrailByteAt(s, last);
}

// Which bytes of s are trail bytes, walking the characters from the start.
std::vector<bool> TrailBytes(std::string_view s, const os::CodePage& cp)
{
    std::vector<bool> trail(s.size(), false);
    for (std::size_t j = 0; j < s.size(); ++j) {
        if (cp.IsLeadByte(static_cast<unsigned char>(s[j])) && j + 1 < s.size())
            trail[++j] = true;
    }
    return trail;
}

void Check(std::string_view p, Style style, const os::CodePage& cp, std::string_view input)
{
    const char delim = dpr::Delimiter(style);
    const auto n = static_cast<std::ptrdiff_t>(p.size());
    const std::vector<bool> trail = TrailBytes(p, cp);

    // A delimiter is the delimiter byte, never a trail byte; nothing outside 1..n.
    for (std::ptrdiff_t i = -1; i <= n + 1; ++i) {
        const bool inside = i >= 1 && i <= n;
        const bool expected = inside && p[i - 1] == delim && !trail[i - 1];
        FUZZ_CHECK(dpr::IsDelimiterAt(p, i, style, cp) == expected, "IsDelimiterAt at " + std::to_string(i), input);
    }

    // LastOf points at one of the characters, never at a trail byte, and none follows.
    const std::string_view folderChars = dpr::FolderChars(style);
    const std::size_t last = dpr::LastOf(folderChars, p, cp);
    FUZZ_CHECK(last <= p.size(), "LastOf within the text", input);
    if (last > 0) {
        FUZZ_CHECK(folderChars.find(p[last - 1]) != std::string_view::npos, "LastOf finds a folder character", input);
        FUZZ_CHECK(!trail[last - 1], "LastOf never at a trail byte", input);
    }
    for (std::size_t j = last; j < p.size(); ++j)
        FUZZ_CHECK(folderChars.find(p[j]) == std::string_view::npos || trail[j],
                   "LastOf finds the last one", input);

    // FolderOf is a prefix, NameOf a suffix, and they put p back together.
    const std::string folder = dpr::FolderOf(p, style, cp);
    const std::string name = dpr::NameOf(p, style, cp);
    FUZZ_CHECK(StartsWith(p, folder), "FolderOf is a prefix", input);
    FUZZ_CHECK(EndsWith(p, name), "NameOf is a suffix", input);
    FUZZ_CHECK(folder + name == p || folder + delim + name == p, "FolderOf + NameOf reassemble p", input);
    FUZZ_CHECK(dpr::LastOf(folderChars, name, cp) == 0, "NameOf holds no folder character", input);

    // ExtOf is a suffix of NameOf that starts with a dot; WithExt puts it back.
    const std::string ext = dpr::ExtOf(p, style, cp);
    FUZZ_CHECK(EndsWith(name, ext), "ExtOf is a suffix of NameOf", input);
    FUZZ_CHECK(ext.empty() || ext[0] == '.', "ExtOf starts with a dot", input);
    FUZZ_CHECK(dpr::WithExt(p, ext, style, cp) == p, "WithExt(p, ExtOf(p)) == p", input);
    const std::string bare = dpr::WithExt(p, "", style, cp);
    FUZZ_CHECK(bare + ext == p, "WithExt(p, \"\") + ExtOf(p) == p", input);
    FUZZ_CHECK(dpr::ExtOf(dpr::WithExt(p, ".dfm", style, cp), style, cp) == ".dfm" || EndsInLoneLeadByte(bare, cp),
               "WithExt gives the new extension", input);

    // WithDelimiter ends in a delimiter and keeps p; WithoutDelimiter drops at most one byte.
    const std::string with = dpr::WithDelimiter(p, style, cp);
    FUZZ_CHECK(StartsWith(with, p) && with.size() <= p.size() + 1, "WithDelimiter keeps p", input);
    FUZZ_CHECK(!with.empty() && with.back() == delim, "WithDelimiter ends in the delimiter byte", input);
    // A text that ends in a lone lead byte takes the appended byte as its trail byte.
    if (!EndsInLoneLeadByte(p, cp))
        FUZZ_CHECK(dpr::IsDelimiterAt(with, static_cast<std::ptrdiff_t>(with.size()), style, cp),
                   "WithDelimiter ends in a delimiter", input);
    const std::string without = dpr::WithoutDelimiter(p, style, cp);
    FUZZ_CHECK(StartsWith(p, without) && without.size() + 1 >= p.size(), "WithoutDelimiter drops at most one", input);
    FUZZ_CHECK((without.size() < p.size()) == dpr::IsDelimiterAt(p, n, style, cp),
               "WithoutDelimiter drops exactly a final delimiter", input);
    if (!EndsInLoneLeadByte(p, cp))
        FUZZ_CHECK(dpr::WithoutDelimiter(with, style, cp) == (with.size() > p.size() ? std::string(p) : without),
                   "WithoutDelimiter undoes WithDelimiter", input);
}

void CheckText(std::string_view s, const os::CodePage& cp, std::string_view input)
{
    const std::string t = dpr::Trim(s);
    FUZZ_CHECK(s.find(t) != std::string_view::npos, "Trim gives a part of s", input);
    FUZZ_CHECK(t.empty() || (static_cast<unsigned char>(t.front()) > 32 && static_cast<unsigned char>(t.back()) > 32),
               "Trim leaves no blank at either end", input);

    const auto n = static_cast<std::ptrdiff_t>(s.size());
    for (std::ptrdiff_t k : {std::ptrdiff_t{-2}, std::ptrdiff_t{0}, std::ptrdiff_t{1}, n / 2, n, n + 3}) {
        for (std::ptrdiff_t len : {std::ptrdiff_t{-1}, std::ptrdiff_t{0}, std::ptrdiff_t{2}, n + 1}) {
            const std::string sl = dpr::Slice(s, k, len);
            const std::size_t start = k < 1 ? 0 : static_cast<std::size_t>(k - 1);
            const std::string expected =
                len <= 0 || start >= s.size() ? std::string() : std::string(s.substr(start, static_cast<std::size_t>(len)));
            FUZZ_CHECK(sl == expected, "Slice", input);
        }
        const std::string ins = dpr::InsertAt(s, "~", k);
        const std::size_t at = k < 1 ? 0 : std::min(static_cast<std::size_t>(k - 1), s.size());
        FUZZ_CHECK(ins == std::string(s.substr(0, at)) + "~" + std::string(s.substr(at)), "InsertAt", input);
    }

    // Case-insensitive search and comparison on plain ASCII text.
    FUZZ_CHECK(!dpr::ContainsNoCase(s, "", cp), "an empty text is never found", input);
    FUZZ_CHECK(dpr::SameNoCase(s, s, cp), "SameNoCase(s, s)", input);
    if (IsAscii(s) && !s.empty()) {
        std::string flipped(s);
        for (char& c : flipped)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        FUZZ_CHECK(dpr::SameNoCase(s, flipped, cp), "SameNoCase ignores ASCII case", input);
        const std::size_t from = s.size() / 3;
        FUZZ_CHECK(dpr::ContainsNoCase(s, flipped.substr(from, s.size() - from), cp), "ContainsNoCase finds a part", input);
        FUZZ_CHECK(!dpr::SameNoCase(s, std::string(s) + "x", cp), "SameNoCase tells a longer text", input);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The delimiter test is quadratic in the length; longer paths add nothing.
    const std::string_view input(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 1024));
    static const os::CodePage utf8 = os::CodePage::Utf8();
    static const os::CodePage cp932 = os::CodePage::Cp932();
    for (const os::CodePage* cp : {&utf8, &cp932}) {
        for (Style style : {Style::windows, Style::posix})
            Check(input, style, *cp, input);
        CheckText(input, *cp, input);
    }
    return 0;
}
