// The places of the listed files in a backup folder that keeps the project's
// folders: path text only, never the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/path_text.h"
#include "platform/code_page.h"

namespace dpr {

// The folder of the backup under which a file goes that lies on root (a
// drive, a share, the POSIX root), when the files have no common folder short
// of a root: the drive letter, the server and share joined by "_", "_root".
//   RootFolderName("C:", windows)          => "C"
//   RootFolderName("\\srv\share", windows) => "srv_share"
//   RootFolderName("/", posix)             => "_root"
std::string RootFolderName(std::string_view root, Style style = Style::native);

// The place of each of files (full paths) in the backup folder: its path
// relative to the deepest folder that holds every one of them, so that the
// files keep their places to one another. When they lie on more than one
// drive or share, or no folder short of the root holds them all, each goes
// under RootFolderName of its root with its whole path from there. "" for a
// file listed before (the same path, ignoring case where the style's names
// do): it is copied once. "." and ".." in a path are resolved on the text, so
// a place never leads out of the backup folder.
//   {"C:\w\app\Main.dpr", "C:\w\app\sub\U1.pas", "C:\w\common\C.pas"}
//                              => {"app\Main.dpr", "app\sub\U1.pas", "common\C.pas"}
//   {"C:\w\Main.dpr", "D:\lib\L.pas"} => {"C\w\Main.dpr", "D\lib\L.pas"}
//   {"/home/a/Main.dpr", "/opt/L.pas"} => {"_root/home/a/Main.dpr", "_root/opt/L.pas"}   (posix)
//   {"C:\w\U1.pas", "c:\W\u1.PAS"}    => {"U1.pas", ""}
std::vector<std::string> KeptPlaces(const std::vector<std::string>& files, Style style = Style::native,
                                    const os::CodePage& cp = os::PathCodePage());

} // namespace dpr
