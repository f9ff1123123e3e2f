// The settings file: an INI file read and written through the profile functions,
// with the value conversions of the program's settings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dpr {

// One INI file. Every call opens the file anew, so an object may live as long
// as the caller likes and several may name the same file.
class SettingsFile {
public:
    explicit SettingsFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    // The value of section/key, or def when the file, section or key is missing.
    // At most 2047 bytes come back.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // The value read as a 32-bit integer (ParseInt32), true when not zero; def when
    // the value is missing, empty or no such number.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Writes section/key, keeping the rest of the file. Missing folders of the
    // file's path are made first. Raises EWriteError(Path()) on failure; the old
    // file is then left as it was. The file's temporaries that programs which
    // have ended left beside it are removed first; a running program's stay.
    void WriteString(const std::string& section, const std::string& key, const std::string& value) const;
    // Writes "1" or "0".
    void WriteBool(const std::string& section, const std::string& key, bool value) const;

private:
    std::string path_;
};

// A text read as a 32-bit integer, the way settings values are read:
// leading spaces are skipped; then either a decimal number with an optional
// sign ("+5", "-1", "007"), or a hexadecimal number after "$" or after "X" or
// "x", with or without a leading "0" ("$1F", "x1f", "0X1F"). A hexadecimal
// number is the 32-bit pattern, up to "$FFFFFFFF" (which is -1). A sign before
// a hexadecimal number, any other character (also a trailing blank), no digits
// at all, or a number beyond the 32 bits gives nothing.
//   ParseInt32(" 7")          => 7
//   ParseInt32("0x0")         => 0
//   ParseInt32("2147483648")  => nothing
//   ParseInt32("-$1")         => nothing
std::optional<std::int32_t> ParseInt32(std::string_view text);

// Where the settings file of the executable at executablePath lives: beside it
// under its name with ".ini" (WithExt), when canWriteFolder says the executable's
// folder can be written. Otherwise (an installed program) the same file name in
// the folder "dprbackup" under the user's configuration folder: xdgConfigHome
// when it is an absolute path, else home + "/.config" when home is not empty.
// Without either, beside the executable after all.
//   ("/opt/dpr/dprbackup", writable)                       => "/opt/dpr/dprbackup.ini"
//   ("/usr/bin/dprbackup", not writable, "", "/home/a")    => "/home/a/.config/dprbackup/dprbackup.ini"
//   ("/usr/bin/dprbackup", not writable, "/x/cfg", "/home/a") => "/x/cfg/dprbackup/dprbackup.ini"
std::string SettingsPathFor(std::string_view executablePath, std::string_view xdgConfigHome, std::string_view home,
                            const std::function<bool(const std::string& folder)>& canWriteFolder);

// The settings file under configFolder: its folder "dprbackup", the
// executable's name with ".ini".
//   ("/usr/bin/dprbackup", "/home/a/.config") => "/home/a/.config/dprbackup/dprbackup.ini"
std::string SettingsPathIn(std::string_view executablePath, std::string_view configFolder);

// The settings file of this program. For an installed program (Installed())
// always under the user's configuration folder: on Windows %APPDATA%,
// elsewhere as SettingsPathFor gives it for a folder that cannot be written.
// Otherwise on Windows the executable's path with ".ini"; elsewhere
// SettingsPathFor with the real environment (XDG_CONFIG_HOME, HOME) and the
// real rights on the executable's folder.
// Worked out anew on each call, from the executable's path of the moment, so
// the program asks once, at start-up: on Linux an executable replaced or
// removed while the program runs is named "<path> (deleted)".
std::string SettingsPath();
// The same for the program whose executable is at executablePath (the
// window program beside the Windows console companion).
std::string SettingsPath(std::string_view executablePath);

} // namespace dpr
