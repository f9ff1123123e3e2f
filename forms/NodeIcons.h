// The images of the folder tree's nodes, drawn once: an open folder and a
// document page, 16 x 16.
#pragma once

#include <QIcon>

namespace forms {

// The image of a node of imageIndex: dpr::kFolderImage an open folder, any other a page.
QIcon NodeIcon(int imageIndex);

} // namespace forms
