// A BackUp whose process dies in the middle of a copy: a file size limit with
// SIGXFSZ at its default action kills the process inside the write of a file
// bigger than the limit. No file under a real backup name may be cut short,
// an old copy stays whole, and the next BackUp removes what the dead process
// left behind, but never the temporaries of a program that is still running.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/commands.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::CommandRunner;
using testing_support::TempDir;
using Files = std::map<std::string, std::string>;

constexpr rlim_t kFileSizeLimit = 64 * 1024;

// The project files and the bare names they are backed up under.
const std::map<std::string, std::string> kNames = {
    {"Main.dpr", "Main.dpr"},   {"Main.res", "Main.res"},   {"Unit1.pas", "Unit1.pas"},
    {"Unit1.dfm", "Unit1.dfm"}, {"Unit2.pas", "Unit2.pas"}, {"Unit3.pas", "sub/Unit3.pas"},
};

// The start time of a process (field 22 of /proc/<pid>/stat), "" when it is gone.
std::string StartTime(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n) {
    }
    return field;
}

// The folder holds exactly these files, each with exactly its content.
void ExpectHolds(const std::string& folder, const Files& expected)
{
    const Files actual = Snapshot(folder);
    for (const auto& [name, content] : actual) {
        const auto it = expected.find(name);
        if (it == expected.end())
            ADD_FAILURE() << "left in the backup folder: " << name << " (" << content.size() << " bytes)";
        else
            EXPECT_TRUE(it->second == content) << name << " holds " << content.size() << " bytes, not its "
                                               << it->second.size();
    }
    for (const auto& [name, content] : expected)
        EXPECT_TRUE(actual.count(name)) << name << " is missing";
}

// A program that runs until the end of the test.
class RunningProgram {
public:
    RunningProgram()
    {
        if (::pipe(gate_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(gate_[1]);
            ::alarm(60);
            char c;
            (void)::read(gate_[0], &c, 1);
            ::_exit(0);
        }
        ::close(gate_[0]);
        if (pid_ > 0)
            start_ = StartTime(pid_);
    }
    ~RunningProgram()
    {
        ::close(gate_[1]);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    // Its "<pid>-<start>", "" when it did not start.
    std::string Stamp() const { return start_.empty() ? "" : std::to_string(pid_) + "-" + start_; }
    // The stamp of an earlier program that had the same process id.
    std::string EarlierStamp() const { return Stamp() + "1"; }

private:
    int gate_[2] = {-1, -1};
    pid_t pid_ = -1;
    std::string start_;
};

// The entries of folder whose name starts with prefix.
std::set<std::string> EntriesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            found.insert(name);
    }
    return found;
}

class KilledCopy : public ::testing::Test {
protected:
    TempDir tmp;
    std::string projectFile = tmp / "Calc/Main.dpr";
    std::string backup = tmp / "save/Calc_Main_backup";
    Files sources;  // backup name => the content of its source, as last written

    void SetUp() override
    {
        tmp.Mkdir("save");
        WriteProject("old");
    }

    // Unit2.pas outgrows the file size limit; the others fit.
    void WriteProject(const std::string& version)
    {
        tmp.Write("Calc/Main.dpr", "program Main;\r\n{ " + version +
                                       " }\r\nuses\r\n  Unit1 in 'Unit1.pas' {Form1},\r\n"
                                       "  Unit2 in 'Unit2.pas',\r\n  Unit3 in 'sub\\Unit3.pas';\r\nbegin\r\nend.\r\n");
        for (const auto& [name, from] : kNames) {
            if (name == "Main.dpr")
                continue;
            std::string content = version + " " + from + "\n";
            if (name == "Unit2.pas")
                content += std::string(4 * kFileSizeLimit, version[0]);
            tmp.Write("Calc/" + from, content);
        }
        sources.clear();
        for (const auto& [name, from] : kNames)
            sources[name] = ReadFile(tmp / ("Calc/" + from));
    }

    // The snapshots kept by a BackUp with history; 0 for none.
    int history = 0;

    CommandRunner MakeRunner()
    {
        CommandRunner w;
        w.FOptions.history = history;
        w.selected = projectFile;
        w.saveOther = true;
        w.saveText = tmp / "save";
        return w;
    }

