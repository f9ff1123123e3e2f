// The operating-system services the program uses, in one interface.
//
// The calls are shaped after the Windows services (CopyFileW, FindFirstFileW,
// GetPrivateProfileStringW, ...) so that the Windows implementation is thin and
// the POSIX one carries the emulation. Every text is path text: bytes in the
// page of path text (PathCodePage), which on Windows is UTF-8, converted to
// UTF-16 at each call, with a path past MAX_PATH in its "\\?\" form. A failing call returns an Error: the Windows error code (see
// platform/error.h); on POSIX the errno is mapped to the Windows code of the
// same failure, so the program decides the same on both systems, and kept
// beside it for the reason shown.
//
// Names are lower_case so that they never meet the A/W macros of <windows.h>.
#pragma once

#include <atomic>
#include <compare>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/error.h"

namespace os {

// File attribute bits, as Windows has them.
enum Attribute : std::uint32_t {
    kReadOnly = 1,   // nobody may write it
    kHidden = 2,     // POSIX: the name starts with a dot ("." and ".." excepted)
    kSystem = 4,
    kVolume = 8,
    kDirectory = 16,
    kArchive = 32,   // POSIX: a regular file
};

// One entry of a folder, as FindFirstFileW/FindNextFileW give it.
struct DirEntry {
    std::string name;          // the bare name, bytes of the code page
    std::uint32_t attributes;  // Attribute bits
};

// Calls each() for every entry that matches pattern, in the order the system
// returns them, until each() returns false. The last component of pattern may
// hold * and ? (matched as FindFirstFileW does); the folder part may not.
// A folder's search includes "." and "..". A symbolic link counts as what it
// points to. Fails when the folder cannot be searched or no entry matches
// (kFileNotFound).
// With kKinds the attributes of an entry say only what it is (kDirectory,
// kArchive for a regular file, kHidden by its name): on POSIX that costs no
// stat for a regular file or a folder, whose kind the folder's listing gives.
enum class EntryDetail { kAll, kKinds };
Error find_entries(const std::string& pattern, const std::function<bool(const DirEntry&)>& each,
                   EntryDetail detail = EntryDetail::kAll);

// Lookups that ignore case, as every lookup on Windows does. Where a path, or a
// folder on its way, does not exist as written, each component that is missing
// is matched against the entries of its folder ignoring case (equal_no_case
// under the page of path text); a component that exists as written is kept. Each
// folder is read at most once in the life of one NameLookup (one command), and
// only when a component in it is missing, so a path that exists as written
// costs nothing here. On Windows the system's own lookups ignore case already,
// so there it never finds anything more (kNamesIgnoreCase).
#ifdef _WIN32
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr bool kNamesIgnoreCase = false;
#endif
class NameLookup {
public:
    NameLookup();
    ~NameLookup();
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;

    // The full path of fullPath as it lies on disk, with each component that is
    // missing as written matched ignoring case; nothing when some component
    // matches no entry. A component that exists as written is taken as it is;
    // of several entries that match, the first in byte order is (on the way,
    // the first that is a folder). A last component that holds * or ? stays as
    // written (the folder search matches it), and only the folders on its way
    // are matched. fullPath is absolute, as full_path gives it. It is meant to
    // be asked only when fullPath is not found as written.
    //   "/p/SUB/Unit5.pas" with /p/sub/unit5.pas on disk => "/p/sub/unit5.pas"
    //   "/p/unit1.pas" with /p/Unit1.pas and /p/unit1.pas => "/p/unit1.pas"
    //   "/p/Unit9.pas" with no such name in any case      => nothing
    // On Windows it always gives nothing: the system's lookups ignore case.
    std::optional<std::string> on_disk(const std::string& fullPath);

