// The uses clause of a project source, one line at a time.
#include "engine/uses_clause.h"

#include <cstddef>

#include "engine/path_text.h"

namespace dpr {

std::vector<std::string> ParseUsesLine(std::string_view s)
{
    std::vector<std::string> names;
    enum class State { Normal, InClause, FileName, AfterName, Comment, Literal };
    State state = State::Normal;
    // Positions are 1-based as in the rest of the path text operations.
    const auto len = static_cast<std::ptrdiff_t>(s.size());
    std::ptrdiff_t b = 1;
    std::ptrdiff_t i = 1;
    while (i <= len) {
        const char c = s[static_cast<std::size_t>(i - 1)];
        switch (state) {
        case State::Normal:
            if (c == '\'') {
                state = State::Literal;
            } else if (c == ',') {
                names.push_back(Trim(Slice(s, b, i - b)) + ".pas");
                b = i + 1;
            } else if (c == 'I' || c == 'i') {
                if (SameNoCase(Slice(s, i - 1, 4), " in "))
                    state = State::InClause;
            } else if (c == '{') {
                state = State::Comment;
            }
            break;
        case State::InClause:
            if (c == '\'') {
                b = i + 1;
                state = State::FileName;
            }
            break;
        case State::FileName:
            if (c == '\'' && i < len && s[static_cast<std::size_t>(i)] == '\'') {
                ++i; // a doubled quote stays in the name
            } else if (c == '\'') {
                names.push_back(Slice(s, b, i - b));
                state = State::AfterName;
            } else if (i == len) {
                names.push_back(Slice(s, b, i - b + 1)); // the line ends inside the name
                state = State::AfterName;
            }
            break;
        case State::AfterName:
            if (c == ',') {
                b = i + 1;
                state = State::Normal;
            }
            break;
        case State::Comment:
            if (c == '}')
                state = State::Normal;
            break;
        case State::Literal:
            if (c == '\'')
                state = State::Normal;
            break;
        }
        ++i;
    }
    return names;
}

} // namespace dpr
