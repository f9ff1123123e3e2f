#include "engine/settings_file.h"

#include <cstdlib>
#include <vector>

#include "engine/errors.h"
#include "engine/installation.h"
#include "engine/path_text.h"
#include "platform/os.h"

namespace dpr {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Makes the missing folders on the way to path, outermost first. false when one
// cannot be made.
bool MakeFoldersFor(const std::string& path)
{
    std::vector<std::string> missing;
    std::string folder = FolderOf(path);
    while (!folder.empty() && !os::attributes(folder)) {
        missing.push_back(folder);
        std::string parent = FolderOf(folder);
        if (parent == folder)
            break;
        folder = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (os::make_dir(*it))
            return false;
    return !missing.empty();
}

} // namespace

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& def) const
{
    return os::read_profile_string(section, key, def, path_);
}

bool SettingsFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    std::optional<std::int32_t> n = ParseInt32(ReadString(section, key, ""));
    return n ? *n != 0 : def;
}

void SettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value) const
{
    // A program killed while it wrote the file left its temporary beside it.
    os::remove_dead_temporaries_of(path_);
    os::Error rc = os::write_profile_string(section, key, value, path_);
    // The first write into a configuration folder that does not exist yet makes it.
    if (rc == os::error::kPathNotFound && MakeFoldersFor(path_))
        rc = os::write_profile_string(section, key, value, path_);
    if (rc)
        throw EWriteError(path_);
}

void SettingsFile::WriteBool(const std::string& section, const std::string& key, bool value) const
{
    WriteString(section, key, value ? "1" : "0");
}

std::optional<std::int32_t> ParseInt32(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i == s.size())
        return std::nullopt;

    bool hex = false;
    if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
        hex = true;
        ++i;
    } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        if (i == s.size())
            return std::nullopt;
        std::uint64_t v = 0;
        for (; i < s.size(); ++i) {
            int d = HexDigit(s[i]);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + static_cast<std::uint64_t>(d);
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
        if (v > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

std::string SettingsPathFor(std::string_view executablePath, std::string_view xdgConfigHome, std::string_view home,
                            const std::function<bool(const std::string& folder)>& canWriteFolder)
{
    const std::string beside = WithExt(executablePath, ".ini");
    if (canWriteFolder(FolderOf(executablePath)))
        return beside;
    std::string config;
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
        config = xdgConfigHome;
    else if (!home.empty())
        config = WithDelimiter(home) + ".config";
    else
        return beside;
    return SettingsPathIn(executablePath, config);
}

std::string SettingsPathIn(std::string_view executablePath, std::string_view configFolder)
{
    return WithDelimiter(WithDelimiter(configFolder) + "dprbackup") + NameOf(WithExt(executablePath, ".ini"));
}

std::string SettingsPath()
{
    return SettingsPath(os::executable_path());
}

std::string SettingsPath(std::string_view exe)
{
    const bool installed = Installed(exe);
#ifdef _WIN32
    const std::string appData = os::environment("APPDATA");
    return installed && !appData.empty() ? SettingsPathIn(exe, appData) : WithExt(exe, ".ini");
#else
    // An installed program never keeps its settings beside the executable, even where it may write there.
    const auto mayWrite = [installed](const std::string& folder) { return !installed && os::may_write_in(folder); };
    return SettingsPathFor(exe, os::environment("XDG_CONFIG_HOME"), os::environment("HOME"), mayWrite);
#endif
}

} // namespace dpr
