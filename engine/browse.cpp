// What the folder tree shows: the chain of a working directory, and the nodes
// one folder yields.
#include "engine/browse.h"

#include <exception>

#include "engine/errors.h"
#include "platform/os.h"

namespace dpr {

namespace {
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
} // namespace

std::vector<std::string> ChainOf(std::string_view s, Style style, const os::CodePage& cp)
{
    const std::string path = WithDelimiter(s, style, cp);
    const char delimiter = Delimiter(style);
    std::vector<std::string> runs;
    std::size_t runStart = 0;
    // One pass over the characters: a delimiter is a single-byte character, and
    // the byte after a single-byte character starts the next one.
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t len = cp.CharLength(path, i);
        if (len == 1 && path[i] == delimiter && !(i + 1 < path.size() && path[i + 1] == delimiter)) {
            runs.push_back(path.substr(runStart, i + 1 - runStart));
            runStart = i + 1;
        }
        i += len;
    }
    return runs;
}

void ListFolderEntries(const std::string& p, bool dirsOnly,
                       const std::function<void(const std::string& text, NodeImage image)>& add)
{
    constexpr std::uint32_t kLeftOut = os::kHidden | os::kSystem | os::kVolume;
    bool entered = false;
    os::Error cwdError;
    std::exception_ptr failure;
    // Nothing is thrown through the OS layer's search: an error stops the
    // search and is raised once the search is closed.
    const os::Error searchError = os::find_entries(WithDelimiter(p) + "*", [&](const os::DirEntry& e) {
        // The program's own temporaries and private folders are no part of
        // any project: a running command's come and go, a dead one's are swept.
        if ((e.attributes & kLeftOut) || os::is_temporary_name(e.name))
            return true;
        if (!entered) {
            // The listed folder becomes the working directory, once, as soon as it yields an entry.
            cwdError = os::set_cwd(p);
            if (cwdError)
                return false;
            entered = true;
        }
        try {
            if (e.attributes & os::kDirectory) {
                // "." and ".." are never listed; every other folder is, whatever else its attributes say.
                if (e.name != "." && e.name != "..")
                    add(WithDelimiter(e.name), kFolderImage);
            } else if (!dirsOnly && SameNoCase(ExtOf(e.name), ".dpr")) {
                add(e.name, kProjectImage);
            }
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
        return true;
    }, os::EntryDetail::kKinds);
    if (cwdError)
        throw EInOutError(cwdError);
    if (failure)
        std::rethrow_exception(failure);
    // A replacement character stands where the system could not give a name in
    // UTF-8 (an unpaired surrogate on Windows, a foreign name under Wine): such a
    // folder is found under no name the program can pass back, and an empty
    // listing would hide what it holds.
    if (!entered && searchError && p.find(kReplacementCharacter) != std::string::npos)
        throw EInOutError(searchError);
}

} // namespace dpr
