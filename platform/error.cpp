#include "platform/error.h"

#include <ostream>

namespace os {

std::ostream& operator<<(std::ostream& out, Error e)
{
    out << e.code();
    switch (e.origin()) {
    case Origin::kNone: return out;
    case Origin::kErrno: return out << " (errno " << e.system() << ")";
    case Origin::kWindows: return out << " (Windows)";
    case Origin::kLayer: return out << " (layer)";
    }
    return out;
}

} // namespace os