    // Whether fullPath names a regular file (not a folder, a pipe, a device or
    // a socket), as is_regular_entry tells it, answered from the entries of its
    // folder when on_disk has read that folder already; nothing when it has
    // not, or when the entry there is a symbolic link or of a kind the listing
    // does not give (the system is to be asked then). A relative path, one with "." or ".." components (which
    // the system resolves through links), a name with * or ?, or a path with a
    // NUL byte (which the system's calls cut there) gives nothing.
    //   "/p/Unit1.dfm", /p read, a regular file there     => true
    //   "/p/Unit1.xfm", /p read, no such entry            => false
    //   "/p/Pipe.pas", /p read, a named pipe there         => false
    //   "/p/Unit2.dfm", /p read, a link there; /q not read => nothing
    // On Windows it always gives nothing.
    std::optional<bool> is_file(const std::string& fullPath) const;

private:
    struct Folders;
    std::unique_ptr<Folders> folders_;
};

// Whether the entry that find_entries gave for path is a regular file: a
// file's data on a disk, never a folder, a pipe, a device or a socket. Nothing
// is opened to tell, since opening a device may have effects of its own. On
// POSIX the entry's kArchive bit says it (a link counts as what it points to).
// On Windows a search gives every entry but a folder as a file, so the path
// says it: a DOS device's name (NUL, CON, AUX, PRN, COM1-9, LPT1-9, CONIN$,
// CONOUT$, with any extension, in any folder) or a path of the device
// namespace (\\.\pipe\x) names none, nor a path that gives no attributes
// (Wine's pipes and devices on its Unix drives).
//   "C:\p\Unit1.pas", a file              => true
//   "C:\p\nul.inc"                        => false (the NUL device)
//   "/p/defs.inc", a link to /dev/zero     => false
bool is_regular_entry(const std::string& path, const DirEntry& entry);

// The attributes of one path (GetFileAttributesW), or nothing when it does not exist.
std::optional<std::uint32_t> attributes(const std::string& path);

// Opens a regular file for reading as a C stream (closed with fclose): anything
// else at path (a folder, a pipe, a device) does not open, since it would
// block or never end, and it is never opened to find out what it is: its kind
// is asked first (POSIX: stat, and the file opened then must be the same one;
// Windows: as is_regular_entry, and the handle's type checked after). On
// POSIX the copy and the profile functions open their files the same way. On
// Windows others may read the file while it is open, but not write it.
// Nothing when it does not open.
std::FILE* open_for_reading(const std::string& path);

// true when this process may make and remove entries in folder (write and
// search permission for its effective ids; on Windows: folder is a folder).
bool may_write_in(const std::string& folder);

// Writing files safely: a new content is written or copied to a temporary
// beside its target, made durable where it must survive a crash, and only then
// put in place by a rename, so neither a failure nor a crash ever leaves a
// partial file under a real name or loses the old one. The backup copy writes
// many files this way with one flush for all of them (copy_to_temporary for
// each, flush_copies once, place_new or place_replacing for each, flush_folder
// once); a single file is written with SaveFile below. Only a temporary that
// the caller made is ever removed, by remove_file.
// A temporary is named ~<name>.dprtmp-<pid>-<start>-<n>, with the process id
// and start time of the program that writes it, so that a later command can
// tell a dead program's leftovers from a running program's temporaries.

// Copies from to a new temporary beside target (fails if-exists, never
// follows a link, keeps the modification time and permission bits) and gives
// its path in temporary. On failure nothing of it is left.
Error copy_to_temporary(const std::string& from, const std::string& target, std::string& temporary);
// Writes content to a new temporary beside target and gives its path in
// temporary. On POSIX it takes the owner (where the process may give it) and
// the permission bits of the regular file at target, if there is one. On
// failure nothing of it is left.
Error write_temporary(const std::string& target, std::string_view content, std::string& temporary);
// Makes the given temporaries in folder durable: on POSIX one flush of the
// folder's file system (Linux: syncfs), or of each temporary when there are
// only a few; on Windows a flush of each temporary. With entries, their names
// in folder are made durable too (a folder that is then put in place whole);
// the flush of the file system holds them already.
Error flush_copies(const std::string& folder, const std::vector<std::string>& temporaries, bool entries = false);
// Stopping the copies in progress: while flag is set and *flag is true, a
// copy (copy_to_temporary, copy_new) stops before its next piece (256 KiB),
// also inside one large file, removes what it wrote and fails with
// kRequestAborted. One flag
// for the whole process (a command's copies run on more than one thread);
// nullptr, the default, never stops them.
void set_copy_stop(const std::atomic<bool>* flag);
// Puts a temporary at target when nothing is there; kAlreadyExists when
// something is, which then stays as it was.
Error place_new(const std::string& temporary, const std::string& target);
// Puts a temporary at target in place of the entry there: a link is replaced
// itself, what it points to is never touched. A file there is replaced
// whatever its attributes (Windows: read-only, hidden, system; POSIX: a mode
// without write permission, which a rename never asks about); the new file
// keeps the temporary's.
Error place_replacing(const std::string& temporary, const std::string& target);
// Makes the folder's entries (renames into it) durable.
Error flush_folder(const std::string& folder);
// Removes the temporaries in folder whose program is gone, never those of a
// running program.
void remove_dead_temporaries(const std::string& folder);
// The same for the temporaries of one file alone, beside it (those of a safe
// save of target: the settings file's).
//   remove_dead_temporaries_of("/c/dprbackup.ini") removes
//   "/c/~dprbackup.ini.dprtmp-999999999-5-0", keeps "/c/~Unit1.pas.dprtmp-999999999-5-0"
void remove_dead_temporaries_of(const std::string& target);
// true when name (a bare name) is that of a temporary or a private folder
// (below) of this program, running or gone.
bool is_temporary_name(const std::string& name);

// A backup into a new folder skips the temporary per file: its copies go
// straight under their names into a folder private to the command, named as a
// temporary beside the backup folder (base), and that folder is put in place
// whole with one rename that never replaces. A killed command leaves only the
// private folder, never a file cut short under a real name.
//
// Makes the private folder for base and gives its path (no delimiter at the
// end). It fails as the making of base would: same parent. With subFolders
// it is named as one whose sub-folders are the command's own (".dprtree-").
Error make_private_folder(const std::string& base, std::string& folder, bool subFolders = false);
// Copies from to a new file to inside a private folder (fails if-exists,
// never follows a link), with from's permission bits and modification time.
// On failure nothing of it is left.
Error copy_new(const std::string& from, const std::string& to);
// Puts the private folder at base when nothing is there: kAlreadyExists when
// something is, kNotSupported where the file system has no rename that never
// replaces (base is then to be made and the files moved one by one). The
// rename comes a tick of the clock after the files' last change (a few
// milliseconds), so that the seal of base's parent is later than all of them.
Error place_folder(const std::string& folder, const std::string& base);
// Removes the private folder with the files and links directly in it; a
// folder that holds a sub-folder is left alone. With subFolders, its
// sub-folders (never through a link) are taken apart the same way first,
// down to kPrivateFolderDepth levels.
void remove_private_folder(const std::string& folder, bool subFolders = false);
inline constexpr int kPrivateFolderDepth = 64;
// Removes the private folders for base whose program is gone (the same rule
// as remove_dead_temporaries), never those of a running program; those made
// with subFolders with their sub-folders.
void remove_dead_private_folders(const std::string& base);

// One file written safely (as QSaveFile does): its new content goes to a
// temporary beside it (write or copy_from, once), and commit() makes the
// temporary durable, puts it in place of whatever is at target and makes the
// rename durable. Until then target stays as it was; a temporary that is not
// committed is removed when the SaveFile ends.
class SaveFile {
public:
    explicit SaveFile(std::string target);
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // The temporary holds content (write_temporary).
    Error write(std::string_view content);
    // The temporary is a copy of from (copy_to_temporary).
    Error copy_from(const std::string& from);
    // The temporary's path, empty before write or copy_from.
    const std::string& temporary() const { return temporary_; }
    // Flushes the temporary and renames it over target (place_replacing).
    Error commit();
    // Removes the temporary; target stays as it was.
    void discard();

private:
    std::string target_;
    std::string temporary_;
};

// What a path names, by the entry itself (a link at it is not followed).
enum class EntryKind {
    kMissing,
    kFile,   // a regular file with one name
    kLink,   // a symbolic link, a reparse point, or a file with several names
    kOther,  // a folder, a pipe, a device
};
EntryKind entry_kind(const std::string& path);

// What a kept copy's folder tells of the copies in it: the folder's own change
// time (POSIX st_ctime, NTFS ChangeTime), taken before a command writes into
// it. The program puts every copy in place by a rename into the folder, or of
// the folder (a new backup folder, a snapshot in it), which sets the folder's
// change time after the copy's last change by the program; a copy changed
// since then, even in the same tick of the clock, has a change time no
// earlier than the seal.
struct FolderSeal {
    std::int64_t changed = 0; // the system's own count (ns on POSIX, 100 ns on Windows)
};
// The seal of folder, or nothing where its file system keeps no change and
// creation times that can be trusted to come from this machine's clock
// (FAT, exFAT, network and user-space file systems, an overlay): there every
// kept copy's bytes are compared.
std::optional<FolderSeal> folder_seal(const std::string& folder);

// How same_content takes a kept copy.
struct KeptCopy {
    // The copy may have more names than one: a snapshot's copy is the file of
    // the earlier snapshots' too. It is never from itself then.
    bool shared = false;
    // The seal of the copy's folder: with it, a copy is the same without a
    // read of its bytes when it is provably so (see same_content).
    std::optional<FolderSeal> seal;
};

// true when copy is a regular file with one name (not a link; with
// kept.shared any number of names) that has the same size, modification time,
// permission bits (Windows: read-only) and bytes as from: the copy would
// change nothing. The bytes are read and compared up to the first
// difference, or until the copies are to stop (set_copy_stop), which gives
// false. They are not read when the times prove them the same: both files on
// file systems of the machine's clock (folder_seal), from last changed
// (st_ctime, ChangeTime) before copy was made (its birth time: statx's
// stx_btime, NTFS CreationTime), so that the copy's data was read from the
// source as it is now, and copy last changed before its folder's seal.
bool same_content(const std::string& from, const std::string& copy, const KeptCopy& kept = {});

// Gives the file at from a second name, to (a hard link: link(), CreateHardLinkW),
// failing if something is at to; a link at from is not followed. It fails
// where the file system has no hard links (FAT, exFAT, some network shares),
// to lies on another volume, or from has as many names as its file system
// allows; the caller copies instead.
Error link_file(const std::string& from, const std::string& to);

// Removes folder with everything in it, its sub-folders too; a link is
// removed itself, never followed. It stops at the first entry that cannot be
// removed and fails with its reason, leaving the rest for a later try. The
// folder itself goes a tick of the clock after its last entry, so that its
// parent's change time is later than the change times that the removal gave
// files with other names (folder_seal).
Error remove_tree(const std::string& folder);

// A moment in the local time of the system's time zone.
struct LocalTime {
    int year = 0;   // 2027
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;   // 0-23
    int minute = 0; // 0-59
    int second = 0; // 0-59
};
// The local time of seconds since 1970-01-01 00:00 UTC (localtime_r; on
// Windows localtime_s).
LocalTime local_time(std::int64_t seconds);

// Deletes a file (DeleteFileW), a read-only one too (on Windows its
// attributes are cleared first): only the caller's own temporaries are removed.
Error remove_file(const std::string& path);
// Creates one folder (CreateDirectoryW); its parent must exist.
Error make_dir(const std::string& path);
// Sets the process working directory (SetCurrentDirectoryW).
Error set_cwd(const std::string& path);
// The process working directory (GetCurrentDirectoryW), without a trailing
// delimiter except for a root.
std::string get_cwd();

// The absolute form of path against the working directory, with "." and ".."
// resolved as text, never through links (GetFullPathNameW).
std::string full_path(const std::string& path);
// The universal form of an absolute path on a mapped network drive
// (WNetGetUniversalNameW), or nothing where there is none (always on POSIX).
std::optional<std::string> universal_name(const std::string& fullPath);
// The program's own executable path (GetModuleFileNameW).
std::string executable_path();
// The value of an environment variable (GetEnvironmentVariableW); "" when it
// is not set.
std::string environment(const std::string& name);

// The system's own text for a failure, in the code page, from the system's
// own number (Error::system): FormatMessageW of the Windows code on Windows,
// strerror of the errno on POSIX. A code of the layer's own is told by the
// errno (POSIX) that stands for it.
//   error_text(error_from_errno(EROFS)) => "Read-only file system" (code 5 all the same)
//   error_text(error::kDiskFull)        => "No space left on device" (POSIX)
std::string error_text(Error error);

// Requests from outside to end the program: SIGTERM, SIGINT and SIGHUP on
// POSIX; on Windows a console's Ctrl+C, Ctrl+Break or close, and log-off and
// shut-down. From this call on each one calls wake, on a thread of the
// layer's own, instead of ending the process, and the program is to end
// itself soon after (a console's close on Windows ends it a few seconds
// later all the same). Once per process; false when it was set already.
bool on_end_request(std::function<void()> wake);

// The program's command line and its standard streams, for the command-line
// runs (the window uses neither).
// The arguments after the program's own name, as path text: on POSIX argv as
// it is (bytes of the locale's page); on Windows the process's wide command
// line (GetCommandLineW, CommandLineToArgvW) as UTF-8, whatever argv holds.
std::vector<std::string> arguments(int argc, char** argv);
enum class Stream { kOutput, kError };
// true when stream is a terminal (on Windows a console).
bool is_terminal(Stream stream);
// Writes UTF-8 text to stream, whole: to a Windows console as its characters
// (WriteConsoleW), everywhere else as the bytes they are (a file, a pipe, a
// POSIX terminal).
Error write_text(Stream stream, std::string_view utf8);

// The identity of a file: equal for two paths that name the same file
// (device and inode; volume serial and file index on Windows).
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileId&) const = default;
};
std::optional<FileId> file_id(const std::string& path);

