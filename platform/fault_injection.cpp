#include "platform/fault_injection.h"

namespace os {

namespace {
testing::FaultHook g_hook = nullptr;
} // namespace

void testing::set_fault_hook(FaultHook hook)
{
    g_hook = hook;
}

int detail::injected_fault(const char* operation, const char* path)
{
    return g_hook ? g_hook(operation, path) : 0;
}

} // namespace os
