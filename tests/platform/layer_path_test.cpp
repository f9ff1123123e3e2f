// The OS layer's own path text: the folder, the name and the delimiter of a
// path, and the stem and names of the temporaries.
#include <gtest/gtest.h>

#include <string>

#include "platform/fault_injection.h"
#include "platform/layer_path.h"
#include "platform/os.h"
#include "platform/temporary_name.h"

namespace {

using os::detail::base_name;
using os::detail::dir_name;
using os::detail::entry_path;
using os::detail::entry_prefix;

TEST(LayerPath, FolderNameAndDelimiter)
{
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
        bool addsSeparator; // entry_prefix adds the system's own
    };
    const Case cases[] = {
        {"/b/Unit1.pas", "/b", "Unit1.pas", true},
        {"/Unit1.pas", "/", "Unit1.pas", true},
        {"Unit1.pas", ".", "Unit1.pas", true},
        {"/b/sub//", "/b", "sub", false},
        {"/b//sub", "/b", "sub", true},
        {"/", "/", "", false},
        {"", ".", "", false},
#ifdef _WIN32
        {"C:\\b\\Unit1.pas", "C:\\b", "Unit1.pas", true},
        {"C:\\b/sub\\", "C:\\b", "sub", false},
        {"C:\\b\\sub/", "C:\\b", "sub", false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dir_name(c.path), c.parent);
        EXPECT_EQ(base_name(c.path), c.name);
        const std::string added = c.path + std::string(1, os::detail::kSeparator);
        EXPECT_EQ(entry_prefix(c.path), c.addsSeparator ? added : std::string(c.path));
    }
    EXPECT_EQ(entry_path("/b/", "Unit1.pas"), "/b/Unit1.pas");
    EXPECT_EQ(entry_path("/", "Unit1.pas"), "/Unit1.pas");
}

TEST(TemporaryName, TheStemAndAFreshNameWhereOneIsTaken)
{
    const std::string longName(201, 'x');
    EXPECT_EQ(os::detail::temporary_stem("/b/Unit1.pas"), "~Unit1.pas.dprtmp-");
    EXPECT_EQ(os::detail::temporary_stem("/b/" + longName), "~dprbackup.dprtmp-");
    const std::string made = os::detail::temporary_for("/b/Unit1.pas", 7);
    EXPECT_EQ(made.rfind("/b/~Unit1.pas.dprtmp-" + os::detail::own_stamp() + "-", 0), 0u) << made;
    EXPECT_TRUE(os::is_temporary_name(base_name(made).data()));

    // Taken names are passed over; another failure, or one injected, ends it at once.
    struct Case {
        const char* what;
        int taken;       // names that are there already
        os::Error other; // the failure after them, or success
        bool injected;
        int tries;
    };
    const Case cases[] = {
        {"free", 0, {}, false, 1},
        {"two taken", 2, {}, false, 3},
        {"taken, then a full disk", 2, os::error::kDiskFull, false, 3},
        {"every name taken", 5000, {}, false, 1001},
        {"an injected fault", 0, os::error::kFileExists, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const os::testing::ScopedFaultHook hook(
            !c.injected ? os::testing::FaultHook() : [&](os::testing::Operation, const std::string&) {
                return static_cast<int>(c.other.code());
            });
        int tries = 0;
        std::string path;
        const os::Error code = os::detail::make_fresh_temporary("/b/Unit1.pas", path, {os::testing::Operation::kOpen},
                                                                [&](const std::string&) -> os::Error {
                                                                    return ++tries <= c.taken ? os::error::kFileExists
                                                                                              : c.other;
                                                                });
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(code, c.tries > c.taken ? c.other : os::Error(os::error::kFileExists));
        EXPECT_TRUE(os::is_temporary_name(std::string(base_name(path))));
    }
}

} // namespace
