// The disk operations on paths that the commands and the windows use: folders,
// files and the working directory, through the OS layer. Path text itself is
// engine/path_text.h.
#pragma once

#include <string>
#include <string_view>

namespace dpr {

// The absolute form of p against the working directory with "." and ".."
// resolved; on a mapped network drive its universal form "\\server\share\...".
//   UniversalPath("sub\Unit5.pas") with working directory C:\work => "C:\work\sub\Unit5.pas"
//   UniversalPath("Z:\a.pas") with Z: mapped to \\srv\share        => "\\srv\share\a.pas"
std::string UniversalPath(std::string_view p);

// true when a directory search for p (wildcards allowed in its last component)
// finds an entry and the first entry found is not a folder.
bool IsFile(std::string_view p);
// IsFile(p), and the entry found a regular file: not a named pipe, a device
// or a socket, as os::is_regular_entry tells without opening it. The files a
// project names are listed and copied only when this holds.
//   IsRegularFile("Unit1.pas"), a file             => true
//   IsRegularFile("defs.inc"), a link to /dev/zero => false
//   IsRegularFile("nul.inc") on Windows            => false (the NUL device)
bool IsRegularFile(std::string_view p);
// true when p exists and is a folder.
bool IsFolder(std::string_view p);
// Makes p the working directory; raises EInOutError on failure.
void SetWorkDir(std::string_view p);
// The working directory as a full path, without a trailing delimiter except for a root.
std::string WorkDir();

} // namespace dpr
