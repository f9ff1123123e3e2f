// The lines of a Pascal source as path text, so that the names in them are
// looked up as the disk holds them. A source that starts with the UTF-8 mark
// is UTF-8 throughout; in any other, a line that is valid UTF-8 is UTF-8 (as
// later IDEs save a source), and a line that is not is text of the ANSI page
// (os::AnsiCodePage: as the older IDEs saved it, CP932 for the program's
// users). A line already text of the path text's page, or one that does not
// convert, stays as it is.
#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace dpr {

class SourceText {
public:
    // The pages are asked once, for all the lines of one source.
    SourceText();

    // Takes the UTF-8 mark off the source's first line, when it starts with it,
    // and reads the source as UTF-8 from then on.
    void TakeMark(std::string& firstLine);
    // Whether a line with a byte above 0x7F may change in ToPathText: not when
    // every page the line may be in is the path text's.
    bool MayConvert() const { return !(pathIsUtf8_ && (utf8Source_ || ansiIsUtf8_)); }
    // Converts line to path text; true when it changed.
    //   "\x95\x5C.pas" (CP932), UTF-8 path text => "表.pas"
    bool ToPathText(std::string& line) const;

    // The page of path text (os::PathCodePage).
    const os::CodePage& PathPage() const { return path_; }

private:
    const os::CodePage& path_;
    const os::CodePage& ansi_;
    bool pathIsUtf8_;
    bool ansiIsUtf8_;
    bool utf8Source_ = false;
};

} // namespace dpr
