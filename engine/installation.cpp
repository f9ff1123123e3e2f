#include "engine/installation.h"

#include <cstdint>
#include <optional>

#include "engine/path_text.h"
#include "platform/os.h"

namespace dpr {

std::string InstalledMarkerFor(std::string_view executablePath)
{
#ifdef _WIN32
    return WithExt(executablePath, ".installed");
#else
    const std::string prefix = FolderOf(FolderOf(executablePath));
    return WithDelimiter(prefix) + "share/dprbackup/installed";
#endif
}

bool Installed(std::string_view executablePath)
{
    const std::optional<std::uint32_t> attributes = os::attributes(InstalledMarkerFor(executablePath));
    return attributes && !(*attributes & os::kDirectory);
}

bool Installed()
{
    return Installed(os::executable_path());
}

std::string CurrentDirFor(std::string_view executablePath, std::string_view home, bool installed)
{
    if (installed && !home.empty())
        return std::string(home);
    return FolderOf(executablePath);
}

std::string CurrentDir()
{
#ifdef _WIN32
    const std::string home = os::environment("USERPROFILE");
#else
    const std::string home = os::environment("HOME");
#endif
    return CurrentDirFor(os::executable_path(), home, Installed());
}

} // namespace dpr
