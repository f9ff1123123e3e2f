// The sub-folders of a backup folder that keeps the folders.
#include "engine/sub_folders.h"

#include "engine/file_system.h"
#include "engine/path_text.h"
#include "platform/os.h"

namespace dpr {

os::Error SubFolders::Prepare(const std::string& place)
{
    for (std::size_t i = 1; i <= place.size(); ++i) {
        if (!IsDelimiterAt(place, static_cast<std::ptrdiff_t>(i)))
            continue;
        const std::string folder = target_ + place.substr(0, i - 1);
        if (known_.count(folder))
            continue;
        os::EntryKind kind = os::entry_kind(folder);
        if (kind == os::EntryKind::kMissing) {
            const os::Error code = os::make_dir(folder);
            // Another program may have made it meanwhile.
            if (code && !os::already_exists(code))
                return code;
            kind = code ? os::entry_kind(folder) : os::EntryKind::kOther;
        } else if (sweep_ && kind == os::EntryKind::kOther && IsFolder(folder)) {
            os::remove_dead_temporaries(folder);
        }
        // Only a folder itself, never a link to one, nor anything else.
        if (kind != os::EntryKind::kOther || !IsFolder(folder))
            return os::Error(os::error::kAlreadyExists);
        known_.insert(folder);
        folders_.push_back(folder);
    }
    return {};
}

} // namespace dpr
