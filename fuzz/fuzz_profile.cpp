// Any bytes as a settings file, through the profile functions: reads stay within
// their limits, a written key reads back as written, a write changes no other key,
// and nothing but the file is left in its folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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
    const int rc = os::write_profile_string(keys[k].section, keys[k].key, value, g_file);
    FUZZ_CHECK(rc == 0, "the write succeeds: " + std::to_string(rc), text);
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
