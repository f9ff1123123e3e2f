// The include and resource directives of Object Pascal text.
#include "engine/directives.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "engine/source_text.h"

namespace dpr {

namespace {

constexpr std::string_view kBegin = "begin";
// A directive longer than this names no file anyone could have; it is dropped.
constexpr std::size_t kMaxDirective = 4096;
// A line longer than this is read on in pieces, as it stands.
constexpr std::size_t kMaxLine = 1 << 20;

bool IsWordByte(unsigned char c)
{
    return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The name of the directive at the start of text (after its "$"), upper-cased.
std::string DirectiveName(std::string_view text, std::size_t& i)
{
    std::string name;
    while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i])) &&
           static_cast<unsigned char>(text[i]) < 0x80) {
        char c = text[i++];
        name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return name;
}

// The file names of a directive's text (after its "$"), or nothing when it names none.
std::optional<Directive> ParseDirective(std::string_view text, const os::CodePage& cp)
{
    std::size_t i = 0;
    const std::string name = DirectiveName(text, i);
    Directive d;
    if (name == "R" || name == "RESOURCE")
        d.resource = true;
    else if (name != "I" && name != "INCLUDE")
        return std::nullopt;
    // {$I+}, {$I-}, {$R+}, {$R-}: the switches of the same letter.
    if (i == text.size() || (!IsBlank(text[i]) && text[i] != '\''))
        return std::nullopt;
    const std::size_t most = d.resource ? 2 : 1;
    while (d.names.size() < most) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i == text.size())
            break;
        std::string file;
        if (text[i] == '\'') {
            for (++i; i < text.size();) {
                if (text[i] == '\'') {
                    if (i + 1 < text.size() && text[i + 1] == '\'') {
                        file += '\''; // a doubled quote is one quote of the name
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                const std::size_t len = cp.CharLength(text, i);
                file.append(text.substr(i, len));
                i += len;
            }
        } else {
            while (i < text.size() && !IsBlank(text[i])) {
                const std::size_t len = cp.CharLength(text, i);
                file.append(text.substr(i, len));
                i += len;
            }
        }
        if (file.empty())
            break;
        d.names.push_back(std::move(file));
    }
    if (d.names.empty())
        return std::nullopt;
    // {$I %DATE%} and the like: texts the compiler makes up, no file.
    const std::string& first = d.names.front();
    if (!d.resource && first.size() >= 2 && first.front() == '%' && first.back() == '%')
        return std::nullopt;
    return d;
}

} // namespace

DirectiveReader::DirectiveReader(DirectiveFn onDirective, const os::CodePage& cp)
    : onDirective_(std::move(onDirective)), cp_(cp)
{
}

DirectiveReader::DirectiveReader(DirectiveFn onDirective, TokenFn onToken, const os::CodePage& cp)
    : onDirective_(std::move(onDirective)), onToken_(std::move(onToken)), cp_(cp), toEnd_(true)
{
}

void DirectiveReader::Feed(std::string_view text)
{
    for (const char c : text) {
        if (atBegin_ && !toEnd_)
            return;
        Take(c);
    }
}

void DirectiveReader::EndLine()
{
    trail_ = false;
    if (onToken_ && state_ == State::Code) {
        if (afterQuote_)
            EndString();
        if (afterParen_)
            Symbol('(');
        if (afterSlash_)
            Symbol('/');
    }
    afterParen_ = false;
    afterSlash_ = false;
    afterStar_ = false;
    first_ = false;
    switch (state_) {
    case State::Code:
        EndWord();
        break;
    case State::String:
        if (onToken_)
            EndString(); // a string ends with its line
        state_ = State::Code;
        break;
    case State::LineComment:
        state_ = State::Code;
        break;
    case State::Brace:
    case State::Paren:
        if (inDirective_ && text_.size() < kMaxDirective)
            text_ += ' ';
        break;
    }
}

void DirectiveReader::EndWord()
{
    if (wordLength_ == kBegin.size() && wordIsBegin_)
        atBegin_ = true;
    if (onToken_ && wordLength_ > 0)
        onToken_(token_);
    wordLength_ = 0;
    wordIsBegin_ = true;
}

void DirectiveReader::EndString()
{
    afterQuote_ = false;
    onToken_(token_);
}

void DirectiveReader::Symbol(char c)
{
    onToken_(Token{Token::Kind::Symbol, std::string(1, c), false});
}

void DirectiveReader::EndDirective()
{
    inDirective_ = false;
    if (onToken_) {
        std::size_t i = 0;
        const std::string name = DirectiveName(text_, i);
        if (name == "IF" || name == "IFDEF" || name == "IFNDEF" || name == "IFOPT")
            onToken_(Token{Token::Kind::If, {}, false});
        else if (name == "ELSE" || name == "ELSEIF")
            onToken_(Token{Token::Kind::Else, {}, false});
        else if (name == "ENDIF" || name == "IFEND")
            onToken_(Token{Token::Kind::EndIf, {}, false});
    }
    if (overlong_)
        return;
    if (std::optional<Directive> d = ParseDirective(text_, cp_))
        onDirective_(*d);
}

