/*
 * Stands in for the platform's blocking read and opendir with versions that wait at a gate. Reads
 * and listings have a gate each, shared by the whole process, so a new stall of one kind
 * overwrites the earlier one's settings and count. A constructor closes its gate and then installs
 * the hook; a destructor opens the gate, then removes the hook and puts back the stall limit. Each
 * hook does the real system call in the end, so a stalled call is late but not failed.
 */
#include "StalledReads.h"

#include "FileReads_p.h"
#include "FileSearch_p.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

namespace testsupport {

namespace {

// Never destroyed: a reader the code under test left behind may block here while the test
// program ends.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = true;
    int blocked = 0;
    std::string stalledPart;
    off_t stalledFrom = 0;
};

Gate& TheGate()
{
    static auto* gate = new Gate;
    return *gate;
}

Gate& ListingGate()
{
    static auto* gate = new Gate;
    return *gate;
}

// Counts the call as blocked and waits until the gate is released; the lock stays held.
void Block(Gate& gate, std::unique_lock<std::mutex>& lock)
{
    ++gate.blocked;
    // The one condition variable serves both the blocked calls and a test waiting for them, so
    // everyone is woken and each checks its own condition.
    gate.changed.notify_all();
    // Bounded, so that a fault that waits for the call shows as a slow test, not a hung one.
    gate.changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate.released; });
}

void Close(Gate& gate, std::string stalledPart, off_t stalledFrom)
{
    const std::lock_guard lock(gate.mutex);
    gate.released = false;
    // The count restarts here and not in Open, so a test can still read it after the release.
    gate.blocked = 0;
    gate.stalledPart = std::move(stalledPart);
    gate.stalledFrom = stalledFrom;
}

void Open(Gate& gate)
{
    {
        const std::lock_guard lock(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
}

bool WaitUntilBlockedAt(Gate& gate, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(gate.mutex);
    return gate.changed.wait_for(lock, timeout, [&] { return gate.blocked > 0; });
}

int BlockedAt(Gate& gate)
{
    const std::lock_guard lock(gate.mutex);
    return gate.blocked;
}

std::string PathOf(int fd)
{
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the length it returns; a
    // failure gives an empty path.
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

ssize_t BlockedRead(int fd, void* buffer, std::size_t length, off_t offset)
{
    Gate& gate = TheGate();
    const std::string path = PathOf(fd);
    {
        std::unique_lock lock(gate.mutex);
        // The offset compared is where the read starts: with stalledFrom 4096, a read at 0 passes
        // even if it runs beyond 4096.
        if (path.find(gate.stalledPart) == std::string::npos || offset < gate.stalledFrom)
            return ::pread(fd, buffer, length, offset);
        Block(gate, lock);
    }
    // Read after the lock is gone, so released readers don't queue behind one another.
    return ::pread(fd, buffer, length, offset);
}

DIR* BlockedOpenDir(const char* path)
{
    Gate& gate = ListingGate();
    {
        std::unique_lock lock(gate.mutex);
        if (std::string_view(path).find(gate.stalledPart) != std::string_view::npos)
            Block(gate, lock);
    }
    return ::opendir(path);
}

} // namespace

StalledReads::StalledReads(std::chrono::milliseconds StallLimit, std::string StalledPart, off_t StalledFrom)
    : FOuterLimit(platform::SetReadStallLimit(StallLimit))
{
    // The gate is set before the hook goes in, so the first hooked read already meets this stall's
    // path and offset.
    Close(TheGate(), std::move(StalledPart), StalledFrom);
    platform::SetBlockingRead(BlockedRead);
}

StalledReads::~StalledReads()
{
    Open(TheGate());
    platform::SetBlockingRead(nullptr);
    platform::SetReadStallLimit(FOuterLimit);
}

bool StalledReads::WaitUntilBlocked(std::chrono::milliseconds Timeout)
{
    return WaitUntilBlockedAt(TheGate(), Timeout);
}

int StalledReads::Blocked()
{
    return BlockedAt(TheGate());
}

StalledListings::StalledListings(std::chrono::milliseconds StallLimit, std::string StalledPart)
    : FOuterLimit(platform::SetReadStallLimit(StallLimit))
{
    Close(ListingGate(), std::move(StalledPart), 0);
    platform::SetBlockingOpenDir(BlockedOpenDir);
}

StalledListings::~StalledListings()
{
    // Harmless when the test has already released the listings: it sets the same flag again.
    Release();
    platform::SetBlockingOpenDir(nullptr);
    platform::SetReadStallLimit(FOuterLimit);
}

void StalledListings::Release()
{
    Open(ListingGate());
}

int StalledListings::Blocked()
{
    return BlockedAt(ListingGate());
}

} // namespace testsupport