    void BackUp()
    {
        CommandRunner w = MakeRunner();
        w.RunCommand(dpr::kBackUp);
        ASSERT_EQ(w.FileList().size(), kNames.size());
        ASSERT_FALSE(w.NoticeVisible());
    }

    // Runs a BackUp in a child under the file size limit; the child must die of SIGXFSZ.
    void BackUpKilledInTheCopy()
    {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::alarm(60);
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const rlimit limit{kFileSizeLimit, kFileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(2);
            CommandRunner w = MakeRunner();
            w.RunCommand(dpr::kBackUp);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
            << "the child was not killed in the copy (status " << status << ")";
    }

    // Every file under a real backup name holds one of the given contents
    // (by backup name) in full.
    void ExpectNoCutShortFile(const std::vector<Files>& allowed, bool mayBeAbsent)
    {
        for (const auto& [name, from] : kNames) {
            const std::string path = backup + "/" + name;
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0) {
                EXPECT_TRUE(mayBeAbsent) << name << " is gone";
                continue;
            }
            const std::string content = ReadFile(path);
            bool whole = false;
            for (const Files& a : allowed)
                whole = whole || a.at(name) == content;
            EXPECT_TRUE(whole) << name << " is cut short: " << content.size() << " bytes";
        }
    }
};

// Into a new folder the copies go to a folder of the command's own beside the
// backup folder: the killed command leaves only that, and the next BackUp
// removes it, but never a running program's, nor one that holds a sub-folder.
TEST_F(KilledCopy, IntoANewFolderLeavesNoFileCutShortAndTheNextBackUpCleansUp)
{
    ASSERT_NO_FATAL_FAILURE(BackUpKilledInTheCopy());
    ExpectNoCutShortFile({sources}, true);
    const std::string prefix = "~Calc_Main_backup.dprtmp-";
    const std::set<std::string> deadOnes = EntriesStartingWith(tmp / "save", prefix);
    ASSERT_EQ(deadOnes.size(), 1u) << "the killed command left no folder of its own";
    EXPECT_FALSE(Snapshot(tmp / ("save/" + *deadOnes.begin())).empty());

    RunningProgram running;
    ASSERT_FALSE(running.Stamp().empty());
    const std::string live = prefix + running.Stamp() + "-0";
    const std::string reused = prefix + running.EarlierStamp() + "-0";
    const std::string nested = prefix + running.EarlierStamp() + "-1";
    tmp.Write("save/" + live + "/Unit1.pas", "a copy in progress");
    tmp.Write("save/" + reused + "/Unit1.pas", "left by an earlier program");
    ASSERT_EQ(::symlink((tmp / "Calc/Unit1.pas").c_str(), (tmp / ("save/" + reused + "/Unit3.pas")).c_str()), 0);
    tmp.Write("save/" + nested + "/inner/Unit1.pas", "not ours to take apart");

    ASSERT_NO_FATAL_FAILURE(BackUp());
    ExpectHolds(backup, sources);
    EXPECT_EQ(EntriesStartingWith(tmp / "save", prefix), (std::set<std::string>{live, nested}));
    EXPECT_EQ(ReadFile(tmp / ("save/" + live + "/Unit1.pas")), "a copy in progress");
    EXPECT_EQ(ReadFile(tmp / ("save/" + nested + "/inner/Unit1.pas")), "not ours to take apart");
    EXPECT_EQ(ReadFile(tmp / "Calc/Unit1.pas"), sources.at("Unit1.pas")) << "the link was followed";
}

