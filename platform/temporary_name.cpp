#include "platform/temporary_name.h"

#include "platform/os.h"

#include <cstdio>
#include <cstring>

namespace os::detail {

namespace {
constexpr const char* kMark = ".dprtmp-";
} // namespace

namespace {

// Where the bare name of path starts.
std::size_t NameAt(const std::string& path)
{
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("\\/");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? 0 : slash + 1;
}

} // namespace

std::string folder_of(const std::string& path)
{
    const std::size_t nameAt = NameAt(path);
    if (nameAt == 0)
        return ".";
    return nameAt == 1 ? path.substr(0, 1) : path.substr(0, nameAt - 1);
}

std::string temporary_for(const std::string& target, unsigned long long n)
{
    const std::size_t nameAt = NameAt(target);
    const std::string name = target.substr(nameAt);
    const std::string stem = name.size() <= 200 ? name : std::string("dprbackup");
    return target.substr(0, nameAt) + "~" + stem + kMark + own_stamp() + "-" + std::to_string(n);
}

std::optional<TemporaryOwner> temporary_owner(const std::string& name)
{
    const std::size_t mark = name.rfind(kMark);
    if (name.empty() || name[0] != '~' || mark == std::string::npos)
        return std::nullopt;
    // "<pid>-<start>-<n>", digits only.
    const std::string stamp = name.substr(mark + std::strlen(kMark));
    TemporaryOwner owner;
    unsigned long long n = 0;
    int used = 0;
    if (stamp.find_first_not_of("0123456789-") != std::string::npos ||
        std::sscanf(stamp.c_str(), "%llu-%llu-%llu%n", &owner.pid, &owner.start, &n, &used) != 3 ||
        static_cast<std::size_t>(used) != stamp.size())
        return std::nullopt;
    return owner;
}

} // namespace os::detail

namespace os {

bool is_temporary_name(const std::string& name)
{
    return detail::temporary_owner(name).has_value();
}

} // namespace os
