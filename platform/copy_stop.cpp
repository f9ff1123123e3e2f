#include "platform/copy_stop.h"

#include <atomic>

#include "platform/os.h"

namespace os {

namespace {
std::atomic<const std::atomic<bool>*> g_stop{nullptr};
} // namespace

void set_copy_stop(const std::atomic<bool>* flag)
{
    g_stop.store(flag, std::memory_order_release);
}

bool detail::copy_stopped()
{
    const std::atomic<bool>* flag = g_stop.load(std::memory_order_acquire);
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

} // namespace os