// The same with enough units that the copies into the new folder go two at a
// time: the kill comes while the other copy is under way, and still only the
// command's own folder is left, which the next BackUp removes.
TEST_F(KilledCopy, CopiesSideBySideKilledLeaveOnlyTheCommandsFolder)
{
    std::string uses;
    for (int i = 10; i < 80; ++i) {
        const std::string n = std::to_string(i);
        tmp.Write("Calc/Unit" + n + ".pas", "unit " + n);
        uses += "  Unit" + n + ",\r\n";
    }
    tmp.Write("Calc/Main.dpr", "program Main;\r\nuses\r\n" + uses +
                                   "  Unit1 in 'Unit1.pas' {Form1},\r\n  Unit2 in 'Unit2.pas',\r\n"
                                   "  Unit3 in 'sub\\Unit3.pas';\r\nbegin\r\nend.\r\n");
    ASSERT_NO_FATAL_FAILURE(BackUpKilledInTheCopy());
    EXPECT_FALSE(testing_support::Exists(backup)) << "the backup folder was put in place with a copy cut short";
    const std::string prefix = "~Calc_Main_backup.dprtmp-";
    ASSERT_EQ(EntriesStartingWith(tmp / "save", prefix).size(), 1u);

    CommandRunner w = MakeRunner();
    w.RunCommand(dpr::kBackUp);
    EXPECT_FALSE(w.NoticeVisible());
    EXPECT_EQ(w.FileList().size(), 70 + kNames.size());
    EXPECT_EQ(ReadFile(backup + "/Unit2.pas"), ReadFile(tmp / "Calc/Unit2.pas"));
    EXPECT_EQ(ReadFile(backup + "/Unit79.pas"), "unit 79");
    EXPECT_TRUE(EntriesStartingWith(tmp / "save", prefix).empty()) << "the dead command's folder is left";
}

TEST_F(KilledCopy, ReplacingKeepsTheOldCopyAndTheNextBackUpRemovesOnlyDeadProgramsTemporaries)
{
    ASSERT_NO_FATAL_FAILURE(BackUp());
    const Files old = Snapshot(backup);
    WriteProject("new");

    ASSERT_NO_FATAL_FAILURE(BackUpKilledInTheCopy());
    ExpectNoCutShortFile({old, sources}, false);
    EXPECT_TRUE(ReadFile(backup + "/Unit2.pas") == old.at("Unit2.pas")) << "the old copy of Unit2.pas is lost";

    // A program that is still running, with a copy in progress in the folder;
    // and a leftover of a program that had the same process id before it.
    RunningProgram running;
    ASSERT_FALSE(running.Stamp().empty());
    const std::string live = "~Unit1.pas.dprtmp-" + running.Stamp() + "-0";
    const std::string reused = "~Unit1.pas.dprtmp-" + running.EarlierStamp() + "-0";
    tmp.Write("save/Calc_Main_backup/" + live, "a copy in progress");
    tmp.Write("save/Calc_Main_backup/" + reused, "left by an earlier program");

    ASSERT_NO_FATAL_FAILURE(BackUp());
    Files expected = sources;
    expected[live] = "a copy in progress";
    ExpectHolds(backup, expected);
}

// A snapshot killed in the middle: the earlier snapshot stays as it was, no
// part of the new one is in place, and the next BackUp sweeps what the killed
// one left in the backup folder.
TEST_F(KilledCopy, ASnapshotKilledLeavesTheEarlierOneAndTheNextBackUpSweeps)
{
    history = 3;
    ASSERT_NO_FATAL_FAILURE(BackUp());
    const std::set<std::string> first = EntriesStartingWith(backup, "");
    ASSERT_EQ(first.size(), 1u);
    const std::string earlier = backup + "/" + *first.begin();
    const Files old = Snapshot(earlier);
    WriteProject("new");

    ASSERT_NO_FATAL_FAILURE(BackUpKilledInTheCopy());
    EXPECT_TRUE(Snapshot(earlier) == old) << "the earlier snapshot changed";
    const std::set<std::string> left = EntriesStartingWith(backup, "~");
    ASSERT_EQ(left.size(), 1u) << "the killed command left no folder of its own";
    EXPECT_EQ(EntriesStartingWith(backup, "2").size(), 1u) << "a part of the new snapshot is in place";

    ASSERT_NO_FATAL_FAILURE(BackUp());
    EXPECT_TRUE(EntriesStartingWith(backup, "~").empty()) << "the dead command's folder is left";
    const std::set<std::string> now = EntriesStartingWith(backup, "");
    ASSERT_EQ(now.size(), 2u);
    EXPECT_TRUE(Snapshot(earlier) == old);
    for (const std::string& name : now)
        if (name != *first.begin())
            ExpectHolds(backup + "/" + name, sources);
}

} // namespace

#endif // !_WIN32
