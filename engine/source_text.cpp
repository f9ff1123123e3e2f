#include "engine/source_text.h"

#include <optional>

#include "platform/os.h"

namespace dpr {

namespace {
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr unsigned kUtf8 = 65001;
} // namespace

SourceText::SourceText()
    : path_(os::PathCodePage()),
      ansi_(os::AnsiCodePage()),
      pathIsUtf8_(path_.WindowsId() == kUtf8),
      ansiIsUtf8_(ansi_.WindowsId() == kUtf8)
{
}

void SourceText::TakeMark(std::string& firstLine)
{
    if (firstLine.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0) {
        utf8Source_ = true;
        firstLine.erase(0, kUtf8Mark.size());
    }
}

bool SourceText::ToPathText(std::string& line) const
{
    const bool utf8 = utf8Source_ || os::valid_text(line, os::CodePage::Utf8());
    if (utf8 ? pathIsUtf8_ : os::valid_text(line, path_))
        return false;
    std::optional<std::string> converted = os::convert_text(line, utf8 ? os::CodePage::Utf8() : ansi_, path_);
    if (!converted)
        return false;
    line = std::move(*converted);
    return true;
}

} // namespace dpr
