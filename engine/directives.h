// The include and resource directives of Object Pascal text: {$I name},
// {$INCLUDE name}, {$R name} and {$RESOURCE name}, in braces or in (*$ *),
// found only outside comments and strings; and, for whom asks, the code
// between them as tokens with the conditional directives among them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

namespace dpr {

// One directive that names files.
struct Directive {
    // {$R} and {$RESOURCE}; otherwise {$I} and {$INCLUDE}.
    bool resource = false;
    // The names as written, quotes taken off: one, or for a resource its
    // compiled file and the script it is compiled from ({$R 'v.res' 'v.rc'}).
    std::vector<std::string> names;

    bool operator==(const Directive&) const = default;
};

// One piece of the code outside comments, in order: a word (an identifier, a
// reserved word or a number), a string literal, any other byte but a blank,
// or a conditional directive.
//   "uses A.B in 'x''s.pas';" => word "uses", word "A", symbol ".", word "B",
//                                word "in", string "x's.pas", symbol ";"
//   "{$IFDEF X}" => if; "{$ELSE}", "{$ELSEIF Y}" => else; "{$ENDIF}", "{$IFEND}" => end if
struct Token {
    enum class Kind { Word, String, Symbol, If, Else, EndIf };
    Kind kind = Kind::Word;
    // A word's or a string's text (quotes taken off, a doubled quote one
    // quote), a symbol's byte; nothing for a conditional.
    std::string text;
    // The text went past kMaxToken bytes and holds only its start.
    bool cut = false;

    bool operator==(const Token&) const = default;
};

// Reads Pascal text piece by piece, with the state of comments and strings
// carried from one line to the next, and hands each directive that names a
// file to onDirective. Switches that share a letter ({$I+}, {$R-}), the
// conditionals ({$IFDEF}, {$IF}) and the compiler's own texts ({$I %DATE%})
// name none. Holds no more than the text of one directive.
//   "{$I jedi.inc}"                => include "jedi.inc"
//   "{$R 'v.res' 'v.rc'}"          => resource "v.res", "v.rc"
//   "// {$I a.inc}" and "'{$I a}'" => nothing
class DirectiveReader {
public:
    using DirectiveFn = std::function<void(const Directive&)>;
    using TokenFn = std::function<void(const Token&)>;

    // The longest text a token holds.
    static constexpr std::size_t kMaxToken = 4096;

    explicit DirectiveReader(DirectiveFn onDirective, const os::CodePage& cp = os::PathCodePage());
    // A reader of the whole text, "begin" or not, that hands the code over to
    // onToken (when it is set) as tokens as well.
    DirectiveReader(DirectiveFn onDirective, TokenFn onToken, const os::CodePage& cp = os::PathCodePage());

    // Reads more of the current line: bytes of the code page, without line breaks.
    void Feed(std::string_view text);
    // Ends the current line: a string and a "//" comment end with it.
    void EndLine();
    // The word "begin" has been read outside comments and strings: the first
    // statement part starts there, and a reader that stops there takes nothing more.
    bool AtBegin() const { return atBegin_; }

private:
    enum class State { Code, Brace, Paren, LineComment, String };

    void Take(char c);
    void TakeCode(unsigned char c, bool lead);
    void Append(char c);
    void EndWord();
    void EndString();
    void EndDirective();
    void Symbol(char c);

    DirectiveFn onDirective_;
    TokenFn onToken_;
    const os::CodePage cp_; // a copy: a caller may pass a page made for the call
    bool toEnd_ = false;    // the reading goes on past "begin"
    State state_ = State::Code;
    bool trail_ = false;       // the next byte is the second byte of a character
    bool afterParen_ = false;  // a "(" was the last byte in code
    bool afterSlash_ = false;  // a "/" was the last byte in code
    bool afterStar_ = false;   // a "*" was the last byte in a (* *) comment
    bool first_ = false;       // the next byte is the first inside a comment
    bool inDirective_ = false; // the comment is a directive, collected in text_
    bool overlong_ = false;    // the directive's text went past kMaxDirective
    std::string text_;
    std::size_t wordLength_ = 0;
    bool wordIsBegin_ = true;  // the word so far matches the start of "begin"
    bool atBegin_ = false;
    // With onToken_: the word or the string so far, and a string's closing
    // quote read (a quote right after it is one quote of the string).
    Token token_;
    bool afterQuote_ = false;
};

// Reads the file at path from its start, as Pascal text, for its directives
// up to its first "begin" outside comments and strings (its end, or a NUL
// byte, when there is none). A line that is not text in the page of path text is
// taken as CP932 text, as the project source's lines are. Memory stays bounded
// however long the file or its lines are. false when the file does not open
// as a regular file or cannot be read.
bool ReadDirectives(const std::string& path, const DirectiveReader::DirectiveFn& onDirective);
// The same reading of the whole file (up to a NUL byte), handing its code to
// onToken as well when it is set.
bool ReadWholeSource(const std::string& path, const DirectiveReader::DirectiveFn& onDirective,
                     const DirectiveReader::TokenFn& onToken);
// The same reading of a file open already, from its start.
bool ReadWholeSource(std::FILE* f, const DirectiveReader::DirectiveFn& onDirective,
                     const DirectiveReader::TokenFn& onToken);

} // namespace dpr
