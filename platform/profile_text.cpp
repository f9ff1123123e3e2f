// The text of a profile (INI) file as the Windows profile functions take it.
#include "platform/profile_text.h"

namespace os::ini {

namespace {

// A value comes back in a 2048-byte buffer with its terminating NUL.
constexpr std::size_t kValueMax = 2047;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool SameAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Steps through the lines of a text.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text)
    {
        // A UTF-8 byte order mark is not part of the first line.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
    }

    bool Next(Line& line)
    {
        if (pos_ >= text_.size())
            return false;
        line.begin = pos_;
        std::size_t e = text_.find_first_of("\r\n", pos_);
        if (e == std::string_view::npos) {
            line.end = line.next = text_.size();
        } else {
            line.end = e;
            line.next = e + 1;
            if (text_[e] == '\r' && e + 1 < text_.size() && text_[e + 1] == '\n')
                ++line.next;
        }
        pos_ = line.next;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The section name of a header line, or nothing when the line is no header.
bool SectionName(std::string_view content, std::string_view& name)
{
    std::string_view t = trim_blanks(content);
    if (t.empty() || t.front() != '[')
        return false;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos)
        return false;
    name = trim_blanks(t.substr(1, close - 1));
    return true;
}

} // namespace

std::string_view trim_blanks(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

Found scan(std::string_view text, std::string_view section, std::string_view key)
{
    Found f;
    LineReader lines(text);
    Line line;
    while (lines.Next(line)) {
        std::string_view content = text.substr(line.begin, line.end - line.begin);
        std::string_view name;
        if (SectionName(content, name)) {
            if (f.section)
                break;  // the first section of the name ends here
            if (SameAsciiNoCase(name, section)) {
                f.section = true;
                f.header = line;
            }
            continue;
        }
        if (!f.section)
            continue;
        std::size_t eq = content.find('=');
        if (eq == std::string_view::npos)
            continue;
        f.anyKey = true;
        f.lastKey = line;
        if (SameAsciiNoCase(trim_blanks(content.substr(0, eq)), key)) {
            f.key = true;
            f.afterEquals = line.begin + eq + 1;
            f.keyLine = line;
            break;
        }
    }
    return f;
}

std::string value_text(std::string_view v)
{
    v = trim_blanks(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    // The buffer holds a C string: it ends at the first NUL.
    std::size_t nul = v.find('\0');
    if (nul != std::string_view::npos)
        v = v.substr(0, nul);
    if (v.size() > kValueMax)
        v = v.substr(0, kValueMax);
    return std::string(v);
}

std::string default_text(std::string_view d)
{
    std::size_t nul = d.find('\0');
    if (nul != std::string_view::npos)
        d = d.substr(0, nul);
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    if (d.size() > kValueMax)
        d = d.substr(0, kValueMax);
    return std::string(d);
}

bool writable(std::string_view section, std::string_view key, std::string_view value)
{
    // A line break would split the line and change other keys of the file, and
    // a NUL would end it.
    for (const std::string_view s : {section, key, value})
        if (s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            return false;
    return true;
}

Span value_span(std::string_view text, const Found& f)
{
    // Only the bytes of the old value change; the key as spelled, the blanks
    // around the value and the line end stay.
    Span span{f.afterEquals, f.keyLine.end};
    const std::string_view old = text.substr(span.from, span.to - span.from);
    const std::string_view trimmed = trim_blanks(old);
    if (!trimmed.empty()) {
        span.from += static_cast<std::size_t>(trimmed.data() - old.data());
        span.to = span.from + trimmed.size();
    }
    return span;
}

std::string with_value(std::string_view text, const Found& f, std::string_view section, std::string_view key,
                       std::string_view value)
{
    std::string keyLine(key);
    keyLine += '=';
    keyLine += value;
    std::string out;
    out.reserve(text.size() + keyLine.size() + section.size() + 8);
    if (f.key) {
        const Span span = value_span(text, f);
        out.append(text.substr(0, span.from));
        out += value;
        out.append(text.substr(span.to));
    } else if (f.section) {
        // After the section's last key line, or after its header when it has none,
        // so that blank lines and the next section's lead-in stay where they are.
        const Line& after = f.anyKey ? f.lastKey : f.header;
        out.append(text.substr(0, after.next));
        if (!after.Terminated())
            out += "\r\n";
        out += keyLine;
        out += "\r\n";
        out.append(text.substr(after.next));
    } else {
        out = text;
        const bool onlyMark = out == "\xEF\xBB\xBF";
        if (!out.empty() && !onlyMark && out.back() != '\n' && out.back() != '\r')
            out += "\r\n";
        out += "[";
        out += section;
        out += "]\r\n";
        out += keyLine;
        out += "\r\n";
    }
    return out;
}

} // namespace os::ini
