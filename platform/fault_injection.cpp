#include "platform/fault_injection.h"

namespace os {

namespace {
testing::FaultHook g_hook = nullptr;
} // namespace

void testing::set_fault_hook(FaultHook hook)
{
    g_hook = hook;
}

int detail::injected_fault(const char* operation)
{
    return g_hook ? g_hook(operation) : 0;
}

} // namespace os
