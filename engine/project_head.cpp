// The head of a project source, line by line.
#include "engine/project_head.h"

#include <utility>
#include <vector>

#include "engine/errors.h"
#include "engine/path_text.h"

namespace dpr {

bool HeadCollector::Feed(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (afterCR_) {
            afterCR_ = false;
            if (c == '\n')
                continue; // the LF of a CR LF pair
        }
        if (c == '\0') {
            Finish();
            return false;
        }
        if (c == '\r' || c == '\n') {
            afterCR_ = c == '\r';
            if (!EndLine())
                return false;
            continue;
        }
        // Copy the run of ordinary bytes at once.
        std::size_t j = i;
        unsigned char high = 0;
        while (j < bytes.size() && bytes[j] != '\0' && bytes[j] != '\r' && bytes[j] != '\n')
            high |= static_cast<unsigned char>(bytes[j++]);
        line_.append(bytes.substr(i, j - i));
        nonAscii_ = nonAscii_ || (high & 0x80) != 0;
        i = j - 1;
    }
    // A line that keeps growing is tested now, before more of it is read.
    if (line_.size() - checkedUpTo_ > kGrowthTest) {
        TakeByteOrderMark();
        if (MayRecode() ? MentionsBeginEitherWay() : MentionsBegin()) {
            done_ = true;
            return false;
        }
    }
    return true;
}

void HeadCollector::Finish()
{
    if (!done_ && !line_.empty())
        EndLine();
    done_ = true;
}

bool HeadCollector::EndLine()
{
    TakeByteOrderMark();
    if (MayRecode())
        Recode();
    if (MentionsBegin()) {
        done_ = true;
        return false;
    }
    if (onLine_)
        onLine_(line_);
    line_.clear(); // keeps its capacity for the next line
    checkedUpTo_ = 0;
    eitherCheckedUpTo_ = 0;
    nonAscii_ = false;
    return true;
}

bool HeadCollector::MentionsBeginEitherWay()
{
    for (std::size_t i = eitherCheckedUpTo_; i + kBegin.size() <= line_.size(); ++i) {
        if (i > 0 && static_cast<unsigned char>(line_[i - 1]) >= 0x80)
            continue;
        std::size_t k = 0;
        while (k < kBegin.size() && (line_[i + k] | 0x20) == kBegin[k])
            ++k;
        if (k == kBegin.size())
            return true;
    }
    if (line_.size() >= kBegin.size())
        eitherCheckedUpTo_ = line_.size() - kBegin.size() + 1;
    return false;
}

void HeadCollector::TakeByteOrderMark()
{
    if (markChecked_)
        return;
    markChecked_ = true;
    text_.TakeMark(line_);
}

void HeadCollector::Recode()
{
    if (text_.ToPathText(line_))
        checkedUpTo_ = 0;
}

bool HeadCollector::MentionsBegin()
{
    const std::string_view rest = std::string_view(line_).substr(checkedUpTo_);
    if (ContainsNoCase(rest, kBegin, cp_))
        return true;
    // Every match that starts before the last few bytes is ruled out.
    const std::size_t keep = kBegin.size() - 1;
    while (checkedUpTo_ + keep < line_.size())
        checkedUpTo_ += cp_.CharLength(line_, checkedUpTo_);
    return false;
}

void ReadHead(std::FILE* f, const std::string& path, HeadCollector::LineFn onLine)
{
    std::rewind(f);
    HeadCollector head(std::move(onLine));
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        if (n > 0 && !head.Feed(std::string_view(buffer.data(), n)))
            break;
        if (n < buffer.size()) {
            if (std::ferror(f))
                throw EFOpenError(path); // a folder or a file that cannot be read
            head.Finish();
            break;
        }
    }
}

} // namespace dpr
