#include "platform/utf8.h"

namespace os::utf8 {

namespace {

bool Continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

} // namespace

Decoded decode(std::string_view s, std::size_t i)
{
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return {Status::kOk, 1, static_cast<char32_t>(b)};
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t value = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        value = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;
        if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        value = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F;
    } else {
        return {Status::kInvalid, 1, 0};
    }
    for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= s.size())
            return {Status::kIncomplete, k, 0};
        const unsigned char c = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (c < lo || c > hi) : !Continuation(c))
            return {Status::kInvalid, k, 0};
        value = (value << 6) | (c & 0x3F);
    }
    return {Status::kOk, n, value};
}

void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace os::utf8
