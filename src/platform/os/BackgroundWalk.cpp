/*
 * Passes findings from a detached walking thread to one consumer through a shared block that both
 * sides own, so either may finish first. The walk appends to a queue and signals; Next swaps out
 * the entire queue under the lock, then serves it from its own deque without locking. Cancelling
 * only sets a flag, which the walk meets at its next post or read.
 */
#include "BackgroundWalk.h"

#include "FileReads_p.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

namespace {

// How long the caller waits for a finding between turns of its loop.
constexpr std::chrono::milliseconds kTurnInterval { 30 };

} // namespace

struct TBackgroundWalk::TShared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TWalkFinding> found;
    bool ended = false;
    std::exception_ptr error;
    TReadCancel reads;
};

TBackgroundWalk::TBackgroundWalk(std::function<void(const TPost& Post)> Walk)
    : FShared(std::make_shared<TShared>())
{
    std::thread([shared = FShared, walk = std::move(Walk)] {
        std::exception_ptr error;
        try {
            const TReadCancelScope cancellable(shared->reads);
            walk([&shared](TWalkFinding finding) {
                if (shared->reads.Cancelled())
                    return false;
                {
                    const std::lock_guard lock(shared->mutex);
                    shared->found.push_back(std::move(finding));
                }
                shared->changed.notify_one();
                return true;
            });
        } catch (...) {
            error = std::current_exception();
        }
        {
            // Set under one lock, so a caller that sees the end also sees its error.
            const std::lock_guard lock(shared->mutex);
            shared->ended = true;
            shared->error = error;
        }
        shared->changed.notify_one();
    }).detach();
}

TBackgroundWalk::~TBackgroundWalk()
{
    FShared->reads.Cancel();
}

bool TBackgroundWalk::Next(TWalkFinding& Finding, const std::function<bool()>& Turn)
{
    while (FTaken.empty()) {
        std::unique_lock lock(FShared->mutex);
        if (FShared->changed.wait_for(
                lock, kTurnInterval, [this] { return !FShared->found.empty() || FShared->ended; })) {
            // Findings come before the end: with two queued and ended set, Next returns true
            // twice, then raises the error or returns false. The exchange clears the error, so a
            // further call returns false.
            if (FShared->found.empty()) {
                if (FShared->error)
                    std::rethrow_exception(std::exchange(FShared->error, nullptr));
                return false;
            }
            FTaken.swap(FShared->found);
            break;
        }
        // Turn may take long; unlocked, the walk can keep posting meanwhile.
        lock.unlock();
        if (!Turn()) {
            FShared->reads.Cancel();
            return false;
        }
    }
    Finding = std::move(FTaken.front());
    FTaken.pop_front();
    return true;
}

} // namespace platform
