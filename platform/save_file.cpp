// One file written safely, on the steps of the backup copy.
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/temporary_name.h"

#include <tuple>
#include <utility>

namespace os {

SaveFile::SaveFile(std::string target) : target_(std::move(target)) {}

SaveFile::~SaveFile()
{
    discard();
}

Error SaveFile::write(std::string_view content)
{
    return write_temporary(target_, content, temporary_);
}

Error SaveFile::copy_from(const std::string& from)
{
    return copy_to_temporary(from, target_, temporary_);
}

Error SaveFile::commit()
{
    const std::string folder = detail::dir_name(target_);
    if (const Error code = flush_copies(folder, {temporary_}))
        return code;
    if (const Error code = place_replacing(temporary_, target_))
        return code;
    temporary_.clear();
    // A failure to flush the rename loses nothing already done: the new file is
    // in place and whole, and a crash can at worst bring back the old one.
    std::ignore = flush_folder(folder);
    return {};
}

void SaveFile::discard()
{
    // A temporary that cannot be removed is a dead program's leftover by the
    // next command, whose sweep takes it.
    if (!temporary_.empty())
        std::ignore = remove_file(temporary_);
    temporary_.clear();
}

} // namespace os