void DirectiveReader::Take(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    const auto keep = [this](char b) {
        if (!inDirective_)
            return;
        if (text_.size() < kMaxDirective)
            text_ += b;
        else
            overlong_ = true;
    };
    if (trail_) {
        // The second byte of a double-byte character is never a delimiter.
        trail_ = false;
        if (state_ == State::Brace || state_ == State::Paren)
            keep(ch);
        else if (onToken_ && state_ != State::LineComment)
            Append(ch);
        return;
    }
    const bool lead = c >= 0x80 && cp_.IsLeadByte(c);
    switch (state_) {
    case State::Code:
        TakeCode(c, lead);
        return;
    case State::Brace:
    case State::Paren:
        if (first_) {
            first_ = false;
            if (c == '$') {
                inDirective_ = true;
                overlong_ = false;
                text_.clear();
                return;
            }
        }
        if (state_ == State::Brace ? c == '}' : (c == ')' && afterStar_)) {
            if (state_ == State::Paren && inDirective_ && !text_.empty() && !overlong_)
                text_.pop_back(); // the "*" of "*)"
            if (inDirective_)
                EndDirective();
            afterStar_ = false;
            state_ = State::Code;
            return;
        }
        afterStar_ = c == '*';
        keep(ch);
        trail_ = lead;
        return;
    case State::LineComment:
        return;
    case State::String:
        if (c == '\'') {
            state_ = State::Code;
            afterQuote_ = static_cast<bool>(onToken_);
        } else {
            trail_ = lead;
            if (onToken_)
                Append(ch);
        }
        return;
    }
}

// A token's text grows by one byte, up to kMaxToken.
void DirectiveReader::Append(char c)
{
    if (token_.text.size() < kMaxToken)
        token_.text += c;
    else
        token_.cut = true;
}

void DirectiveReader::TakeCode(unsigned char c, bool lead)
{
    if (afterQuote_) {
        afterQuote_ = false;
        if (c == '\'') {
            Append('\''); // a doubled quote: one quote, and the string goes on
            state_ = State::String;
            return;
        }
        EndString();
    }
    if (afterParen_) {
        afterParen_ = false;
        if (c == '*') {
            state_ = State::Paren;
            first_ = true;
            afterStar_ = false;
            return;
        }
        if (onToken_)
            Symbol('(');
    }
    if (afterSlash_) {
        afterSlash_ = false;
        if (c == '/') {
            state_ = State::LineComment;
            return;
        }
        if (onToken_)
            Symbol('/');
    }
    if (IsWordByte(c)) {
        if (onToken_) {
            if (wordLength_ == 0)
                token_ = Token{Token::Kind::Word, {}, false};
            Append(static_cast<char>(c));
        }
        if (wordLength_ < kBegin.size())
            wordIsBegin_ = wordIsBegin_ && (c | 0x20) == static_cast<unsigned char>(kBegin[wordLength_]);
        ++wordLength_;
        trail_ = lead;
        return;
    }
    EndWord();
    if (c == '{') {
        state_ = State::Brace;
        first_ = true;
    } else if (c == '(') {
        afterParen_ = true;
    } else if (c == '/') {
        afterSlash_ = true;
    } else if (c == '\'') {
        state_ = State::String;
        if (onToken_)
            token_ = Token{Token::Kind::String, {}, false};
    } else if (onToken_ && !IsBlank(static_cast<char>(c))) {
        Symbol(static_cast<char>(c));
    }
}

namespace {

// Reads f from its start, up to its first "begin" unless whole.
bool ReadSource(std::FILE* f, const DirectiveReader::DirectiveFn& onDirective, const DirectiveReader::TokenFn& onToken,
                bool whole)
{
    std::rewind(f);
    // Each line is read as the project source's lines are.
    SourceText text;
    DirectiveReader reader = whole ? DirectiveReader(onDirective, onToken, text.PathPage())
                                   : DirectiveReader(onDirective, text.PathPage());
    bool first = true;
    std::string line;
    bool nonAscii = false;
    bool cut = false; // the line was too long and is read on in pieces
    bool afterCR = false;
    const auto endLine = [&] {
        if (first)
            text.TakeMark(line);
        first = false;
        if (!cut && nonAscii && text.MayConvert())
            text.ToPathText(line);
        reader.Feed(line);
        reader.EndLine();
        line.clear();
        nonAscii = false;
        cut = false;
        return whole || !reader.AtBegin();
    };
    // Not zero-filled: filling 64 KiB costs more than reading a small unit.
    constexpr std::size_t kBuffer = 1 << 16;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
    for (;;) {
        const std::size_t n = std::fread(buffer.get(), 1, kBuffer, f);
        for (std::size_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (afterCR) {
                afterCR = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\0') {
                endLine();
                return true;
            }
            if (c == '\r' || c == '\n') {
                afterCR = c == '\r';
                if (!endLine())
                    return true;
                continue;
            }
            line += c;
            nonAscii = nonAscii || (static_cast<unsigned char>(c) & 0x80) != 0;
            if (line.size() >= kMaxLine) {
                if (first)
                    text.TakeMark(line);
                first = false;
                reader.Feed(line);
                line.clear();
                cut = true;
                if (!whole && reader.AtBegin())
                    return true;
            }
        }
        if (n < kBuffer) {
            if (std::ferror(f))
                return false;
            endLine();
            return true;
        }
    }
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File OpenSource(const std::string& path)
{
    File in(os::open_for_reading(path), &std::fclose);
    // Read straight into the reading's buffer, without stdio's own in between.
    if (in)
        std::setvbuf(in.get(), nullptr, _IONBF, 0);
    return in;
}

} // namespace

bool ReadDirectives(const std::string& path, const DirectiveReader::DirectiveFn& onDirective)
{
    const File in = OpenSource(path);
    return in && ReadSource(in.get(), onDirective, nullptr, false);
}

bool ReadWholeSource(const std::string& path, const DirectiveReader::DirectiveFn& onDirective,
                     const DirectiveReader::TokenFn& onToken)
{
    const File in = OpenSource(path);
    return in && ReadSource(in.get(), onDirective, onToken, true);
}

bool ReadWholeSource(std::FILE* f, const DirectiveReader::DirectiveFn& onDirective,
                     const DirectiveReader::TokenFn& onToken)
{
    return ReadSource(f, onDirective, onToken, true);
}

} // namespace dpr
