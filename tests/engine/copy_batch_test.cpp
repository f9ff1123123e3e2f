// The copy batch of a BackUp under faults at its later steps: the flush that
// makes the copies durable, the renames that put them in place, a cancel that
// arrives during the flush, a failed copy whose file cannot be removed, and
// the sweep of what dead programs left beside the backup folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands.h"
#include "engine/errors.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/temporary_name.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <cerrno>
#endif

namespace {

using os::testing::Operation;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;
using Files = std::map<std::string, std::string>;

constexpr int kUnits = 6;

// Calc/Main.dpr with Unit1..Unit6, each "<version> <n>".
struct Project {
    Project() { Write("v1"); }

    void Write(const std::string& version)
    {
        std::string source = "program Main;\nuses\n";
        for (int i = 1; i <= kUnits; ++i) {
            const std::string n = std::to_string(i);
            source += "  Unit" + n + " in 'Unit" + n + ".pas'" + (i == kUnits ? ";\n" : ",\n");
            dir.Write("Calc/Unit" + n + ".pas", version + " " + n);
        }
        project = dir.Write("Calc/Main.dpr", source + "begin\nend.\n");
    }

    dpr::CommandOutcome BackUp(dpr::CommandProgress* progress = nullptr) const
    {
        dpr::CommandRequest request;
        request.selectedPath = project;
        request.copyThreads = 1;
        return dpr::RunRequest(request, progress);
    }

    // The names in Calc, the project's folder.
    std::vector<std::string> NamesInCalc() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "Calc"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> Sources() const
    {
        std::vector<std::string> names = {"Main.dpr"};
        for (int i = 1; i <= kUnits; ++i)
            names.push_back("Unit" + std::to_string(i) + ".pas");
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    std::string project;
    std::string backup = dir / "Calc/Calc_Main_backup";
};

// The last component of path, with or without a delimiter at its end.
std::string BareName(std::string path)
{
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path.substr(path.find_last_of("/\\") + 1);
}

// A flush that fails fails the copies it covers. Into a new folder nothing is
// put in place and the command fails with the flush's code, as the making of
// the folder would; over an earlier backup every old copy stays, no temporary
// is left, and each entry fails with the flush's reason.
TEST(CopyBatch, AFailedFlushFailsTheCopiesItCovers)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier backup" : "into a new folder");
        Project p;
        Files old;
        if (earlier) {
            ASSERT_FALSE(p.BackUp().raised);
            old = Snapshot(p.backup);
            ASSERT_EQ(old.size(), static_cast<std::size_t>(kUnits + 1));
            p.Write("v2");
        }
        dpr::CommandOutcome outcome;
        {
            const os::testing::ScopedFaultHook hook([](Operation operation, const std::string&) {
                return operation == Operation::kSync ? static_cast<int>(os::error::kWriteFault) : 0;
            });
            outcome = p.BackUp();
        }
        if (!earlier) {
            ASSERT_TRUE(outcome.raised);
            try {
                std::rethrow_exception(outcome.raised);
            } catch (const dpr::EInOutError& e) {
                EXPECT_EQ(e.ErrorCode(), static_cast<int>(os::error::kWriteFault));
            } catch (...) {
                ADD_FAILURE() << "not an I/O error";
            }
            ASSERT_TRUE(outcome.files);
            EXPECT_EQ(outcome.files->size(), static_cast<std::size_t>(kUnits + 1)) << "the scanned list stays";
            EXPECT_FALSE(outcome.notice);
            EXPECT_TRUE(outcome.folderNode.empty()) << "no folder was put in place";
            EXPECT_EQ(p.NamesInCalc(), p.Sources()) << "a backup folder or the private folder is left";
        } else {
            EXPECT_FALSE(outcome.raised);
            ASSERT_TRUE(outcome.files);
            EXPECT_TRUE(outcome.files->empty());
            EXPECT_TRUE(outcome.notice);
            EXPECT_EQ(outcome.failedCount, static_cast<std::size_t>(kUnits + 1));
            ASSERT_EQ(outcome.failures.size(), dpr::kFailuresShown);
            for (const dpr::CopyFailure& f : outcome.failures) {
                EXPECT_EQ(f.error, os::error::kWriteFault) << f.path;
#ifndef _WIN32
                EXPECT_EQ(os::error_text(f.error), std::strerror(EIO)) << f.path;
#endif
            }
            EXPECT_EQ(Snapshot(p.backup), old) << "an old copy changed or a temporary is left";
        }
    }
}

