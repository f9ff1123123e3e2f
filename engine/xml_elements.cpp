// The elements of an XML text.
#include "engine/xml_elements.h"

#include <cstddef>
#include <cstdint>

#include "platform/utf8.h"

namespace dpr {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameEnd(char c)
{
    return IsSpace(c) || c == '/' || c == '>' || c == '=';
}

// s with its entities decoded: "&amp;" => "&", "&#92;" => "\", "&#x5C;" => "\".
// An entity it does not know stays as written.
std::string Decoded(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t semi = s[i] == '&' ? s.find(';', i) : std::string_view::npos;
        if (semi == std::string_view::npos || semi - i > 12) {
            out += s[i++];
            continue;
        }
        const std::string_view e = s.substr(i + 1, semi - i - 1);
        if (e == "amp") {
            out += '&';
        } else if (e == "lt") {
            out += '<';
        } else if (e == "gt") {
            out += '>';
        } else if (e == "quot") {
            out += '"';
        } else if (e == "apos") {
            out += '\'';
        } else if (e.size() > 1 && e[0] == '#') {
            const bool hex = e[1] == 'x' || e[1] == 'X';
            std::uint32_t code = 0;
            bool ok = e.size() > (hex ? 2u : 1u);
            for (std::size_t k = hex ? 2 : 1; ok && k < e.size(); ++k) {
                const char c = e[k];
                int d = -1;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                    d = (c | 0x20) - 'a' + 10;
                ok = d >= 0 && code < 0x110000;
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d < 0 ? 0 : d);
            }
            // No character: a surrogate, or past U+10FFFF.
            if (!ok || code >= 0x110000 || (code >= 0xD800 && code < 0xE000)) {
                out += s[i++];
                continue;
            }
            os::utf8::append(out, code);
        } else {
            out += s[i++];
            continue;
        }
        i = semi + 1;
    }
    return out;
}

} // namespace

std::string XmlElement::Attribute(std::string_view attribute) const
{
    for (const auto& [key, value] : attributes) {
        if (key.size() != attribute.size())
            continue;
        std::size_t k = 0;
        while (k < key.size() && (key[k] | 0x20) == (attribute[k] | 0x20))
            ++k;
        if (k == key.size())
            return value;
    }
    return {};
}

void ReadXmlElements(std::string_view xml, const std::function<void(const XmlElement&)>& each)
{
    // The open elements, each with whether a child element has come in it.
    struct Open {
        XmlElement element;
        bool children = false;
    };
    std::vector<Open> open;
    const auto close = [&] {
        Open last = std::move(open.back());
        open.pop_back();
        if (last.children)
            last.element.text.clear();
        last.element.parent = open.empty() ? std::string() : open.back().element.name;
        each(last.element);
    };
    std::size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] != '<') {
            const std::size_t lt = xml.find('<', i);
            const std::size_t end = lt == std::string_view::npos ? xml.size() : lt;
            if (!open.empty())
                open.back().element.text += Decoded(xml.substr(i, end - i));
            i = end;
            continue;
        }
        const std::string_view rest = xml.substr(i);
        if (rest.starts_with("<!--")) {
            const std::size_t end = xml.find("-->", i + 4);
            i = end == std::string_view::npos ? xml.size() : end + 3;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            const std::size_t end = xml.find("]]>", i + 9);
            const std::size_t stop = end == std::string_view::npos ? xml.size() : end;
            if (!open.empty())
                open.back().element.text.append(xml.substr(i + 9, stop - i - 9));
            i = end == std::string_view::npos ? xml.size() : end + 3;
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            const std::size_t end = xml.find('>', i);
            i = end == std::string_view::npos ? xml.size() : end + 1;
            continue;
        }
        if (rest.starts_with("</")) {
            const std::size_t end = xml.find('>', i);
            i = end == std::string_view::npos ? xml.size() : end + 1;
            if (!open.empty())
                close();
            continue;
        }
        // A start tag: its name, its attributes, and whether it closes itself.
        std::size_t k = i + 1;
        while (k < xml.size() && !IsNameEnd(xml[k]))
            ++k;
        Open element;
        element.element.name = std::string(xml.substr(i + 1, k - i - 1));
        bool selfClosing = false;
        for (;;) {
            while (k < xml.size() && IsSpace(xml[k]))
                ++k;
            if (k >= xml.size())
                break;
            if (xml[k] == '>') {
                ++k;
                break;
            }
            if (xml[k] == '/') {
                selfClosing = true;
                ++k;
                continue;
            }
            const std::size_t nameStart = k;
            while (k < xml.size() && !IsNameEnd(xml[k]))
                ++k;
            std::string key(xml.substr(nameStart, k - nameStart));
            while (k < xml.size() && IsSpace(xml[k]))
                ++k;
            std::string value;
            if (k < xml.size() && xml[k] == '=') {
                ++k;
                while (k < xml.size() && IsSpace(xml[k]))
                    ++k;
                if (k < xml.size() && (xml[k] == '"' || xml[k] == '\'')) {
                    const char quote = xml[k];
                    const std::size_t end = xml.find(quote, k + 1);
                    const std::size_t stop = end == std::string_view::npos ? xml.size() : end;
                    value = Decoded(xml.substr(k + 1, stop - k - 1));
                    k = end == std::string_view::npos ? xml.size() : end + 1;
                }
            } else if (key.empty()) {
                ++k; // a stray byte
                continue;
            }
            element.element.attributes.emplace_back(std::move(key), std::move(value));
        }
        i = k;
        if (!open.empty())
            open.back().children = true;
        open.push_back(std::move(element));
        if (selfClosing)
            close();
    }
    while (!open.empty())
        close();
}

} // namespace dpr
