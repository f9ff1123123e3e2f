// The text of an IDE's project file read as each kind (.dproj, .lpi, .dof,
// .cfg): whatever the text, each search path is a path of one list, never
// empty, without a ";" and without a macro or an environment variable that
// was not expanded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/search_paths.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const dpr::SearchPaths& found : {dpr::DprojSearchPaths(text, "Main"), dpr::LpiSearchPaths(text),
                                          dpr::DofSearchPaths(text), dpr::CfgSearchPaths(text)}) {
        for (const auto* paths : {&found.units, &found.includes}) {
            for (const std::string& p : *paths) {
                FUZZ_CHECK(!p.empty(), "no empty path", text);
                FUZZ_CHECK(p.find(';') == std::string::npos, "one path, not a list", text);
                FUZZ_CHECK(p.find("$(") == std::string::npos && p.find('%') == std::string::npos,
                           "no macro or environment variable left", text);
            }
        }
    }
    return 0;
}
