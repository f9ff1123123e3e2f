// Pascal text through the directive reader, whole and cut into pieces: the
// pieces may end anywhere, inside a double-byte character, a comment or a
// directive, and the same directives come out in the same order, with the same
// stop at "begin". Every name is text of the input, and a text without "$"
// names nothing. The reader of the whole text gives the same directives up to
// the stop and more after it, and the same tokens and uses clauses' units
// however the text is cut.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/directives.h"
#include "engine/uses_clause.h"
#include "fuzz/fuzz_support.h"
#include "platform/os.h"

namespace {

struct Result {
    std::vector<dpr::Directive> directives;
    bool atBegin = false;
    // The reader of the whole text's.
    std::vector<dpr::Token> tokens;
    std::vector<dpr::UsedUnit> units;
};

// Feeds text line by line (lines end at LF); each line whole when cuts is
// empty, otherwise in pieces whose lengths come from cuts, round and round.
// With whole, past "begin", with the tokens and the uses clauses' units.
Result Read(std::string_view text, const os::CodePage& cp, std::string_view cuts, bool whole = false)
{
    Result r;
    dpr::UsesReader uses([&](const dpr::UsedUnit& u) { r.units.push_back(u); });
    const auto onDirective = [&](const dpr::Directive& d) { r.directives.push_back(d); };
    dpr::DirectiveReader reader = whole ? dpr::DirectiveReader(onDirective,
                                                               [&](const dpr::Token& t) {
                                                                   r.tokens.push_back(t);
                                                                   uses.Take(t);
                                                               },
                                                               cp)
                                        : dpr::DirectiveReader(onDirective, cp);
    std::size_t cut = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        while (!cuts.empty() && !line.empty()) {
            const std::size_t piece = 1 + static_cast<unsigned char>(cuts[cut++ % cuts.size()]) % 8;
            const std::size_t n = std::min(line.size(), piece);
            reader.Feed(line.substr(0, n));
            line.remove_prefix(n);
        }
        reader.Feed(line);
        if (end == text.size())
            break;
        reader.EndLine();
        start = end + 1;
    }
    if (whole) {
        reader.EndLine();
        uses.Finish();
    }
    r.atBegin = reader.AtBegin();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the page and how many of the next bytes give the cuts.
    const std::size_t cutBytes = std::min<std::size_t>(data[0] >> 1, size - 1);
    const os::CodePage cp = (data[0] & 1) ? os::CodePage::Cp932() : os::CodePage::Utf8();
    const std::string_view cuts(reinterpret_cast<const char*>(data + 1), cutBytes);
    const std::string_view text(reinterpret_cast<const char*>(data + 1 + cutBytes), size - 1 - cutBytes);

    const Result whole = Read(text, cp, {});
    const Result pieces = Read(text, cp, cuts.empty() ? std::string_view("\x01") : cuts);
    FUZZ_CHECK(whole.directives == pieces.directives, "the same directives, however the text is cut", text);
    FUZZ_CHECK(whole.atBegin == pieces.atBegin, "the same stop at begin, however the text is cut", text);
    if (text.find('$') == std::string_view::npos)
        FUZZ_CHECK(whole.directives.empty(), "no directive without a $", text);
    for (const dpr::Directive& d : whole.directives) {
        FUZZ_CHECK(!d.names.empty() && d.names.size() <= (d.resource ? 2u : 1u), "one name, or two for a resource",
                   text);
        for (const std::string& name : d.names)
            FUZZ_CHECK(!name.empty() && name.size() <= text.size(), "a name no longer than the text", text);
    }
    const Result all = Read(text, cp, {}, true);
    const Result allPieces = Read(text, cp, cuts.empty() ? std::string_view("\x01") : cuts, true);
    FUZZ_CHECK(all.directives == allPieces.directives && all.tokens == allPieces.tokens &&
                   all.units == allPieces.units,
               "the same directives, tokens and units of the whole text, however it is cut", text);
    FUZZ_CHECK(all.directives.size() >= whole.directives.size() &&
                   std::equal(whole.directives.begin(), whole.directives.end(), all.directives.begin()),
               "the whole text's directives start with those up to the stop", text);
    for (const dpr::Token& t : all.tokens)
        FUZZ_CHECK(t.text.size() <= dpr::DirectiveReader::kMaxToken, "a token holds no more than its most", text);
    for (const dpr::UsedUnit& u : all.units)
        FUZZ_CHECK(!u.name.empty() && u.name.front() != '.', "a unit's name starts with a word", text);
    return 0;
}