// Profile (INI) functions, with the Windows semantics: section and key names
// match without regard to case, blanks around keys and values are dropped, a
// value in matching quotes comes back without them, and at most 2047 bytes of a
// value are returned (GetPrivateProfileStringA with a 2048-byte buffer; on
// Windows GetPrivateProfileStringW, 2047 UTF-16 units). On Windows a file
// without a byte-order mark is text of the ANSI page, read as path text, and
// one with the mark FF FE is UTF-16LE.
std::string read_profile_string(const std::string& section, const std::string& key,
                                const std::string& defaultValue, const std::string& file);
// Writes one key (WritePrivateProfileStringW), keeping every other section, key
// and line of the file; a new file, section or key is added at the end. The file
// is written whole to a temporary beside it and then put in place, so a failure
// leaves the old file as it was. When the file holds the value already as this
// write would put it, nothing is written: the file keeps its identity and time.
// On Windows a value the ANSI page holds is written in it, byte for byte as
// the A functions write it; a value it lacks first turns a file of the ANSI
// page into UTF-16LE after FF FE, the profile functions' own Unicode form,
// which they keep from then on.
// On POSIX a symbolic link is written through (the link stays) only where the
// kernel's protected_symlinks rule follows it: in a sticky folder that everybody
// may write, only a link of the user's own or of the folder's owner; another
// link there gives kAccessDenied.
Error write_profile_string(const std::string& section, const std::string& key,
                         const std::string& value, const std::string& file);

