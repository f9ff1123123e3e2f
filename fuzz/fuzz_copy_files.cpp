// BackUp and UnitFiles of a random project into backup folders that already
// hold old copies, symbolic and hard links (to project files too), folders and
// named pipes under backup names, while chosen file operations fail.
// Afterwards every project file is unchanged; every entry of a backup folder is
// either exactly what it was or a regular file of one name holding its
// source's bytes, a listed name always the latter; nothing that was there is
// gone; and no temporary of this process is left.
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "engine/path_text.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/command_runner.h"
#include "platform/fault_injection.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;   // a folder on tmpfs, emptied before each run
std::string g_input;  // the input, for the failure message
std::string g_cwd;    // the working directory the fuzzer started in, given back after each run

std::string FaultText();
#define CHECK(cond, what) FUZZ_CHECK(cond, std::string(what) + FaultText(), g_input)

// A folder on a RAM file system if there is one, so that the command's flush
// and the many small files cost next to nothing. It is named for this process;
// those of fuzzers that died on a finding are removed first.
std::string ScratchRoot()
{
    std::vector<std::string> candidates;
    if (const char* dir = std::getenv("DPRBACKUP_FUZZ_DIR"))
        candidates.push_back(dir);
    candidates.insert(candidates.end(), {"/dev/shm", "/run/shm", "/tmp"});
    std::string base = fs::temp_directory_path().string();
    for (const std::string& c : candidates) {
        struct statfs s;
        if (::statfs(c.c_str(), &s) == 0 && s.f_type == TMPFS_MAGIC && ::access(c.c_str(), W_OK) == 0) {
            base = c;
            break;
        }
    }
    const std::string prefix = "dprbackup-fuzz-copy-";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            fs::remove_all(e.path(), ec);
    }
    const std::string root = base + "/" + prefix + std::to_string(::getpid());
    fs::remove_all(root, ec);
    if (!fs::create_directory(root, ec))
        std::abort();
    return fs::canonical(root).string();
}

void WriteFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What lies at path, by the entry itself: its kind, identity, mode and bytes
// (a link: its target; a folder: its entries).
std::string Describe(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "-";
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        return "L:" + fs::read_symlink(path, ec).string();
    }
    const std::string id = std::to_string(st.st_ino) + ":" + std::to_string(st.st_mode & 07777);
    if (S_ISDIR(st.st_mode)) {
        std::string s = "D:" + id + "{";
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(path, ec))
            names.insert(e.path().filename().string());
        for (const std::string& n : names)
            s += n + "=" + Describe(path + "/" + n) + ";";
        return s + "}";
    }
    if (S_ISREG(st.st_mode))
        return "F:" + id + ":" + ReadAll(path);
    return "O:" + id;
}

std::map<std::string, std::string> Entries(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        entries[name] = Describe(folder + "/" + name);
    }
    return entries;
}

// The fault schedule: the n-th call (from 1) of an operation fails with a code.
struct Fault {
    std::string operation;
    int nth;
    int code;
};
std::vector<Fault> g_faults;
std::map<std::string, int> g_calls;

std::set<std::string> g_fired;  // the operations that were made to fail

std::string FaultText()
{
    std::string s = "; faults:";
    for (const Fault& f : g_faults)
        s += " " + f.operation + "#" + std::to_string(f.nth) + "=" + std::to_string(f.code) +
             (g_calls[f.operation] >= f.nth ? " (fired)" : "");
    return s;
}

int Hook(os::testing::Operation op, const std::string& /*path*/)
{
    const std::string operation = os::testing::operation_name(op);
    const int n = ++g_calls[operation];
    for (const Fault& f : g_faults)
        if (f.operation == operation && f.nth == n) {
            g_fired.insert(operation);
            return f.code;
        }
    return 0;
}

// name without the "~" that the unique-name rule puts before its extension.
std::string WithoutTildes(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        dot = name.size();
    std::size_t start = dot;
    while (start > 0 && name[start - 1] == '~')
        --start;
    return name.substr(0, start) + name.substr(dot);
}

// A backup folder's entry that changed must be a regular file with one name
// holding the bytes of a listed source of the same bare name (of `exact` when
// the source is known).
bool IsCopyOf(const std::string& path, const std::string& name, const std::vector<std::string>& sources,
              const std::string* exact)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return false;
    const std::string content = ReadAll(path);
    if (exact)
        return content == ReadAll(*exact);
    for (const std::string& s : sources)
        if (dpr::SameNoCase(WithoutTildes(name), dpr::NameOf(s)) && content == ReadAll(s))
            return true;
    return false;
}

// A short account of an entry for a failure message.
std::string Brief(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "(missing)";
    const char* kind = S_ISREG(st.st_mode) ? "file" : S_ISLNK(st.st_mode) ? "link" : S_ISDIR(st.st_mode) ? "folder" : "other";
    return std::string("(") + kind + ", " + std::to_string(st.st_nlink) + " names, " + std::to_string(st.st_size) +
           " bytes)";
}

