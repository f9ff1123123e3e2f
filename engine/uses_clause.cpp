// The uses clauses of Pascal sources.
#include "engine/uses_clause.h"

#include <cstddef>
#include <utility>

#include "engine/path_text.h"

namespace dpr {

std::vector<std::string> UsesLineFiles(std::string_view s)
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

namespace {

// Whether word is keyword, ignoring ASCII case (keywords are ASCII).
bool IsKeyword(std::string_view word, std::string_view keyword)
{
    if (word.size() != keyword.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((word[i] | 0x20) != keyword[i])
            return false;
    return true;
}

// The reserved words that start what follows a uses clause: met in a clause,
// its ";" was in a way of a conditional not read as such, and the clause is over.
bool EndsClause(std::string_view word)
{
    for (const std::string_view k : {"begin", "const", "exports", "finalization", "function", "implementation",
                                     "initialization", "interface", "label", "procedure", "resourcestring",
                                     "threadvar", "type", "var"})
        if (IsKeyword(word, k))
            return true;
    return false;
}

} // namespace

void UsesReader::Take(const Token& t)
{
    using Kind = Token::Kind;
    switch (t.kind) {
    case Kind::If:
        ++depth_;
        return;
    case Kind::Else:
        // The other way of the conditional in which a ";" ended the clause.
        if (state_ == State::Suspended && depth_ <= endDepth_)
            state_ = State::Names;
        return;
    case Kind::EndIf:
        if (depth_ > 0)
            --depth_;
        if (state_ == State::Suspended && depth_ <= clauseDepth_)
            state_ = State::Outside;
        return;
    default:
        break;
    }
    if (state_ != State::Names) {
        if (t.kind == Kind::Word && IsKeyword(t.text, "uses")) {
            state_ = State::Names;
            clauseDepth_ = depth_;
        }
        return;
    }
    switch (t.kind) {
    case Kind::Word:
        if (IsKeyword(t.text, "uses")) {
            EndName(); // the clause of the other way of a conditional
            return;
        }
        if (!afterDot_ && EndsClause(t.text)) {
            EndName();
            state_ = State::Outside;
            return;
        }
        if (afterDot_) {
            unit_.name += t.text;
            afterDot_ = false;
        } else if (!unit_.name.empty() && !afterIn_ && IsKeyword(t.text, "in")) {
            afterIn_ = true;
            return;
        } else {
            // A name without a comma before it follows the other way of a conditional.
            EndName();
            unit_.name = t.text;
        }
        badName_ = badName_ || t.cut;
        return;
    case Kind::String:
        if (afterIn_)
            unit_.path = t.text;
        afterIn_ = false;
        return;
    case Kind::Symbol:
        if (t.text == "." && !unit_.name.empty() && !afterIn_ && unit_.path.empty()) {
            unit_.name += '.';
            afterDot_ = true;
        } else if (t.text == ",") {
            EndName();
        } else if (t.text == ";") {
            EndName();
            if (depth_ > clauseDepth_) {
                state_ = State::Suspended;
                endDepth_ = depth_;
            } else {
                state_ = State::Outside;
            }
        }
        return;
    default:
        return;
    }
}

void UsesReader::EndName()
{
    if (!unit_.name.empty() && !afterDot_ && !badName_)
        onUnit_(unit_);
    unit_ = {};
    afterDot_ = false;
    afterIn_ = false;
    badName_ = false;
}

void UsesReader::Finish()
{
    if (state_ == State::Names)
        EndName();
}

} // namespace dpr