// A rename that fails fails its copy alone; the folder's entries are still
// flushed once all the other renames are done.
TEST(CopyBatch, AFailedRenameStillFlushesTheFolderAfterTheOtherRenames)
{
    Project p;
    ASSERT_FALSE(p.BackUp().raised);
    p.Write("v2");
    std::vector<std::pair<Operation, std::string>> seen;
    dpr::CommandOutcome outcome;
    {
        const os::testing::ScopedFaultHook hook([&](Operation operation, const std::string& path) {
            if (operation != Operation::kRename && operation != Operation::kFlushFolder)
                return 0;
            seen.emplace_back(operation, path);
            return operation == Operation::kRename && BareName(path) == "Unit3.pas"
                       ? static_cast<int>(os::error::kAccessDenied)
                       : 0;
        });
        outcome = p.BackUp();
    }
    EXPECT_EQ(outcome.failedCount, 1u);
    EXPECT_EQ(ReadFile(p.backup + "/Unit3.pas"), "v1 3");
    EXPECT_EQ(ReadFile(p.backup + "/Unit2.pas"), "v2 2");
    const auto lastRename = std::find_if(seen.rbegin(), seen.rend(), [](const auto& s) {
        return s.first == Operation::kRename;
    });
    ASSERT_NE(lastRename, seen.rend());
    const auto flushed = std::find_if(seen.rbegin(), lastRename, [&](const auto& s) {
        return s.first == Operation::kFlushFolder && BareName(s.second) == "Calc_Main_backup";
    });
    EXPECT_NE(flushed, lastRename) << "the backup folder is not flushed after the renames";
}

// A cancel that arrives while the copies are being made durable ends the
// command as a cancel: a new folder is not put in place, an earlier backup
// keeps every old copy.
TEST(CopyBatch, ACancelDuringTheFlushTakesTheCopiesBack)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier backup" : "into a new folder");
        Project p;
        Files old;
        if (earlier) {
            ASSERT_FALSE(p.BackUp().raised);
            old = Snapshot(p.backup);
            p.Write("v2");
        }
        dpr::CommandProgress progress;
        dpr::CommandOutcome outcome;
        {
            const os::testing::ScopedFaultHook hook([&](Operation operation, const std::string&) {
                if (operation == Operation::kSync)
                    progress.Cancel();
                return 0;
            });
            outcome = p.BackUp(&progress);
        }
        EXPECT_TRUE(progress.Cancelled()) << "the copies were never flushed";
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.raised);
        if (earlier)
            EXPECT_EQ(Snapshot(p.backup), old) << "an old copy changed or a temporary is left";
        else
            EXPECT_EQ(p.NamesInCalc(), p.Sources()) << "the folder was put in place, or its private folder left";
    }
}

// A copy into a new folder that fails and whose file cannot be removed lies
// in the private folder under its real name: the folder is then not put in
// place whole, and the good copies alone are moved into the backup folder.
TEST(CopyBatch, AFailedCopyThatCannotBeRemovedStaysOutOfTheNewFolder)
{
    Project p;
    const auto inPrivateFolder = [](const std::string& path) {
        const std::string folder = BareName(path.substr(0, path.find_last_of("/\\")));
        return os::is_temporary_name(folder) && BareName(path) == "Unit4.pas";
    };
    dpr::CommandOutcome outcome;
    {
        const os::testing::ScopedFaultHook hook([&](Operation operation, const std::string& path) {
            if (!inPrivateFolder(path))
                return 0;
            if (operation == Operation::kCopy) {
                // Half of it written, as a copy that fails part-way leaves it.
                p.dir.Write(path.substr(p.dir.Path().size() + 1), "v1");
                return static_cast<int>(os::error::kDiskFull);
            }
            return operation == Operation::kUnlink ? static_cast<int>(os::error::kAccessDenied) : 0;
        });
        outcome = p.BackUp();
    }
    EXPECT_FALSE(outcome.raised);
    EXPECT_TRUE(outcome.notice);
    EXPECT_EQ(outcome.failedCount, 1u);
    ASSERT_TRUE(outcome.files);
    EXPECT_EQ(std::count(outcome.files->begin(), outcome.files->end(), "Unit4.pas"), 0);
    EXPECT_EQ(outcome.files->size(), static_cast<std::size_t>(kUnits));
    Files expected;
    expected["Main.dpr"] = ReadFile(p.project);
    for (int i = 1; i <= kUnits; ++i)
        if (i != 4)
            expected["Unit" + std::to_string(i) + ".pas"] = "v1 " + std::to_string(i);
    EXPECT_EQ(Snapshot(p.backup), expected) << "the failed copy lies in the backup folder";
}

