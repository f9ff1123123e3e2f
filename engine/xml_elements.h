// The elements of an XML text as a project file holds them (an MSBuild
// project, a Lazarus project information file): enough to read settings, not
// a validating reader. Never looks at the disk.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dpr {

// One element, handed over at its end.
struct XmlElement {
    std::string name;
    // Its attributes in order, values with their entities decoded.
    std::vector<std::pair<std::string, std::string>> attributes;
    // The text of an element without child elements, entities decoded and
    // CDATA taken as it stands; empty for one with children.
    std::string text;
    // The name of the element that holds it; empty at the top.
    std::string parent;

    // The value of the attribute of that name (ASCII case ignored), or "".
    std::string Attribute(std::string_view attribute) const;
};

// Hands every element of xml to each, in the order the elements end:
//   "<a><b x='1'>t&amp;u</b><c/></a>" => b (x=1, "t&u", parent a), c (parent a), a
// Comments, processing instructions and declarations name no element. A text
// cut short ends with what was read.
void ReadXmlElements(std::string_view xml, const std::function<void(const XmlElement&)>& each);

} // namespace dpr
