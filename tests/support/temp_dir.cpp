#include "tests/support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace testing_support {

namespace {
std::string Native(const std::string& relative)
{
    std::string s = relative;
#ifdef _WIN32
    for (char& c : s)
        if (c == '/')
            c = '\\';
#endif
    return s;
}
} // namespace

TempDir::TempDir()
{
    savedCwd_ = fs::current_path().string();
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (;;) {
        std::ostringstream name;
        name << "dprbackup-test-" << std::hex << gen();
        fs::path p = fs::temp_directory_path() / name.str();
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            // Canonical, so that paths compare equal to what the program computes.
            path_ = fs::canonical(p).string();
            break;
        }
    }
#ifndef _WIN32
    // Open to the unprivileged user of permission tests.
    ::chmod(path_.c_str(), 0777);
#endif
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::current_path(savedCwd_, ec);
#ifndef _WIN32
    // Give back write rights that a test took away, so the folder can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), 0777);
    }
    ::chmod(path_.c_str(), 0777);
#endif
    fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& relative) const
{
    return (fs::path(path_) / fs::path(Native(relative))).string();
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const
{
    fs::path p = fs::path(path_) / fs::path(Native(relative));
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return p.string();
}

std::string TempDir::Mkdir(const std::string& relative) const
{
    fs::path p = fs::path(path_) / fs::path(Native(relative));
    fs::create_directories(p);
    return p.string();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(fs::path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(fs::path(path), ec));
}

std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec))
            files[fs::relative(it->path(), root).generic_string()] = ReadFile(it->path().string());
    }
    return files;
}

bool CanDropPrivileges()
{
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

int RunAsUnprivileged(const std::function<bool()>& body)
{
#ifdef _WIN32
    return body() ? 0 : 1;
#else
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::geteuid() == 0) {
            // nobody/nogroup on Debian.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        }
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

} // namespace testing_support
