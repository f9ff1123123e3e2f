// Lookups that ignore case, on real folders: which path on disk a path written
// in another case names, what is kept as written, and what is never found.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "platform/fault_injection.h"
#include "platform/os.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testing_support::TempDir;

TEST(NameLookup, MatchesMissingComponentsIgnoringCase)
{
    if (os::kNamesIgnoreCase)
        GTEST_SKIP() << "the system's own lookups ignore case";
    TempDir dir;
    for (const char* f : {"p/sub/unit5.pas", "p/Unit1.pas", "p/UNIT1.DFM", "p/DMtest/DMUnit.pas", "p/both/a.pas",
                          "p/BOTH/a.pas", "p/X/y.pas", "p/x", "p/Caf\xC3\xA9.pas", "p/Two.pas", "p/TWO.PAS"})
        dir.Write(f);
    struct Case {
        const char* what;
        const char* path;
        const char* found; // nullptr: nothing
    };
    const Case cases[] = {
        {"a folder on the way", "p/SUB/Unit5.pas", "p/sub/unit5.pas"},
        {"the file's name", "p/unit1.dfm", "p/UNIT1.DFM"},
        {"a folder in mixed case", "p/DMTest/DMUnit.pas", "p/DMtest/DMUnit.pas"},
        {"a name under the locale's case rules", "p/CAF\xC3\x89.PAS", "p/Caf\xC3\xA9.pas"},
        {"a path that exists as written is itself", "p/Unit1.pas", "p/Unit1.pas"},
        {"a name that exists as written is preferred", "p/Two.pas", "p/Two.pas"},
        {"a name in no case", "p/Unit9.pas", nullptr},
        {"a folder in no case", "p/gone/Unit1.pas", nullptr},
        {"a folder that exists as written is kept", "p/both/A.PAS", "p/both/a.pas"},
        {"of two matches, the first in byte order", "p/Both/a.pas", "p/BOTH/a.pas"},
        {"of two matching names, the first in byte order", "p/two.pas", "p/TWO.PAS"},
        {"on the way only a folder matches", "p/x/Y.pas", "p/X/y.pas"},
        {"a wildcard name is kept, its folder matched", "p/SUB/u*.pas", "p/sub/u*.pas"},
        {"a wildcard name in a folder as written", "p/u*.pas", nullptr},
    };
#ifndef _WIN32
    // Case rules that know more than ASCII, as a user's locale has them.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
#endif
    os::NameLookup names;
    for (const Case& c : cases) {
        const std::optional<std::string> found = names.on_disk(dir / c.path);
        if (c.found == nullptr)
            EXPECT_EQ(found, std::nullopt) << c.what;
        else
            EXPECT_EQ(found, dir / c.found) << c.what;
    }
#ifndef _WIN32
    std::setlocale(LC_CTYPE, saved.c_str());
#endif
}

TEST(NameLookup, ReadsEachFolderOnceInItsLife)
{
    if (os::kNamesIgnoreCase)
        GTEST_SKIP() << "the system's own lookups ignore case";
    TempDir dir;
    dir.Write("p/Unit1.pas");
    os::NameLookup names;
    EXPECT_EQ(names.on_disk(dir / "p/unit1.pas"), dir / "p/Unit1.pas");
    // A file made afterwards is not seen by the same lookup, only by a new one.
    dir.Write("p/Unit2.pas");
    EXPECT_EQ(names.on_disk(dir / "p/UNIT2.pas"), std::nullopt);
    EXPECT_EQ(os::NameLookup().on_disk(dir / "p/UNIT2.pas"), dir / "p/Unit2.pas");
}

#ifndef _WIN32
// A folder's entries answer is_file once on_disk has read the folder; what
// only the system can tell (a link), or a folder not read, is left to it.
TEST(NameLookup, AFolderReadAnswersWhetherANameIsAFile)
{
    TempDir dir;
    dir.Write("p/Unit1.pas");
    dir.Write("p/sub/x");
    dir.Write("q/Unit1.pas");
    ASSERT_EQ(::symlink((dir / "p/Unit1.pas").c_str(), (dir / "p/Link.pas").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "p/Pipe.pas").c_str(), 0644), 0);
    os::NameLookup names;
    EXPECT_EQ(names.is_file(dir / "p/Unit1.pas"), std::nullopt) << "nothing is read before on_disk";
    ASSERT_EQ(names.on_disk(dir / "p/unit9.pas"), std::nullopt);
    struct Case {
        const char* what;
        const char* path;
        std::optional<bool> file;
    };
    const Case cases[] = {
        {"a regular file", "p/Unit1.pas", true},
        {"a name in another case is not that file", "p/UNIT1.PAS", false},
        {"a missing name", "p/Unit9.pas", false},
        {"a folder", "p/sub", false},
        {"a pipe is no regular file", "p/Pipe.pas", false},
        {"a link is for the system to follow", "p/Link.pas", std::nullopt},
        {"a wildcard", "p/Unit*.pas", std::nullopt},
        {"a folder that was not read", "q/Unit1.pas", std::nullopt},
        {"a folder ending the path", "p/", std::nullopt},
        {"a path through ..", "p/sub/../Unit1.pas", std::nullopt},
        {"a path ending in ..", "p/sub/..", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names.is_file(dir / c.path), c.file) << c.what;
    // The system's calls see such a path only up to the NUL: "p/Unit1.pas".
    EXPECT_EQ(names.is_file(dir / std::string("p/Unit1.pas\0.x", 14)), std::nullopt) << "a path with a NUL byte";
    // The listing is of the moment it was read, as on_disk's is.
    dir.Write("p/Unit2.pas");
    EXPECT_EQ(names.is_file(dir / "p/Unit2.pas"), false);
}

TEST(NameLookup, AFolderListingThatFailsPartWayIsNotTakenAsComplete)
{
    TempDir dir;
    for (const char* name : {"p/Unit1.pas", "p/Unit2.pas", "p/Unit3.pas"})
        dir.Write(name);
    const std::string folder = dir / "p";
    int reads = 0;
    // The second read of the listing fails, as an I/O error would.
    const os::testing::ScopedFaultHook hook([&](os::testing::Operation operation, const std::string& path) {
        const bool second = operation == os::testing::Operation::kReadEntries && path == folder && ++reads == 2;
        return second ? os::error::kWriteFault : os::error::kSuccess;
    });
    os::NameLookup names;
    ASSERT_EQ(names.on_disk(dir / "p/unit9.pas"), std::nullopt);
    ASSERT_EQ(reads, 2);
    // The names it did not read may still be there: only the system can say.
    EXPECT_EQ(names.is_file(dir / "p/Unit9.pas"), std::nullopt);
    EXPECT_EQ(names.is_file(dir / "p/Unit3.pas"), std::nullopt);
}
#endif

} // namespace