// Locale text functions for the given code page.
// Upper-cases under the user's locale (CharUpperBuffA, or CharUpperBuffW for a
// page other than the ANSI one); the byte length never changes.
std::string upper_case(std::string_view s, const CodePage& cp);
// Equality ignoring case under the user's locale (CompareStringA, or
// CompareStringW for a page other than the ANSI one; NORM_IGNORECASE).
bool equal_no_case(std::string_view a, std::string_view b, const CodePage& cp);
// Code page bytes to UTF-8 for the windows; a byte sequence that does not
// convert becomes U+FFFD, so every name shows as something.
std::string to_utf8(std::string_view s, const CodePage& cp);
// UTF-8 from a window to code page bytes; a character the page lacks becomes "?"
// (two for one above U+FFFF, as Windows gives), and invalid UTF-8 is taken as
// U+FFFD first.
std::string from_utf8(std::string_view utf8, const CodePage& cp);

// true when s is text of cp: every byte sequence decodes to a character
// (MultiByteToWideChar with MB_ERR_INVALID_CHARS succeeds), none of them a
// control character of U+0080-U+009F, which no text holds but which EUC-JP
// gives for bytes it does not use.
//   valid_text("\xE8\xA1\xA8", UTF-8) => true ("表");  valid_text("\x95\x5C", UTF-8) => false
bool valid_text(std::string_view s, const CodePage& cp);
// s, text of from, as text of to; nothing when s is not text of from or a
// character of it is missing from to (never a "?" in its place).
//   convert_text("\x95\x5C", CP932, UTF-8) => "表";  convert_text("\xFF", CP932, UTF-8) => nothing
std::optional<std::string> convert_text(std::string_view s, const CodePage& from, const CodePage& to);

} // namespace os