bool IsOurTemporary(const std::string& name)
{
    const std::size_t at = name.find(".dprtmp");
    if (name.empty() || name[0] != '~' || at == std::string::npos)
        return false;
    const std::string rest = name.substr(at + 7);
    return rest.rfind("-" + std::to_string(::getpid()) + "-", 0) == 0 ||
           (!rest.empty() && rest[0] >= '0' && rest[0] <= '9');
}

class Run {
public:
    explicit Run(FuzzedDataProvider& in) : in_(in) {}

    void Go()
    {
        MakeProject();
        for (int mode : {dpr::kBackUp, dpr::kUnitFiles}) {
            const std::string folder = proj_ + (mode == dpr::kBackUp ? "/proj_Main_backup" : "/proj_Main_Units");
            if (in_.ConsumeBool())
                FillBackupFolder(folder);
            Command(mode, folder);
        }
    }

private:
    FuzzedDataProvider& in_;
    std::string proj_ = g_root + "/proj";
    std::string outside_ = g_root + "/outside";
    std::vector<std::string> files_;  // the project's files (full paths)

    std::string Content() { return in_.ConsumeRandomLengthString(96); }

    void MakeProject()
    {
        static const char* const kBases[] = {"Unit1", "unit1", "Dup", "a b", "Form2", "UNIT1"};
        static const char* const kFolders[] = {"", "sub/", "sub2/", "sub/deep/"};
        std::string source = "program Main;\r\nuses\r\n";
        const int units = in_.ConsumeIntegralInRange(0, 6);
        std::set<std::string> made;
        for (int u = 0; u < units; ++u) {
            const std::string folder = kFolders[in_.ConsumeIntegralInRange<std::size_t>(0, 3)];
            const std::string base = kBases[in_.ConsumeIntegralInRange<std::size_t>(0, 5)];
            const std::string rel = folder + base + ".pas";
            if (made.insert(rel).second) {
                WriteFile(proj_ + "/" + rel, Content());
                files_.push_back(proj_ + "/" + rel);
                if (in_.ConsumeBool()) {
                    WriteFile(proj_ + "/" + folder + base + ".dfm", Content());
                    files_.push_back(proj_ + "/" + folder + base + ".dfm");
                }
                if (in_.ConsumeBool())
                    ::chmod((proj_ + "/" + rel).c_str(), 0444);
            }
            std::string windows = rel;
            for (char& c : windows)
                if (c == '/')
                    c = '\\';
            source += "  " + base + " in '" + windows + "'" + (u + 1 < units ? ",\r\n" : ";\r\n");
        }
        source += "begin\r\nend.\r\n";
        WriteFile(proj_ + "/Main.dpr", source);
        files_.push_back(proj_ + "/Main.dpr");
        if (in_.ConsumeBool()) {
            WriteFile(proj_ + "/Main.res", Content());
            files_.push_back(proj_ + "/Main.res");
        }
        WriteFile(outside_ + "/victim.pas", "another program's file");
        fs::create_directories(outside_ + "/folder");
    }

    // Puts old copies, links, folders and pipes under names the commands use.
    void FillBackupFolder(const std::string& folder)
    {
        fs::create_directories(folder);
        const int count = in_.ConsumeIntegralInRange(0, 8);
        for (int k = 0; k < count && !files_.empty(); ++k) {
            const std::string& source = files_[in_.ConsumeIntegralInRange<std::size_t>(0, files_.size() - 1)];
            std::string name = dpr::NameOf(source);
            const std::size_t dot = name.rfind('.');
            name.insert(dot, std::string(in_.ConsumeIntegralInRange(0, 2), '~'));
            const std::string at = folder + "/" + name;
            const std::string target = files_[in_.ConsumeIntegralInRange<std::size_t>(0, files_.size() - 1)];
            std::error_code ec;
            if (fs::exists(fs::symlink_status(at, ec)))
                continue;
            switch (in_.ConsumeIntegralInRange(0, 12)) {
            case 0: WriteFile(at, Content()); break;
            case 1: WriteFile(at, Content()); ::chmod(at.c_str(), 0444); break;
            case 2: ::symlink(target.c_str(), at.c_str()); break;
            case 3: ::symlink((outside_ + "/victim.pas").c_str(), at.c_str()); break;
            case 4: ::symlink((outside_ + "/gone.pas").c_str(), at.c_str()); break;
            case 5: ::symlink((outside_ + "/folder").c_str(), at.c_str()); break;
            case 6: ::link(target.c_str(), at.c_str()); break;
            case 7: ::link((outside_ + "/victim.pas").c_str(), at.c_str()); break;
            case 8: fs::create_directory(at, ec); break;
            case 9: WriteFile(at + "/inner.txt", Content()); break;
            case 10: ::mkfifo(at.c_str(), 0644); break;
            default:
                // A copy the command would write the same: same bytes, mode and time.
                fs::copy_file(source, at, ec);
                fs::last_write_time(at, fs::last_write_time(source, ec), ec);
                fs::permissions(at, fs::status(source, ec).permissions(), ec);
                break;
            }
        }
    }

