// Any bytes as a settings file, through the profile functions: reads stay within
// their limits, a written key reads back as written, a write changes no other key,
// and nothing but the file is left in its folder. Any bytes as a boolean value:
// read as the 32-bit number rule says.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "engine/settings_file.h"
#include "fuzz/fuzz_support.h"
#include "platform/os.h"

namespace {

std::string g_file;

// A value the profile functions keep as it is: printable, no quotes, no blanks at the ends.
std::string PlainValue(std::string_view input)
{
    std::string v = "v";
    for (unsigned char c : input.substr(0, 40))
        v += "0123456789abcdef"[c % 16];
    return v;
}

bool OnlyTheFile()
{
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(g_file).parent_path())) {
        (void)e;
        ++n;
    }
    return n == 1;
}

// A hexadecimal digit's value: its place among the sixteen digits, either case; -1 for any other character.
int HexDigit(char c)
{
    static constexpr std::string_view kLower = "0123456789abcdef";
    static constexpr std::string_view kUpper = "0123456789ABCDEF";
    for (std::string_view digits : {kLower, kUpper}) {
        const std::size_t at = digits.find(c);
        if (at != std::string_view::npos)
            return static_cast<int>(at);
    }
    return -1;
}

// The number rule of a boolean value, written out plainly: leading spaces, then
// a decimal number with an optional sign, or a 32-bit hexadecimal pattern after
// "$", "X", "x", "0X" or "0x"; nothing else may follow.
std::optional<std::int32_t> Int32Of(std::string_view t)
{
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    t.remove_prefix(i);
    if (t.empty())
        return std::nullopt;
    bool hex = false;
    if (t[0] == '$' || t[0] == 'x' || t[0] == 'X') {
        hex = true;
        t.remove_prefix(1);
    } else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        hex = true;
        t.remove_prefix(2);
    }
    if (hex) {
        if (t.empty())
            return std::nullopt;
        std::uint64_t v = 0;
        for (char c : t) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + static_cast<unsigned>(d);
            if (v > 0xFFFFFFFFull)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty())
        return std::nullopt;
    std::int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// The boolean through a settings file: the value on one line, as the file keeps it.
void CheckBool(std::string_view input)
{
    std::string value;
    for (char c : input.substr(0, 64))
        if (c != '\r' && c != '\n' && c != '\0')
            value += c;
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.erase(0, 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return;  // quoted: the quotes are not part of the value
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out << "[Save]\r\nRadioBtn=" << value << "\r\n";
    }
    const dpr::SettingsFile ini(g_file);
    const std::optional<std::int32_t> n = Int32Of(value);
    for (bool def : {false, true})
        FUZZ_CHECK(ini.ReadBool("Save", "RadioBtn", def) == (n ? *n != 0 : def), "ReadBool of \"" + value + "\"", input);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_file = fuzz::ProjectFolder() + "/ini/dprbackup.ini";
    std::filesystem::create_directories(fuzz::ProjectFolder() + "/ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> parsed = dpr::ParseInt32(text);
    const std::optional<std::int32_t> expected = Int32Of(text);
    FUZZ_CHECK(parsed == expected, "ParseInt32 gives " + (parsed ? std::to_string(*parsed) : std::string("nothing")) +
                                       ", the rule " + (expected ? std::to_string(*expected) : std::string("nothing")),
               text);
    CheckBool(text);

    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    struct Key {
        const char* section;
        const char* key;
    };
    const Key keys[] = {{"Open", "Edit1"}, {"Save", "Edit2"}, {"Open", "RadioBtn"}, {"Save", "RadioBtn"}};
    std::string before[4];
    for (int k = 0; k < 4; ++k) {
        before[k] = os::read_profile_string(keys[k].section, keys[k].key, "not found", g_file);
        FUZZ_CHECK(before[k].size() <= 2047, "at most 2047 bytes come back", text);
        FUZZ_CHECK(before[k].find_first_of("\r\n") == std::string::npos, "a value is one line", text);
    }

    // Write one key; it reads back, and the other keys read as before.
    const int k = static_cast<int>(size % 4);
    const std::string value = PlainValue(text);
    const os::Error rc = os::write_profile_string(keys[k].section, keys[k].key, value, g_file);
    FUZZ_CHECK(!rc, "the write succeeds: " + std::to_string(rc.code()), text);
    FUZZ_CHECK(OnlyTheFile(), "no temporary file is left beside the settings file", text);
    for (int j = 0; j < 4; ++j) {
        const std::string after = os::read_profile_string(keys[j].section, keys[j].key, "not found", g_file);
        if (j == k)
            FUZZ_CHECK(after == value, std::string("the written key reads back: ") + keys[j].section + "/" + keys[j].key, text);
        else
            FUZZ_CHECK(after == before[j], std::string("another key is unchanged: ") + keys[j].section + "/" + keys[j].key, text);
    }
    return 0;
}
