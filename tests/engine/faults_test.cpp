// Real faults during a BackUp over an earlier backup: the project source saved,
// deleted or replaced between scan and copy, a full disk, a backup folder that
// cannot be written, no file handles left, units that are no regular files (a
// named pipe, an endless device, a link to itself). After each one nothing is lost:
// the project is byte-identical, every file of an earlier backup holds its old or
// its new content, no temporary file is left, and the list and the notice say
// exactly what failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "engine/commands.h"
#include "engine/errors.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "tests/support/command_runner.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using testing_support::CommandRunner;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::TempDir;
using Files = std::map<std::string, std::string>;

const char* const kSource =
    "program Main;\r\n"
    "uses\r\n"
    "  QForms,\r\n"
    "  Unit1 in 'Unit1.pas' {Form1},\r\n"
    "  Unit2 in 'Unit2.pas',\r\n"
    "  Unit5 in 'sub/Unit5.pas';\r\n"
    "begin\r\n"
    "end.\r\n";

// The bare names a complete BackUp lists, in order, with the project file each comes from.
const std::vector<std::pair<std::string, std::string>> kBackedUp = {
    {"Main.dpr", "Main.dpr"},   {"Main.res", "Main.res"},   {"Unit1.pas", "Unit1.pas"},
    {"Unit1.dfm", "Unit1.dfm"}, {"Unit2.pas", "Unit2.pas"}, {"Unit5.pas", "sub/Unit5.pas"},
};

// Removes a file, or nothing when there is none.
void RemoveFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::vector<std::string> NamesWithout(const std::set<std::string>& failed)
{
    std::vector<std::string> names;
    for (const auto& [name, from] : kBackedUp)
        if (!failed.count(name))
            names.push_back(name);
    return names;
}

// A project "Calc" with an earlier backup of it in the save folder; afterwards the
// project's files are changed, so the backup holds the old content of each.
class Faults : public ::testing::Test {
protected:
    TempDir tmp;
    std::string project = tmp / "Calc";
    std::string projectFile = tmp / "Calc/Main.dpr";
    std::string save = tmp / "save";
    std::string backup = tmp / "save/Calc_Main_backup";

    void WriteProject(const std::string& version, std::size_t unit1Size = 0)
    {
        tmp.Write("Calc/Main.dpr", std::string(kSource) + "{ " + version + " }\r\n");
        for (const auto& [name, from] : kBackedUp) {
            if (name == "Main.dpr")
                continue;
            std::string content = version + " " + from + "\n";
            if (name == "Unit1.pas" && unit1Size > content.size())
                content += std::string(unit1Size - content.size(), 'x');
            tmp.Write("Calc/" + from, content);
        }
    }

    void SetUp() override
    {
        WriteProject("old");
        tmp.Mkdir("save");
#ifndef _WIN32
        ::chmod(save.c_str(), 0777);
#endif
        // The earlier backup, made by the unprivileged user so that its child can replace it.
        const int status = testing_support::RunAsUnprivileged([&] {
            CommandRunner w = MakeRunner();
            w.RunCommand(dpr::kBackUp);
            return w.FileList() == NamesWithout({}) && !w.NoticeVisible();
        });
        ASSERT_EQ(status, 0) << "the earlier backup failed";
        oldBackup = Snapshot(backup);
        ASSERT_EQ(oldBackup.size(), kBackedUp.size());
        WriteProject("new");
        projectBefore = Snapshot(project);
    }

    CommandRunner MakeRunner()
    {
        CommandRunner w;
        w.selected = projectFile;
        w.saveOther = true;
        w.saveText = save;
        return w;
    }

