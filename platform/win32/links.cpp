// A second name for a file: the hard link that a snapshot shares an unchanged
// copy of the snapshot before it with.
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/win32/errors.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <string>

namespace os {

Error link_file(const std::string& from, const std::string& to)
{
    if (const Error code = detail::injected_fault(testing::Operation::kLink, to))
        return code;
    // A link at from (a reparse point) is given the name itself.
    return detail::result(::CreateHardLinkW(detail::wide_path(to).c_str(), detail::wide_path(from).c_str(), nullptr));
}

} // namespace os
