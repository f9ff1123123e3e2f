// What the Windows files share: a handle that closes itself, the opening of a
// file to read, FILETIME as a number.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/win32/wide.h"

namespace os::detail {

// Closes a handle when the scope ends.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    // Gives the handle up, to be closed by the caller.
    HANDLE release()
    {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE h_;
};

// Opens path for reading, others may read, write and delete it meanwhile;
// the entry itself, when it is a link.
inline HANDLE open_to_read(const std::string& path, bool entryItself)
{
    return ::CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN | (entryItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

// true when path names a device by its text alone, without asking the system:
// a DOS device's name as its last component, with any extension and
// trailing blanks or dots (Windows opens the device for it in any folder), or
// a path of the device namespace other than a drive's or a share's.
//   "C:\p\NUL", "C:\p\com1.inc", "lpt9 .txt", "\\.\pipe\x", "\\?\GLOBALROOT\Device" => true
//   "C:\p\Unit1.pas", "C:\p\nul1.inc", "\\?\C:\p\a.pas", "\\?\UNC\srv\s\a"   => false
bool names_a_device(const std::string& path);
// Whether path is a regular file, told before it is opened (os::is_regular_entry
// without the entry): not a device by name, and with attributes that say no folder.
bool regular_before_opening(const std::string& path);
// The same as a failure: none for a regular file, kAccessDenied for a device or
// a folder, and the system's own failure where path gives no attributes (a
// missing file: ERROR_FILE_NOT_FOUND).
Error not_regular(const std::string& path);

// true when the two files hold the same bytes from where each is read on.
bool same_bytes(HANDLE a, HANDLE b);

// The attributes that make Windows refuse to replace or delete a file: a copy
// carries its source's, so an earlier copy of a read-only source has them.
inline constexpr DWORD kLockingAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Clears the locking attributes of the file at path (never of a link, whose
// attributes are its own) and gives the ones it had in before, for put_back;
// true when there was nothing to clear or they were cleared.
//   before == INVALID_FILE_ATTRIBUTES: nothing was cleared
bool clear_locking_attributes(const std::wstring& path, DWORD& before);
// Puts back the attributes clear_locking_attributes took away, after the
// replacement or removal they made way for failed.
void put_back_attributes(const std::wstring& path, DWORD before);

// Deletes a file of the program's own (a temporary, a copy in its private
// folder) whatever its attributes: a copy of a read-only source is read-only.
BOOL delete_own_file(const std::wstring& path);

// A FILETIME as one number of 100 ns steps.
std::uint64_t from_file_time(const FILETIME& t);

// Waits until the clock that stamps the files' times has moved on from now
// (at most one of its ticks, a few milliseconds), so that what changes next
// has a later change time than everything changed so far: a folder put in
// place or removed after its files stamps its parent after all of them,
// which the seals of kept copies go by (os::folder_seal).
void wait_for_clock_tick();

} // namespace os::detail
