// Shared by the fuzz targets: a broken property aborts with a message, a scratch
// folder with real unit files, and the check that a scan listed only files that
// are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>


namespace fuzz {

// Prints what broke, with the input, and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what, std::string_view input);
#define FUZZ_CHECK(cond, what, input)            \
    do {                                         \
        if (!(cond))                             \
            ::fuzz::Fail(std::string(what) + " [" #cond "]", (input)); \
    } while (0)

// A fresh folder under the temporary folder that holds a small project: units
// (Unit1.pas with Unit1.dfm and Unit1.xfm, Unit2.pas, "a b.pas", UNIT3.PAS,
// sub/Unit5.pas with sub/Unit5.dfm), a folder named like a unit (Dir.pas), and
// files that are not units. Removed when the process ends. Returns its path.
const std::string& ProjectFolder();

// What a scan of these lines should list, worked out independently of the
// scanner from the per-line state machine (Normal, InClause, FileName,
// AfterName, Comment, Literal) and the unit check, in the working directory.
std::vector<std::string> ExpectedUnits(const std::vector<std::string>& lines, int mode,
                                       const std::vector<std::string>& extensions);
// The same for one line on its own, whatever it mentions.
std::vector<std::string> ExpectedUnitsOfLine(const std::string& line, int mode,
                                             const std::vector<std::string>& extensions);
// The lines of a project source as the scanner sees them: they end at CR, LF or
// CR LF, a NUL ends the text, a UTF-8 mark at its start is taken off and makes
// it UTF-8, and a line that is not text in the page of path text is converted
// to that page (from UTF-8 after the mark, else from CP932 when it is CP932 text).
std::vector<std::string> SourceLines(std::string_view text);

// Checks a file list against the rules of a scan of mode `mode`: entries are
// [project source, its .res if present] (modes below 2, when projectFile is
// not empty), then each unit source
// followed by its form files. Every unit source exists as a file (or is a pattern
// that matches one) and has the extension ".pas"; every form file exists and
// follows its unit. Aborts on the first broken rule.
void CheckScanList(const std::vector<std::string>& list, int mode, const std::string& projectFile,
                   const std::vector<std::string>& extensions, std::string_view input);

} // namespace fuzz
