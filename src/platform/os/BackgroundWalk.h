#pragma once
// A folder walk on a thread of its own, so that a share whose listings stall freezes no window: its
// caller takes what it found, in order, while it goes on turning its event loop. The thread owns
// what the walk works on and is left behind by a cancel or the program's end, never waited for.

#include "System.h"

#include <deque>
#include <functional>
#include <memory>

namespace platform {

struct TWalkFinding {
    enum class TKind { File, Entered, Skipped };
    TKind Kind = TKind::File;
    String Path;
    // Why a skipped folder could not be listed: an errno.
    int Error = 0;
};

class MINIATURAS_PLATFORM_EXPORT TBackgroundWalk {
public:
    // Hands one finding over; false once the walk is to stop.
    using TPost = std::function<bool(TWalkFinding)>;
    // Runs Walk on its thread, with the thread's reads and listings ending at once on a cancel.
    explicit TBackgroundWalk(std::function<void(const TPost& Post)> Walk);
    // Cancels what is left of the walk, without waiting for it.
    ~TBackgroundWalk();
    TBackgroundWalk(const TBackgroundWalk&) = delete;
    TBackgroundWalk& operator=(const TBackgroundWalk&) = delete;

    // The next finding, Turn being called every few tens of milliseconds while none comes; false at
    // the walk's end, or once Turn returned false, which cancels the walk. Raises what Walk raised.
    bool Next(TWalkFinding& Finding, const std::function<bool()>& Turn);

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    // Findings taken from the walk at once, handed out one at a time.
    std::deque<TWalkFinding> FTaken;
};

} // namespace platform
