// The files one line of a uses clause names, without files on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/uses_clause.h"

namespace {

using List = std::vector<std::string>;

TEST(UsesClause, ALineNamesItsUnitsAndInPathsInOrder)
{
    struct Case {
        const char* what;
        std::string line;
        List names;
    };
    const Case cases[] = {
        {"a plain name before a comma", "  Unit2,", {"Unit2.pas"}},
        {"two plain names", "Unit2, Unit3,", {"Unit2.pas", "Unit3.pas"}},
        {"the last name without a comma names nothing", "  Unit3;", {}},
        {"an in-clause with a form comment", "  Unit1 in 'Unit1.pas' {Form1},", {"Unit1.pas"}},
        {"an in-clause, then a plain name", "Unit1 in 'Unit1.pas', Unit2,", {"Unit1.pas", "Unit2.pas"}},
        {"an in-clause at the line's end", "Unit4 in 'Unit4.pas'", {"Unit4.pas"}},
        {"the line ends inside the quotes", "Unit4 in 'Unit4.pas", {"Unit4.pas"}},
        {"a backslash stays as written", "Unit5 in 'sub\\Unit5.pas',", {"sub\\Unit5.pas"}},
        {"in written in capitals", "Unit9 IN 'Unit4.pas';", {"Unit4.pas"}},
        {"in without a blank before it is no clause", "Unit1in 'Unit4.pas',", {"Unit1in 'Unit4.pas'.pas"}},
        {"a doubled quote stays doubled", "Unit8 in 'it''s.pas',", {"it''s.pas"}},
        {"a doubled quote at the line's end", "Unit7 in 'Unit7.pas''", {}},
        {"a file that is no unit source is named all the same", "QForms in 'QForms.dcu',", {"QForms.dcu"}},
        {"the text before the first comma is taken whole", "uses Unit1,", {"uses Unit1.pas"}},
        {"a braces comment hides its commas", "{ Unit6, }", {}},
        {"a comment that closes mid-line hands back the rest", "{$IFDEF X} Unit1,", {"{$IFDEF X} Unit1.pas"}},
        {"a quoted literal hides its commas", "Unit3, ' x, Unit6, '", {"Unit3.pas"}},
        {"an empty line", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dpr::UsesLineFiles(c.line), c.names);
    }
}

} // namespace
