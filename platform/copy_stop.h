// The stop flag of the copies in progress (os::set_copy_stop), as the copy
// loops of each system ask it between the pieces of a file.
#pragma once

#include <cstddef>

namespace os::detail {

// The most a copy writes between two looks at the stop flag (256 KiB): at a few MB/s,
// as a USB stick writes, a piece takes a fraction of a second.
inline constexpr std::size_t kCopyPiece = std::size_t{1} << 18;

// true when the copies in progress are to stop.
bool copy_stopped();

} // namespace os::detail
