// The uses clause of a project source, one line at a time: the files that a
// line names, as the scanner then looks them up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dpr {

// The files line names, in order: before each comma the text since the last
// one, trimmed, with ".pas" (a unit's name); for "name in 'path'" the path
// between the quotes (to the line's end when it has no closing quote), a
// doubled quote kept as it is. Commas in a quoted literal or a braces comment
// separate nothing; a comment ends at its "}" on the same line. Nothing is
// looked at on disk, and a name that is no unit source is given all the same.
//   "  Unit1 in 'Unit1.pas' {Form1},"  => {"Unit1.pas"}
//   "Unit2, Unit3,"                    => {"Unit2.pas", "Unit3.pas"}
//   "Unit5 in 'sub\Unit5.pas'"         => {"sub\Unit5.pas"}
//   "uses Unit1,"                      => {"uses Unit1.pas"}
//   "Unit3;" / "{ Unit6, }"            => {}
std::vector<std::string> ParseUsesLine(std::string_view line);

} // namespace dpr
