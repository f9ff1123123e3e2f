// errno values mapped to the Windows error codes of the same failures, so that
// the engine's messages read the same on every system.
#include "platform/posix/errors.h"
#include "platform/layer_path.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "platform/os.h"

namespace os::detail {

namespace {

error::Code CodeOf(int e)
{
    switch (e) {
    case 0:
        return error::kSuccess;
    case ENOENT:
        return error::kFileNotFound;
    case ENAMETOOLONG:
        return error::kPathNotFound;
    case EMFILE:
    case ENFILE:
        return error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR: // a folder where a file is wanted: Windows denies access
        return error::kAccessDenied;
    case ENOMEM:
        return error::kNotEnoughMemory;
    case EXDEV:
        return error::kNotSameDevice;
    case EIO:
        return error::kWriteFault;
    case EBUSY:
        return error::kSharingViolation;
    case EINVAL:
        return error::kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return error::kDiskFull;
    case EILSEQ:
        return error::kInvalidName;
    case ENOTEMPTY:
        return error::kDirNotEmpty;
    case EEXIST:
        return error::kAlreadyExists;
    case ELOOP:
        return error::kCantResolveFilename;
    case ENOTDIR:
        return error::kNotADirectory;
    default:
        return error::kGeneralFailure;
    }
}

// The errno that a code of the layer's own stands for, the first that CodeOf
// maps to it; 0 for none.
int ErrnoOf(std::uint32_t code)
{
    // A folder on the way that is missing, as the system says it.
    if (code == error::kPathNotFound)
        return ENOENT;
    for (const int e : {ENOENT, ENAMETOOLONG, EMFILE, EACCES, ENOMEM, EXDEV, EIO, EBUSY, EINVAL, ENOSPC, EILSEQ,
                        ENOTEMPTY, EEXIST, ELOOP, ENOTDIR})
        if (static_cast<std::uint32_t>(CodeOf(e)) == code)
            return e;
    switch (code) {
    case error::kFileExists: return EEXIST;
    case error::kNotSupported: return EOPNOTSUPP;
    case error::kRequestAborted: return ECANCELED;
    default: return 0;
    }
}

// The GNU strerror_r gives its text, the POSIX one fills the buffer.
[[maybe_unused]] const char* TextOf(int result, const char* buffer)
{
    return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* TextOf(const char* result, const char*)
{
    return result;
}

} // namespace

Error error_from_errno(int e)
{
    return Error(CodeOf(e), Origin::kErrno, e);
}

Error error_for_path(int e, const std::string& path)
{
    if (e != ENOENT)
        return error_from_errno(e);
    struct stat st;
    const std::string folder = dir_name(path);
    const bool inFolder = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return Error(inFolder ? error::kFileNotFound : error::kPathNotFound, Origin::kErrno, ENOENT);
}

} // namespace os::detail

namespace os {

std::string error_text(Error error)
{
    // The errno itself where the system gave one; for the layer's own codes
    // the errno that stands for the code.
    const int e = error.system() != 0 ? error.system() : detail::ErrnoOf(error.code());
    if (e == 0)
        return "error " + std::to_string(error.code());
    char buffer[256] = {};
    return detail::TextOf(::strerror_r(e, buffer, sizeof buffer), buffer);
}

} // namespace os
