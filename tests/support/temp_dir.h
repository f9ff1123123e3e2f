// Test helpers: a fresh temporary folder per test, files in it, and the
// working directory put back when the test ends.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// A new empty folder under the system's temporary folder, removed with its
// contents on destruction. The working directory is restored on destruction too.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path as native text, without a trailing delimiter.
    const std::string& Path() const { return path_; }
    // Path() + delimiter + relative (relative uses '/' and is converted to native).
    std::string operator/(const std::string& relative) const;

    // Writes a file (making its folders), returns its full path.
    std::string Write(const std::string& relative, const std::string& content = "") const;
    // Makes a folder (with its parents), returns its full path.
    std::string Mkdir(const std::string& relative) const;
    // The entries of list (full paths, as a scan lists them) relative to the
    // folder, with '/'; an entry outside it stays as it is.
    std::vector<std::string> Relative(const std::vector<std::string>& list) const;

private:
    std::string path_;
    std::string savedCwd_;
};

// A relative path written with "/" in the native style.
std::string Native(const std::string& relative);

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
// true when the path exists (without following a final link).
bool Exists(const std::string& path);
// Every regular file under root, as relative path => content, for before/after comparisons.
std::map<std::string, std::string> Snapshot(const std::string& root);

// Runs body in a child process that has dropped to an unprivileged user (when
// running as root), and returns the child's exit status (0 when body returned
// true). Permission faults are tested this way, since root ignores file modes.
// On systems without fork the body runs in-process.
int RunAsUnprivileged(const std::function<bool()>& body);
// true when permission faults can be produced here (not root, or root able to drop).
bool CanDropPrivileges();

// Makes a link at link to the folder target: a symbolic link on POSIX; on
// Windows a directory symbolic link, and under Wine, whose call makes none, a
// Unix one made by /bin/ln, which Wine shows as a reparse point. false when
// none could be made.
bool MakeFolderLink(const std::string& target, const std::string& link);

// true when the tests run as Windows programs under Wine. Wine's profile
// functions rewrite the whole file in a layout of their own, so a test of the
// exact bytes that Windows writes can only check the readings there.
bool RunningUnderWine();

} // namespace testing_support