    // The checks that follow every fault. failed: the names whose copy failed.
    // projectBefore holds the project's files as they were just before the fault.
    // skipped: units the scan left out, since they lead to no file.
    void ExpectNothingLost(const std::vector<std::string>& list, bool notice, const std::set<std::string>& failed,
                           const std::set<std::string>& skipped = {})
    {
        // The project's own files are byte-identical.
        EXPECT_EQ(Snapshot(project), projectBefore) << "the project's files changed";

        // The list and the notice say exactly what failed.
        std::set<std::string> absent = failed;
        absent.insert(skipped.begin(), skipped.end());
        EXPECT_EQ(list, NamesWithout(absent));
        EXPECT_EQ(notice, !failed.empty());

        // Every file of the earlier backup holds its old or its new content; a copied
        // file holds the new one; nothing else lies in the backup folder.
        const Files after = Snapshot(backup);
        for (const auto& [name, from] : kBackedUp) {
            const auto it = after.find(name);
            ASSERT_NE(it, after.end()) << name << " of the earlier backup is gone";
            const auto source = projectBefore.find(from);
            const bool hasNew = source != projectBefore.end();
            if (absent.count(name)) {
                EXPECT_TRUE(it->second == oldBackup.at(name) || (hasNew && it->second == source->second))
                    << name << " is neither its old nor its new content (" << it->second.size() << " bytes)";
            } else {
                ASSERT_TRUE(hasNew) << name;
                EXPECT_EQ(it->second, source->second) << name << " was not copied";
            }
        }
        for (const auto& [name, content] : after)
            EXPECT_TRUE(oldBackup.count(name)) << "left in the backup folder: " << name;
    }

    Files projectBefore;
    Files oldBackup;
};

