// The head of a project source: its lines up to the first one that mentions
// "begin", each in the path text's page (SourceText).
//   "uses\r\n  Unit1,\r\nbegin\r\n  Unit2,\r\n" => "uses", "  Unit1,"
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/source_text.h"
#include "platform/code_page.h"

namespace dpr {

// Splits bytes into lines (ended by CR, LF or CR LF) and hands each line before
// the first one that mentions "begin" to onLine. Only the current line is held,
// so the memory is that of the longest line, however many lines there are.
// Lines are tested as they grow, so a single huge line that mentions "begin"
// early stops the reading early too.
class HeadCollector {
public:
    using LineFn = std::function<void(const std::string& line)>;

    // onLine may be empty: the lines are then only read through.
    explicit HeadCollector(LineFn onLine) : onLine_(std::move(onLine)) {}
    HeadCollector(const HeadCollector&) = delete;
    HeadCollector& operator=(const HeadCollector&) = delete;

    // Feeds the next bytes; false once the text has ended (a NUL byte or the "begin" line).
    bool Feed(std::string_view bytes);

    // The end of the input: the last line, when it has no line break.
    void Finish();

private:
    static constexpr std::size_t kGrowthTest = 1 << 16;
    // The word that ends the part of the project source that is scanned.
    static constexpr std::string_view kBegin = "begin";

    // Ends the current line; false when it is the "begin" line.
    bool EndLine();

    // Whether a line that may still turn out to be CP932 mentions "begin" as
    // text in the page of path text and as CP932 alike: an ASCII "begin" after an
    // ASCII byte (or at the start) begins a character in either reading, since
    // no page has a lead byte below 0x80. Only the part not yet ruled out is
    // searched.
    bool MentionsBeginEitherWay();

    // The source's first line may start with the UTF-8 mark.
    void TakeByteOrderMark();

    // A line with a byte above 0x7F may be text of another page than the path text's.
    bool MayRecode() const { return nonAscii_ && text_.MayConvert(); }

    // The names of a project source are read as the disk holds them (SourceText).
    void Recode();

    // Whether the current line mentions "begin". Only the part not yet ruled
    // out is upper-cased and searched; it starts at a character start, so the
    // trail bytes inside it are the same as in the whole line.
    bool MentionsBegin();

    LineFn onLine_;
    // The system's page, asked once: a head of many short lines would spend
    // most of its time asking for it again.
    SourceText text_;
    const os::CodePage& cp_ = text_.PathPage();
    bool markChecked_ = false;
    std::string line_;
    std::size_t checkedUpTo_ = 0;
    std::size_t eitherCheckedUpTo_ = 0;
    bool nonAscii_ = false; // the current line holds a byte above 0x7F
    bool afterCR_ = false;
    bool done_ = false;
};

// Reads the project source in f from its start up to the first line that
// mentions "begin", handing each line before it to onLine. Reading stops there,
// so only the head of a large file is read. Raises EFOpenError (with path)
// when f cannot be read.
void ReadHead(std::FILE* f, const std::string& path, HeadCollector::LineFn onLine);

} // namespace dpr
