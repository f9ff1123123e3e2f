#include "platform/fault_injection.h"

#include <ostream>

namespace os {

namespace {
const testing::FaultHook* g_hook = nullptr;
} // namespace

const char* testing::operation_name(Operation operation)
{
    switch (operation) {
    case Operation::kOpen: return "open";
    case Operation::kCopy: return "copy";
    case Operation::kSync: return "sync";
    case Operation::kRename: return "rename";
    case Operation::kUnlink: return "unlink";
    case Operation::kMkdir: return "mkdir";
    case Operation::kFind: return "find";
    case Operation::kFlushFolder: return "flush folder";
    case Operation::kReadEntries: return "read entries";
    case Operation::kLink: return "link";
    }
    return "?";
}

std::ostream& testing::operator<<(std::ostream& out, Operation operation)
{
    return out << operation_name(operation);
}

testing::ScopedFaultHook::ScopedFaultHook(FaultHook hook) : hook_(std::move(hook)), previous_(g_hook)
{
    g_hook = hook_ ? &hook_ : nullptr;
}

testing::ScopedFaultHook::~ScopedFaultHook()
{
    g_hook = previous_;
}

Error detail::injected_fault(testing::Operation operation, const std::string& path)
{
    if (g_hook == nullptr)
        return Error();
    return Error(static_cast<std::uint32_t>((*g_hook)(operation, path)), Origin::kLayer);
}

} // namespace os
