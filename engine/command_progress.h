// How far a running command has got, and the request that it stop: the
// command's threads write it, the window's thread reads it and may cancel.
#pragma once

#include <atomic>
#include <cstddef>

namespace dpr {

// The steps of a command, in order.
enum class CommandStep : int {
    kReading,  // reading the project source and finding its files
    kCopying,  // copying the files: Done() of Total()
    kPlacing,  // putting the copies in place; a cancel no longer stops this step
};

class CommandProgress {
public:
    CommandProgress() = default;
    CommandProgress(const CommandProgress&) = delete;
    CommandProgress& operator=(const CommandProgress&) = delete;

    // Asks the command to stop; it leaves the backup folder as it found it,
    // unless it has begun putting its copies in place.
    void Cancel() { cancel_.store(true); }
    bool Cancelled() const { return cancel_.load(); }
    // The flag itself, for the copies of the OS layer (os::set_copy_stop).
    const std::atomic<bool>& CancelFlag() const { return cancel_; }

    CommandStep Step() const { return static_cast<CommandStep>(step_.load()); }
    std::size_t Done() const { return done_.load(); }
    std::size_t Total() const { return total_.load(); }

    // The command's side.
    void Begin(CommandStep step, std::size_t total = 0)
    {
        total_.store(total);
        done_.store(0);
        step_.store(static_cast<int>(step));
    }
    void Advance() { done_.fetch_add(1); }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<int> step_{static_cast<int>(CommandStep::kReading)};
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> total_{0};
};

} // namespace dpr
