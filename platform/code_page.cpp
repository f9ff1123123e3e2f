#include "platform/code_page.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <list>
#include <mutex>

namespace os {

CodePage CodePage::SingleByte(std::string name, unsigned windowsId)
{
    return CodePage(std::move(name), windowsId);
}

CodePage CodePage::Utf8()
{
    return CodePage("UTF-8", 65001);
}

CodePage CodePage::Cp932()
{
    CodePage cp("CP932", 932);
    for (int b = 0x81; b <= 0x9F; ++b)
        cp.lead_.set(b);
    for (int b = 0xE0; b <= 0xFC; ++b)
        cp.lead_.set(b);
    return cp;
}

CodePage CodePage::EucJp()
{
    return CodePage("EUC-JP", 20932);
}

CodePage CodePage::DoubleByte(std::string name, unsigned windowsId,
                              const std::vector<std::pair<unsigned char, unsigned char>>& leadRanges)
{
    CodePage cp(std::move(name), windowsId);
    for (const auto& [first, last] : leadRanges)
        for (int b = first; b <= last; ++b)
            cp.lead_.set(b);
    return cp;
}

CodePage CodePage::ForCharset(std::string_view charset)
{
    std::string n(charset);
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
    n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
    if (n == "UTF8")
        return Utf8();
    if (n == "SHIFTJIS" || n == "SJIS" || n == "CP932" || n == "WINDOWS31J" || n == "MSKANJI" || n == "IBM943")
        return Cp932();
    if (n == "EUCJP" || n == "EUCJPMS" || n == "UJIS")
        return EucJp();
    if (n == "ANSIX3.41968" || n == "ASCII" || n == "USASCII")
        return SingleByte("ASCII", kAsciiId);
    return SingleByte(std::string(charset), 0);
}

bool CodePage::IsTrailByteAt(std::string_view s, std::size_t i) const
{
    if (!HasLeadBytes() || i == 0 || i >= s.size())
        return false;
    std::size_t j = 0;
    while (j < i)
        j += CharLength(s, j);
    return j != i;
}

namespace {

// The page in use, and every page handed out: none is ever removed, so a
// reference stays valid after the page is looked up again.
std::atomic<const CodePage*> gPathPage{nullptr};
std::mutex gPathPageMutex;

const CodePage* Kept(CodePage page)
{
    static auto* pages = new std::list<CodePage>();
    for (const CodePage& p : *pages)
        if (p == page)
            return &p;
    return &pages->emplace_back(std::move(page));
}

} // namespace

const CodePage& PathCodePage()
{
    if (const CodePage* page = gPathPage.load(std::memory_order_acquire))
        return *page;
    std::lock_guard<std::mutex> lock(gPathPageMutex);
    if (const CodePage* page = gPathPage.load(std::memory_order_relaxed))
        return *page;
    const CodePage* page = Kept(LookUpPathCodePage());
    gPathPage.store(page, std::memory_order_release);
    return *page;
}

const CodePage& AnsiCodePage()
{
    static const CodePage* page = [] {
        std::lock_guard<std::mutex> lock(gPathPageMutex);
        return Kept(LookUpAnsiCodePage());
    }();
    return *page;
}

void ReloadPathCodePage()
{
    std::lock_guard<std::mutex> lock(gPathPageMutex);
    gPathPage.store(Kept(LookUpPathCodePage()), std::memory_order_release);
}

} // namespace os
