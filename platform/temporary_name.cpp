#include "platform/temporary_name.h"

#include "platform/layer_path.h"
#include "platform/os.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace os::detail {

namespace {

constexpr const char* kMark = ".dprtmp-";
constexpr const char* kTreeMark = ".dprtree-";

// The counter of this process's temporaries, one for every kind.
std::atomic<unsigned long long> g_temporaries{0};

// Where the bare name of path starts.
std::size_t NameAt(const std::string& path)
{
    std::size_t at = path.size();
    while (at > 0 && !is_separator(path[at - 1]))
        --at;
    return at;
}

} // namespace

std::string temporary_stem(const std::string& target, bool tree)
{
    const std::string name = target.substr(NameAt(target));
    return "~" + (name.size() <= 200 ? name : std::string("dprbackup")) + (tree ? kTreeMark : kMark);
}

std::string temporary_for(const std::string& target, unsigned long long n, bool tree)
{
    return target.substr(0, NameAt(target)) + temporary_stem(target, tree) + own_stamp() + "-" + std::to_string(n);
}

Error make_fresh_temporary(const std::string& target, std::string& path,
                           std::initializer_list<testing::Operation> faults,
                           const std::function<Error(const std::string& path)>& make, bool tree)
{
    for (int attempt = 0;; ++attempt) {
        path = temporary_for(target, g_temporaries++, tree);
        for (const testing::Operation operation : faults)
            if (const Error code = injected_fault(operation, path))
                return code;
        const Error code = make(path);
        if (!(already_exists(code) && attempt < 1000))
            return code;
    }
}

std::optional<TemporaryOwner> temporary_owner(const std::string& name)
{
    std::size_t mark = name.rfind(kMark);
    std::size_t markSize = std::strlen(kMark);
    const std::size_t treeMark = name.rfind(kTreeMark);
    if (treeMark != std::string::npos && (mark == std::string::npos || treeMark > mark)) {
        mark = treeMark;
        markSize = std::strlen(kTreeMark);
    }
    if (name.empty() || name[0] != '~' || mark == std::string::npos)
        return std::nullopt;
    // "<pid>-<start>-<n>", digits only.
    const std::string stamp = name.substr(mark + markSize);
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
