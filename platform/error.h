// The outcome of an operating-system call: a Windows error code (0 for
// success) with where it came from and the system's own number.
//
// On POSIX an errno value is mapped to the Windows code of the same failure, so
// that the program decides the same on every system; the errno itself is kept
// beside it, since several errno values share one code (EROFS, ETXTBSY and
// EACCES are all kAccessDenied) and the reason shown is the system's own.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace os {

// The Windows error codes the layer names. On POSIX each comes from the errno
// values listed beside it.
namespace error {
enum Code : int {
    kSuccess = 0,
    kFileNotFound = 2,      // ENOENT for the last component
    kPathNotFound = 3,      // ENOENT for a folder on the way, ENAMETOOLONG
    kTooManyOpenFiles = 4,  // EMFILE, ENFILE
    kAccessDenied = 5,      // EACCES, EPERM, EROFS, ETXTBSY, EISDIR
    kNotEnoughMemory = 8,   // ENOMEM
    kNotSameDevice = 17,    // EXDEV
    kWriteFault = 29,       // EIO
    kGeneralFailure = 31,   // any errno without a Windows code of its own
    kSharingViolation = 32, // EBUSY
    kNotSupported = 50,     // the layer's: no such call on this file system
    kFileExists = 80,
    kInvalidParameter = 87, // EINVAL
    kDiskFull = 112,        // ENOSPC, EDQUOT, EFBIG
    kInvalidName = 123,     // EILSEQ
    kDirNotEmpty = 145,     // ENOTEMPTY
    kAlreadyExists = 183,   // EEXIST
    kNotADirectory = 267,   // ENOTDIR
    kRequestAborted = 1235, // a copy stopped on request (os::set_copy_stop)
    kCantResolveFilename = 1921, // ELOOP
};
} // namespace error

// Where the code of an Error came from.
enum class Origin : std::uint8_t {
    kNone,    // success
    kErrno,   // a POSIX call failed: its errno, mapped to the Windows code
    kWindows, // a Windows call failed: GetLastError()
    kLayer,   // the layer's own answer: a rule it keeps, an injected fault
};

// [[nodiscard]]: a result that is dropped on purpose says so at the call,
//   std::ignore = os::remove_file(path); // the reason it may fail unseen
class [[nodiscard]] Error {
public:
    // Success.
    constexpr Error() = default;
    // One of the layer's own codes; kSuccess is success.
    constexpr Error(error::Code code) : Error(static_cast<std::uint32_t>(code), Origin::kLayer) {}
    // A failure of code from origin; system is the system's own number (the
    // errno of kErrno; for kWindows the code itself when none is given).
    //   Error(error::kAccessDenied, Origin::kErrno, EROFS) // a read-only file system
    constexpr Error(std::uint32_t code, Origin origin, int system = 0)
        : code_(code), origin_(code == 0 ? Origin::kNone : origin),
          system_(code == 0 ? 0 : system != 0 ? system : origin == Origin::kWindows ? static_cast<int>(code) : 0)
    {
    }

    // The Windows error code, 0 for success: what the program decides by.
    constexpr std::uint32_t code() const { return code_; }
    constexpr Origin origin() const { return origin_; }
    // The system's own number for the failure: the errno on POSIX, the
    // Windows code on Windows; 0 for success and for the layer's own answers,
    // which have no number of the system's. The reason shown comes from it
    // (error_text).
    constexpr int system() const { return system_; }
    // true for a failure.
    constexpr explicit operator bool() const { return code_ != 0; }

    // Two errors are the same failure when their codes are, wherever they came from.
    friend constexpr bool operator==(Error a, Error b) { return a.code_ == b.code_; }

private:
    std::uint32_t code_ = 0;
    Origin origin_ = Origin::kNone;
    int system_ = 0;
};

// true for the two codes of "something is already there": ERROR_ALREADY_EXISTS
// (183, a folder or a rename's target) and ERROR_FILE_EXISTS (80, a new file).
//   already_exists(os::make_dir(path)) // the folder was there already
constexpr bool already_exists(Error e)
{
    return e == error::kAlreadyExists || e == error::kFileExists;
}

// "5 (errno 30)", "2 (Windows)", "5 (layer)" for test failures and logs.
std::ostream& operator<<(std::ostream& out, Error e);

} // namespace os
