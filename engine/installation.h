// Whether the program runs from where it was installed (the Debian package,
// cmake --install, the Windows installer) or from a folder of its own (the
// zip, a build tree), and what follows from it: an installed program keeps
// its settings in the user's configuration folder and opens "カレントディレクトリ"
// on the user's home folder; a program in a folder of its own keeps both
// beside its executable.
#pragma once

#include <string>
#include <string_view>

namespace dpr {

// The file whose presence marks the executable at executablePath as
// installed, as the install step puts it: for <prefix>/bin/dprbackup on
// POSIX <prefix>/share/dprbackup/installed; on Windows "dprbackup.installed"
// beside the executable, written by the installer (the zip has none).
//   "/usr/bin/dprbackup"           => "/usr/share/dprbackup/installed"
//   "C:\P\dprbackup\dprbackup.exe" => "C:\P\dprbackup\dprbackup.installed"
std::string InstalledMarkerFor(std::string_view executablePath);

// true when the executable at executablePath is marked installed.
bool Installed(std::string_view executablePath);
// true when this program's executable is.
bool Installed();

// The folder the start choice "カレントディレクトリ" opens on: home for an
// installed program (the executable's folder when home is empty), else the
// executable's folder.
std::string CurrentDirFor(std::string_view executablePath, std::string_view home, bool installed);

// The same for this program: the home folder is HOME on POSIX, USERPROFILE on Windows.
std::string CurrentDir();

} // namespace dpr
