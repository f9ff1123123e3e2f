// Lookups that ignore case: the system's own lookups do already, so a path
// that the system does not find is not there in any case.
#include "platform/os.h"

namespace os {

struct NameLookup::Folders {};

NameLookup::NameLookup() = default;
NameLookup::~NameLookup() = default;

std::optional<std::string> NameLookup::on_disk(const std::string&)
{
    return std::nullopt;
}

std::optional<bool> NameLookup::is_file(const std::string&) const
{
    return std::nullopt;
}

} // namespace os
