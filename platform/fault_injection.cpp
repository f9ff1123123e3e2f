#include "platform/fault_injection.h"

namespace os {

namespace {
testing::FaultHook g_hook = nullptr;
} // namespace

void testing::set_fault_hook(FaultHook hook)
{
    g_hook = hook;
}

bool testing::fault_hook_set()
{
    return g_hook != nullptr;
}

Error detail::injected_fault(const char* operation, const char* path)
{
    if (g_hook == nullptr)
        return Error();
    return Error(static_cast<std::uint32_t>(g_hook(operation, path)), Origin::kLayer);
}

} // namespace os
