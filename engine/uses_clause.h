// The uses clauses of Pascal sources: the files that one line of a project
// source names, as the classic scan reads them; and the units that every uses
// clause of a source names, read from its tokens as the compiler reads them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/directives.h"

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
std::vector<std::string> UsesLineFiles(std::string_view line);

// A unit that a uses clause names: its name as written, dots included, and
// for "name in 'path'" the path.
struct UsedUnit {
    std::string name;
    std::string path;

    bool operator==(const UsedUnit&) const = default;
};

// Reads the uses clauses (a program's, a unit's interface and implementation
// ones) from a source's tokens (DirectiveReader), and hands each unit they name
// to onUnit, in order. Both ways of a conditional are read, so that either
// case is named: "{$IFDEF X}A{$ELSE}B{$ENDIF}" names A and B, and a clause that
// a ";" ends in one way of a conditional goes on in the other one.
//   "uses A, B.C in 'sub\c.pas';"             => A; B.C in sub\c.pas
//   "uses {$IFDEF W}Windows,{$ENDIF} SysUtils;" => Windows; SysUtils
//   "uses A, {$IFDEF X} B; {$ELSE} C; {$ENDIF}" => A; B; C
class UsesReader {
public:
    using UnitFn = std::function<void(const UsedUnit&)>;

    explicit UsesReader(UnitFn onUnit) : onUnit_(std::move(onUnit)) {}

    void Take(const Token& token);
    // The end of the text: a clause cut short names its last unit.
    void Finish();

private:
    enum class State { Outside, Names, Suspended };

    void EndName();

    UnitFn onUnit_;
    State state_ = State::Outside;
    // How deep the conditionals are nested now, where the clause started and
    // where its ";" came (in one way of a conditional).
    int depth_ = 0;
    int clauseDepth_ = 0;
    int endDepth_ = 0;
    UsedUnit unit_;
    bool afterDot_ = false;  // the name goes on after a "."
    bool afterIn_ = false;   // "in" came after the name: its path follows
    bool badName_ = false;   // a part of the name was cut (too long to be a unit's)
};

} // namespace dpr
