// The errors that must not pass: they stop the user action in progress and are
// shown in the application's error box. what() is UTF-8, ready for a window.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/error.h"

namespace dpr {

// An I/O error with the operating system's (Windows) error code.
//   2 "File not found", 3 "Invalid filename", 4 "Too many open files",
//   5 "File access denied", 100 "Read beyond end of file", 101 "Disk full",
//   106 "Invalid numeric input", any other "I/O error %d".
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code);
    // The failure of an operating-system call, by its Windows code.
    explicit EInOutError(os::Error error) : EInOutError(static_cast<int>(error.code())) {}
    int ErrorCode() const { return code_; }
    static std::string TextFor(int code);

private:
    int code_;
};

// A project source that cannot be opened: "ファイル %s は開けません".
// path is in the system code page; it is converted for the message.
class EFOpenError : public std::runtime_error {
public:
    explicit EFOpenError(const std::string& path);
};

// A settings file that cannot be written: "%s に書き込めません".
class EWriteError : public std::runtime_error {
public:
    explicit EWriteError(const std::string& path);
};

} // namespace dpr