    // Everything outside the backup folders, by path.
    std::map<std::string, std::string> ProjectState()
    {
        std::map<std::string, std::string> state;
        std::error_code ec;
        for (const std::string& top : {proj_, outside_}) {
            for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                const std::string p = it->path().string();
                if (p == proj_ + "/proj_Main_backup" || p == proj_ + "/proj_Main_Units") {
                    it.disable_recursion_pending();
                    continue;
                }
                // A command's own folder for a new backup folder: checked apart.
                if (it->path().parent_path() == proj_ && IsOurTemporary(it->path().filename().string())) {
                    it.disable_recursion_pending();
                    continue;
                }
                state[p] = it->is_directory(ec) && !it->is_symlink(ec) ? "D" : Describe(p);
            }
        }
        return state;
    }

    void Command(int mode, const std::string& folder)
    {
        g_faults.clear();
        g_calls.clear();
        g_fired.clear();
        static const char* const kOps[] = {"mkdir", "open", "copy", "sync", "rename", "unlink"};
        static const int kCodes[] = {os::error::kDiskFull, os::error::kWriteFault, os::error::kAccessDenied,
                                     os::error::kSharingViolation, os::error::kFileExists};
        const int faults = in_.ConsumeIntegralInRange(0, 3);
        for (int f = 0; f < faults; ++f)
            g_faults.push_back({kOps[in_.ConsumeIntegralInRange<std::size_t>(0, 5)],
                                in_.ConsumeIntegralInRange(1, 6), kCodes[in_.ConsumeIntegralInRange<std::size_t>(0, 4)]});

        const std::map<std::string, std::string> projectBefore = ProjectState();
        const std::map<std::string, std::string> before = Entries(folder);
        // A folder of an earlier command whose removal was made to fail stays
        // (it is this running program's, which no sweep takes): only new ones count.
        std::set<std::string> leftBefore;
        for (const auto& e : fs::directory_iterator(proj_))
            if (IsOurTemporary(e.path().filename().string()))
                leftBefore.insert(e.path().filename().string());

        testing_support::CommandRunner c;
        c.copyThreads = 1; // the faults are counted in the order of the operations
        c.FMode = mode;
        c.FProjectFile = proj_ + "/Main.dpr";
        c.FDestDir = proj_;
        CHECK(c.CollectFiles(), "the project file is found");
        const std::vector<std::string> sources = c.FileList();
        bool ended = false;
        try {
            const os::testing::ScopedFaultHook hook(Hook);
            c.CopyFiles();
        } catch (const std::exception&) {
            // A folder that cannot be made ends the command; what it leaves is checked the same.
            ended = true;
        }
        ::chdir(g_root.c_str());
        const std::vector<std::string>& listed = c.FileList();

        CHECK(ProjectState() == projectBefore, "a project file or one outside the backup folder changed");
        for (const auto& e : fs::directory_iterator(proj_))
            if (IsOurTemporary(e.path().filename().string()) && !leftBefore.count(e.path().filename().string()))
                CHECK(g_fired.count("unlink"), "a folder of the command's own is left: " + e.path().string());
        const std::map<std::string, std::string> after = Entries(folder);
        for (const auto& [name, was] : before)
            CHECK(after.count(name), "an entry of the backup folder is gone: " + name);
        for (const auto& [name, now] : after) {
            // A removal that was made to fail may leave one.
            if (IsOurTemporary(name)) {
                CHECK(g_fired.count("unlink"), "a temporary is left: " + name);
                continue;
            }
            const auto it = before.find(name);
            if (it != before.end() && it->second == now)
                continue;
            CHECK(IsCopyOf(folder + "/" + name, name, sources, nullptr),
                  "a backup entry is neither what it was nor a whole copy of its source: " + name + " " +
                      Brief(folder + "/" + name));
        }
        if (ended)
            return;
        // With nothing dropped, entry k of the list is the copy of source k.
        const bool aligned = listed.size() == sources.size();
        CHECK(listed.size() <= sources.size(), "the list grew");
        for (std::size_t k = 0; k < listed.size(); ++k)
            CHECK(IsCopyOf(folder + "/" + listed[k], listed[k], sources, aligned ? &sources[k] : nullptr),
                  "a listed name holds no whole copy of its source: " + listed[k] + " " +
                      Brief(folder + "/" + listed[k]));
        CHECK(c.NoticeVisible() == (listed.size() < sources.size()), "the notice says whether a copy failed");
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    g_root = ScratchRoot();
    g_cwd = fs::current_path().string();
    std::atexit([] {
        std::error_code ec;
        fs::current_path("/", ec);
        fs::remove_all(g_root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_input.assign(reinterpret_cast<const char*>(data), size);
    std::error_code ec;
    fs::current_path(g_root, ec);
    for (const auto& e : fs::directory_iterator(g_root, ec))
        fs::remove_all(e.path(), ec);
    FuzzedDataProvider in(data, size);
    Run(in).Go();
    // The commands move the working directory; the fuzzer reads its corpus relative to its own.
    fs::current_path(g_cwd, ec);
    return 0;
}