// What lies at the name of a dead program's private folder: a flat folder is
// taken away; a link is never followed (the folder it points to keeps its
// files), and a folder that holds a sub-folder is left alone, whole. A
// private folder made with its sub-folders (Folders) is taken apart with
// them, a link in it removed itself (on Windows a link to a folder keeps it
// whole), and a link at its name is not followed.
TEST(CopyBatch, TheSweepOfDeadPrivateFoldersFollowsNoLinkAndTakesOnlyFlatFolders)
{
    Project p;
    const std::string stem = "Calc/~Calc_Main_backup.dprtmp-999999999-1-";
    const std::string treeStem = "Calc/~Calc_Main_backup.dprtree-999999999-1-";
    const std::string flat = stem + "1";
    const std::string deep = stem + "2";
    const std::string link = stem + "3";
    const std::string tree = treeStem + "4";
    const std::string treeLink = treeStem + "5";
    p.dir.Write(flat + "/Unit1.pas", "left by a killed program");
    p.dir.Write(deep + "/Unit1.pas", "not the program's");
    p.dir.Write(deep + "/inner/Unit2.pas", "not the program's either");
    p.dir.Write(tree + "/sub/Unit1.pas", "left by a killed program");
    const std::string elsewhere = p.dir.Mkdir("elsewhere");
    p.dir.Write("elsewhere/Unit1.pas", "the user's");
    p.dir.Write("elsewhere/Unit2.pas", "the user's too");
    const Files theUsers = Snapshot(elsewhere);
    ASSERT_TRUE(testing_support::MakeFolderLink(elsewhere, p.dir / link)) << "no link could be made";
    ASSERT_TRUE(testing_support::MakeFolderLink(elsewhere, p.dir / treeLink));
    ASSERT_TRUE(testing_support::MakeFolderLink(elsewhere, p.dir / (tree + "/sub/away")));

    const dpr::CommandOutcome outcome = p.BackUp();
    EXPECT_FALSE(outcome.raised);
    EXPECT_FALSE(outcome.notice);
    EXPECT_FALSE(Exists(p.dir / flat)) << "the dead program's folder is left";
    EXPECT_EQ(Snapshot(elsewhere), theUsers) << "the sweep followed the link";
    EXPECT_EQ(os::entry_kind(p.dir / link), os::EntryKind::kLink) << "the link is gone";
    EXPECT_EQ(os::entry_kind(p.dir / treeLink), os::EntryKind::kLink) << "the link is gone";
#ifdef _WIN32
    // A junction or link to a folder inside keeps a folder whole on Windows.
    EXPECT_EQ(ReadFile(p.dir / (tree + "/sub/Unit1.pas")), "left by a killed program");
#else
    EXPECT_FALSE(Exists(p.dir / tree)) << "the dead program's folder with its sub-folders is left";
#endif
    EXPECT_EQ(Snapshot(p.dir / deep), (Files{{"Unit1.pas", "not the program's"},
                                             {"inner/Unit2.pas", "not the program's either"}}))
        << "a folder with a sub-folder was taken apart";
    EXPECT_EQ(Snapshot(p.backup).size(), static_cast<std::size_t>(kUnits + 1));
}

} // namespace
