// A running command's side of its progress: the steps it reports and the
// checks where a cancel ends it.
#pragma once

#include <cstddef>

#include "engine/command_progress.h"
#include "platform/error.h"

namespace dpr {

// A cancelled command unwinds with this: what the command wrote is taken back
// by the owners of its private folder and temporaries on the way out.
struct Cancelled {};

// The progress of one command as its steps report it; all of it does nothing
// without a CommandProgress.
class Steps {
public:
    Steps(CommandProgress* progress, unsigned copyThreads) : progress_(progress), copyThreads_(copyThreads) {}
    // How many threads may copy into a new folder side by side.
    unsigned CopyThreads() const { return copyThreads_; }
    void Begin(CommandStep step, std::size_t total = 0) const
    {
        if (progress_)
            progress_->Begin(step, total);
    }
    void Advance() const
    {
        if (progress_)
            progress_->Advance();
    }
    bool Cancelled() const { return progress_ && progress_->Cancelled(); }
    // Ends the command here when it is cancelled.
    void StopIfCancelled() const
    {
        if (Cancelled())
            throw dpr::Cancelled{};
    }
    // A copy's outcome: a copy stopped by the cancel ends the command.
    void StopIfStopped(os::Error code) const
    {
        if (code == os::error::kRequestAborted || (code && Cancelled()))
            throw dpr::Cancelled{};
    }

private:
    CommandProgress* progress_;
    unsigned copyThreads_;
};

} // namespace dpr
