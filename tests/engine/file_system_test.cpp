// The disk operations on paths, on real files in a fresh folder.
#include "engine/file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/errors.h"
#include "engine/path_text.h"
#include "platform/os.h"
#include "tests/support/temp_dir.h"

namespace {

// File-system queries and actions on real files in a fresh folder.
class PathFileSystem : public ::testing::Test {
protected:
    testing_support::TempDir dir;
};

TEST_F(PathFileSystem, IsFileAndIsFolder)
{
    const std::string file = dir.Write("Main.dpr", "program Main;");
    const std::string folder = dir.Mkdir("sub");
    EXPECT_TRUE(dpr::IsFile(file));
    EXPECT_FALSE(dpr::IsFile(folder));
    EXPECT_FALSE(dpr::IsFolder(file));
    EXPECT_TRUE(dpr::IsFolder(folder));
    EXPECT_FALSE(dpr::IsFile(dir / "missing.dpr"));
    EXPECT_FALSE(dpr::IsFolder(dir / "missing"));
    // A folder path written with its delimiter is no file.
    EXPECT_FALSE(dpr::IsFile(dpr::WithDelimiter(folder)));
    EXPECT_TRUE(dpr::IsFolder(dpr::WithDelimiter(folder)));

    dpr::SetWorkDir(dir.Path());
    EXPECT_TRUE(dpr::IsFile("Main.dpr"));
    EXPECT_TRUE(dpr::IsFile("Ma?n.*"));
    EXPECT_TRUE(dpr::IsFolder("sub"));
}

TEST_F(PathFileSystem, WorkDirAndUniversalPath)
{
    dir.Mkdir("a/b");
    dpr::SetWorkDir(dir / "a/b");
    EXPECT_EQ(dpr::WorkDir(), dir / "a/b");
    const std::string d(1, dpr::Delimiter());
    EXPECT_EQ(dpr::UniversalPath("Unit1.pas"), dir / "a/b/Unit1.pas");
    EXPECT_EQ(dpr::UniversalPath(".." + d + "x.pas"), dir / "a/x.pas");
    EXPECT_EQ(dpr::UniversalPath("." + d + "c" + d + ".." + d + "y.pas"), dir / "a/b/y.pas");
}

TEST_F(PathFileSystem, FailuresRaiseIoErrors)
{
    const std::string file = dir.Write("f.txt");
    struct Case {
        std::string path;
        bool makeFolder;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {dir / "missing", false, 2, "File not found"},
        {dir / "missing/deeper", false, 3, "Invalid filename"},
        {dir / "missing/deeper", true, 3, "Invalid filename"},
        {file, true, 183, "I/O error 183"},
        {dir.Path(), true, 183, "I/O error 183"},
    };
    for (const Case& c : cases) {
        try {
            if (c.makeFolder) {
                // As the command raises the failure to make its backup folder.
                if (const os::Error code = os::make_dir(c.path))
                    throw dpr::EInOutError(code);
            } else {
                dpr::SetWorkDir(c.path);
            }
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const dpr::EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << c.path;
            EXPECT_STREQ(e.what(), c.text) << c.path;
        }
    }
    // A failed change leaves the working directory as it was.
    dpr::SetWorkDir(dir.Path());
    EXPECT_THROW(dpr::SetWorkDir(file), dpr::EInOutError);
    EXPECT_EQ(dpr::WorkDir(), dir.Path());
}

} // namespace