// Between the scan and the copy another program saves, deletes or replaces the
// project source: the copy takes whatever is there whole, or fails alone.
TEST_F(Faults, AProjectSourceChangedBetweenScanAndCopy)
{
    const std::string saved = std::string(kSource) + "{ saved while the command ran }\r\n";
    struct Case {
        const char* what;
        std::function<void(TempDir&, const std::string&)> change;
        bool copied;
    };
    const Case cases[] = {
        {"saved anew",
         [&](TempDir& t, const std::string& file) {
             t.Write("Calc/Main.dpr.tmp", saved);
             ASSERT_EQ(os::place_replacing(file + ".tmp", file), os::error::kSuccess);
         },
         true},
        {"deleted", [](TempDir&, const std::string& file) { RemoveFile(file); }, false},
        {"replaced by a folder",
         [](TempDir& t, const std::string& file) {
             RemoveFile(file);
             t.Mkdir("Calc/Main.dpr/inner");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProject("new");
        oldBackup = Snapshot(backup);
        CommandRunner w = MakeRunner();
        w.FProjectFile = projectFile;
        w.FDestDir = save;
        ASSERT_TRUE(w.CollectFiles());
        ASSERT_EQ(w.FileList().size(), kBackedUp.size());
        c.change(tmp, projectFile);
        projectBefore = Snapshot(project);
        w.CopyFiles();
        if (c.copied) {
            ExpectNothingLost(w.FileList(), w.NoticeVisible(), {});
            EXPECT_EQ(ReadFile(backup + "/Main.dpr"), saved);
        } else {
            ExpectNothingLost(w.FileList(), w.NoticeVisible(), {"Main.dpr"});
            EXPECT_EQ(ReadFile(backup + "/Main.dpr"), oldBackup.at("Main.dpr"));
        }
        std::filesystem::remove_all(projectFile);
    }
}

// The fault a hook injects, and where: the first operation of that name on a
// path that contains the text.
struct Injection {
    os::testing::Operation operation;
    std::string pathPart;
    int code = 0;
    std::function<void(const std::string& path)> before; // runs first, as another program would
    std::vector<std::string> seen;                      // the paths it failed
};
Injection* g_injection = nullptr;

int Inject(os::testing::Operation operation, const std::string& path)
{
    Injection& i = *g_injection;
    if (i.operation != operation || path.find(i.pathPart) == std::string::npos)
        return 0;
    if (i.before)
        i.before(path);
    i.seen.push_back(path);
    return i.code;
}

// Runs a BackUp with the injection set.
CommandRunner& BackUpWith(CommandRunner& w, Injection& injection)
{
    g_injection = &injection;
    const os::testing::ScopedFaultHook hook(Inject);
    w.RunCommand(dpr::kBackUp);
    return w;
}

// A flush or a put-in-place that fails: the copies it concerns fail, their
// temporaries go, and every old copy stays.
TEST_F(Faults, AFailedFlushOrPutInPlaceLosesNothing)
{
    struct Case {
        const char* what;
        Injection injection;
        std::set<std::string> failed;
    };
    std::set<std::string> all;
    for (const auto& [name, from] : kBackedUp)
        all.insert(name);
    const Case cases[] = {
        {"the flush fails", {os::testing::Operation::kSync, "Calc_Main_backup", os::error::kWriteFault, nullptr, {}}, all},
        {"one rename fails", {os::testing::Operation::kRename, "Unit2.pas", os::error::kAccessDenied, nullptr, {}}, {"Unit2.pas"}},
        {"one temporary cannot be made", {os::testing::Operation::kOpen, "Unit5.pas", os::error::kDiskFull, nullptr, {}}, {"Unit5.pas"}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        WriteProject("new " + std::string(c.what));
        projectBefore = Snapshot(project);
        oldBackup = Snapshot(backup);
        CommandRunner w = MakeRunner();
        BackUpWith(w, c.injection);
        EXPECT_EQ(c.injection.seen.size(), 1u);
        ExpectNothingLost(w.FileList(), w.NoticeVisible(), c.failed);
        for (const std::string& name : c.failed)
            EXPECT_EQ(ReadFile(backup + "/" + name), oldBackup.at(name)) << name;
    }
}

// A copy that fails while another program puts its own copy of the same name
// in place: the failing side removes its own temporary and nothing else.
TEST_F(Faults, AFailedCopyRemovesOnlyItsOwnTemporary)
{
    const std::string other = "another program's copy";
    for (bool newFolder : {false, true}) {
        SCOPED_TRACE(newFolder ? "into a new folder" : "into the earlier backup");
        if (newFolder)
            std::filesystem::remove_all(backup);
        std::optional<os::FileId> othersId;
        Injection injection{os::testing::Operation::kCopy, "Unit1.pas", os::error::kDiskFull, [&](const std::string&) {
                                tmp.Write("save/Calc_Main_backup/other.tmp", other);
                                ASSERT_EQ(os::place_replacing(backup + "/other.tmp", backup + "/Unit1.pas"), os::error::kSuccess);
                                othersId = os::file_id(backup + "/Unit1.pas");
                            },
                            {}};
        CommandRunner w = MakeRunner();
        BackUpWith(w, injection);
        ASSERT_EQ(injection.seen.size(), 1u);
        // Into a new folder the copy has its name, inside the command's own folder.
        EXPECT_NE(injection.seen[0].find(newFolder ? "~Calc_Main_backup.dprtmp-" : "~Unit1.pas.dprtmp-"),
                  std::string::npos)
            << "a copy was written under its real name: " << injection.seen[0];
        EXPECT_TRUE(w.NoticeVisible());
        EXPECT_EQ(w.FileList(), NamesWithout({"Unit1.pas"}));
        EXPECT_EQ(ReadFile(backup + "/Unit1.pas"), other);
        EXPECT_EQ(os::file_id(backup + "/Unit1.pas"), othersId);
        Files expected;
        for (const auto& [name, from] : kBackedUp)
            expected[name] = name == "Unit1.pas" ? other : projectBefore.at(from);
        EXPECT_EQ(Snapshot(backup), expected) << "a temporary is left";
    }
}

#ifndef _WIN32

// What a command did in a child process: the list, the notice, and the text of
// an error that ended it.
struct Outcome {
    int status = -1;
    std::vector<std::string> list;
    bool notice = false;
    std::string error;
};

// Runs command in a forked child, as the unprivileged user or as this user
// under a file size limit (SIGXFSZ ignored, so a write past it fails with EFBIG).
Outcome RunInChild(const std::function<void()>& setUp, const std::function<void(CommandRunner&)>& command, CommandRunner w,
                   bool unprivileged, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    auto body = [&]() {
        ::close(fds[0]);
        // A command that hangs is ended here and shows as a failed child.
        ::alarm(120);
        if (fileSizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return false;
        }
        if (setUp)
            setUp();
        std::string out;
        try {
            command(w);
        } catch (const std::exception& e) {
            out += std::string("E") + e.what() + "\n";
        }
        out += w.NoticeVisible() ? "N1\n" : "N0\n";
        for (const std::string& e : w.FileList())
            out += "L" + e + "\n";
        return ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    };
    Outcome o;
    if (unprivileged) {
        o.status = testing_support::RunAsUnprivileged(body);
    } else {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(body() ? 0 : 1);
        int st = 0;
        ::waitpid(pid, &st, 0);
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    ::close(fds[1]);
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        all.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\n', start);
        const std::string line = all.substr(start, end - start);
        start = end == std::string::npos ? all.size() : end + 1;
        if (line[0] == 'E')
            o.error = line.substr(1);
        else if (line[0] == 'N')
            o.notice = line == "N1";
        else if (line[0] == 'L')
            o.list.push_back(line.substr(1));
    }
    return o;
}

// The number of file handles this process holds.
std::size_t OpenHandles()
{
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

void BackUp(CommandRunner& w)
{
    w.RunCommand(dpr::kBackUp);
}

TEST_F(Faults, TheDiskFillsDuringACopy)
{
    // Unit1.pas outgrows the file size limit; the others fit.
    WriteProject("new", 64 * 1024);
    projectBefore = Snapshot(project);
    const Outcome o = RunInChild(nullptr, BackUp, MakeRunner(), false, 16 * 1024);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.error, "");
    ExpectNothingLost(o.list, o.notice, {"Unit1.pas"});
    EXPECT_EQ(ReadFile(backup + "/Unit1.pas"), oldBackup.at("Unit1.pas")) << "a partial copy replaced the old one";
}

TEST_F(Faults, ABackupFolderThatCannotBeWrittenFailsEveryCopyAndKeepsTheEarlierBackup)
{
    ASSERT_EQ(::chmod(backup.c_str(), 0555), 0);
    const Outcome o = RunInChild(nullptr, BackUp, MakeRunner(), true);
    ::chmod(backup.c_str(), 0777);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.error, "");
    std::set<std::string> all;
    for (const auto& [name, from] : kBackedUp)
        all.insert(name);
    ExpectNothingLost(o.list, o.notice, all);
}

TEST_F(Faults, TooManyOpenFilesFailsTheCopiesAndLeaksNoHandle)
{
    const Outcome o = RunInChild(
        nullptr,
        [](CommandRunner& w) {
            w.FProjectFile = w.selected;
            w.FDestDir = w.saveText;
            if (!w.CollectFiles())
                throw std::runtime_error("the project was not found");
            const std::size_t before = OpenHandles();
            // Every handle but one in use: a copy can open its source, never its target.
            const rlimit limit{64, 64};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                throw std::runtime_error("no handle limit");
            std::vector<int> filler;
            for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
                filler.push_back(fd);
            ::close(filler.back());
            filler.pop_back();
            w.CopyFiles();
            for (int fd : filler)
                ::close(fd);
            if (OpenHandles() != before)
                throw std::runtime_error("a file handle was left open");
        },
        MakeRunner(), false);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.error, "");
    std::set<std::string> all;
    for (const auto& [name, from] : kBackedUp)
        all.insert(name);
    ExpectNothingLost(o.list, o.notice, all);
}

// A unit that is no regular file: a named pipe nobody writes would block a
// reader for ever, a link to an endless device would fill the disk, and a link
// to itself leads nowhere. None is listed, and the others are copied.
TEST_F(Faults, AUnitThatIsNoRegularFileFailsAloneWithoutHangingOrFillingTheDisk)
{
    const std::string unit2 = tmp / "Calc/Unit2.pas";
    struct Case {
        const char* what;
        std::function<int()> make;
    };
    const Case cases[] = {
        {"a named pipe", [&] { return ::mkfifo(unit2.c_str(), 0644); }},
        {"a link to /dev/zero", [&] { return ::symlink("/dev/zero", unit2.c_str()); }},
        {"a link to itself", [&] { return ::symlink("Unit2.pas", unit2.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProject("new");
        oldBackup = Snapshot(backup);
        RemoveFile(unit2);
        ASSERT_EQ(c.make(), 0);
        projectBefore = Snapshot(project);
        const Outcome o = RunInChild(nullptr, BackUp, MakeRunner(), false, 1024 * 1024);
        RemoveFile(unit2);
        ASSERT_EQ(o.status, 0) << "the command hung or died";
        EXPECT_EQ(o.error, "");
        ExpectNothingLost(o.list, o.notice, {}, {"Unit2.pas"});
    }
}

#endif // !_WIN32

} // namespace
