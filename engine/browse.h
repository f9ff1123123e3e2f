// What the folder tree shows, without the tree: the chain of runs of a working
// directory, and the nodes one folder yields.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/path_text.h"

namespace dpr {

// Image indexes of the tree's nodes.
enum NodeImage { kFolderImage = 0, kProjectImage = 1 };

// The texts of the chain of folder nodes for folder s: s (with a delimiter
// appended) is cut after every delimiter that is not followed by another.
//   ChainOf("C:\work\Calc")       => "C:\", "work\", "Calc\"
//   ChainOf("\\srv\share\x")      => "\\", "srv\", "share\", "x\"
//   ChainOf("/home/a", posix)     => "/", "home/", "a/"
std::vector<std::string> ChainOf(std::string_view s, Style style = Style::native,
                                 const os::CodePage& cp = os::PathCodePage());

// Lists folder p (a folder node's path) for the tree: calls add(text, image) for
// every entry of p that is neither hidden, system nor a volume label, nor a
// temporary or private folder of the program (os::is_temporary_name), in the
// order the system returns them:
//   a folder (directory attribute) other than "." and ".." => WithDelimiter(name), kFolderImage;
//   otherwise, unless dirsOnly, a file whose extension is ".dpr" in any case => name, kProjectImage.
// Before the first entry is handled, p becomes the working directory (SetWorkDir):
// an EInOutError then stops the listing. A folder that cannot be searched yields
// nothing and leaves the working directory as it was, unless its path holds
// U+FFFD, the mark of a name the system could not give: then the search's
// failure is raised as an EInOutError.
//   "C:\work\gone\" (no such folder)   => nothing
//   "C:\work\caf\uFFFD\" (not found)  => EInOutError(3)
void ListFolderEntries(const std::string& p, bool dirsOnly,
                       const std::function<void(const std::string& text, NodeImage image)>& add);

} // namespace dpr
