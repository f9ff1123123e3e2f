#include "tests/support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace testing_support {

namespace {
// Paths are path text: on Windows UTF-8, converted to the wide form here, since
// the C++ library would take narrow text in the ANSI page.
#ifdef _WIN32
fs::path ToPath(const std::string& s)
{
    if (s.empty())
        return fs::path();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return fs::path(w);
}

std::string FromWide(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string FromPath(const fs::path& p)
{
    return FromWide(p.wstring());
}

std::string GenericFromPath(const fs::path& p)
{
    return FromWide(p.generic_wstring());
}
#else
fs::path ToPath(const std::string& s)
{
    return fs::path(s);
}

std::string FromPath(const fs::path& p)
{
    return p.string();
}

std::string GenericFromPath(const fs::path& p)
{
    return p.generic_string();
}
#endif

} // namespace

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

TempDir::TempDir()
{
    savedCwd_ = FromPath(fs::current_path());
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (;;) {
        std::ostringstream name;
        name << "dprbackup-test-" << std::hex << gen();
        fs::path p = fs::temp_directory_path() / name.str();
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            // Canonical, so that paths compare equal to what the program computes.
            path_ = FromPath(fs::canonical(p));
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
    fs::current_path(ToPath(savedCwd_), ec);
#ifndef _WIN32
    // Give back write rights that a test took away, so the folder can be removed.
    for (auto it = fs::recursive_directory_iterator(ToPath(path_), fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), 0777);
    }
    ::chmod(path_.c_str(), 0777);
#else
    // Read-only files and folders cannot be deleted; clear the attribute first.
    for (auto it = fs::recursive_directory_iterator(ToPath(path_), ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    fs::remove_all(ToPath(path_), ec);
}

std::string TempDir::operator/(const std::string& relative) const
{
    return FromPath(ToPath(path_) / ToPath(Native(relative)));
}

std::vector<std::string> TempDir::Relative(const std::vector<std::string>& list) const
{
    std::vector<std::string> relative;
    const char delimiter = Native("/")[0];
    const std::string prefix = path_ + delimiter;
    for (const std::string& entry : list) {
        if (entry.rfind(prefix, 0) != 0) {
            relative.push_back(entry);
            continue;
        }
        std::string r = entry.substr(prefix.size());
        for (char& c : r)
            if (c == delimiter)
                c = '/';
        relative.push_back(r);
    }
    return relative;
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const
{
    fs::path p = ToPath(path_) / ToPath(Native(relative));
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return FromPath(p);
}

std::string TempDir::Mkdir(const std::string& relative) const
{
    fs::path p = ToPath(path_) / ToPath(Native(relative));
    fs::create_directories(p);
    return FromPath(p);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(ToPath(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(ToPath(path), ec));
}

std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(ToPath(root), fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec))
            files[GenericFromPath(fs::relative(it->path(), ToPath(root)))] = ReadFile(FromPath(it->path()));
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

bool RunningUnderWine()
{
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

#ifdef _WIN32
namespace {

// The Unix path that Wine gives a Windows path; "" when it gives none.
std::string UnixPathUnderWine(const std::string& path)
{
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr)
        return "";
    char* name = unixName(ToPath(path).wstring().c_str());
    if (name == nullptr)
        return "";
    std::string result = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

} // namespace
#endif

bool MakeFolderLink(const std::string& target, const std::string& link)
{
#ifdef _WIN32
    const auto isLink = [&] {
        const DWORD a = ::GetFileAttributesW(ToPath(link).wstring().c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    if (::CreateSymbolicLinkW(ToPath(link).wstring().c_str(), ToPath(target).wstring().c_str(),
                              SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        isLink())
        return true;
    if (!RunningUnderWine())
        return false;
    const std::string from = UnixPathUnderWine(target);
    const std::string to = UnixPathUnderWine(link);
    if (from.empty() || to.empty())
        return false;
    std::wstring command = ToPath("/bin/ln -s \"" + from + "\" \"" + to + "\"").wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Wine does not wait for a Unix program's end: the link is waited for.
    for (int i = 0; i < 300 && !isLink(); ++i)
        ::Sleep(100);
    return isLink();
#else
    return ::symlink(target.c_str(), link.c_str()) == 0;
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
