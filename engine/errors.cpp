#include "engine/errors.h"

#include "platform/os.h"

namespace dpr {

EInOutError::EInOutError(int code) : std::runtime_error(TextFor(code)), code_(code) {}

std::string EInOutError::TextFor(int code)
{
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

EFOpenError::EFOpenError(const std::string& path)
    : std::runtime_error("ファイル " + os::to_utf8(path, os::PathCodePage()) + " は開けません")
{
}

EWriteError::EWriteError(const std::string& path)
    : std::runtime_error(os::to_utf8(path, os::PathCodePage()) + " に書き込めません")
{
}

} // namespace dpr
