#include "StalledReads.h"

#include "FileReads_p.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>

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

std::string PathOf(int fd)
{
    char path[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

ssize_t BlockedRead(int fd, void* buffer, std::size_t length, off_t offset)
{
    Gate& gate = TheGate();
    const std::string path = PathOf(fd);
    {
        std::unique_lock lock(gate.mutex);
        if (path.find(gate.stalledPart) == std::string::npos || offset < gate.stalledFrom)
            return ::pread(fd, buffer, length, offset);
        ++gate.blocked;
        gate.changed.notify_all();
        // Bounded, so that a fault that waits for the read shows as a slow test, not a hung one.
        gate.changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate.released; });
    }
    return ::pread(fd, buffer, length, offset);
}

} // namespace

StalledReads::StalledReads(std::chrono::milliseconds StallLimit, std::string StalledPart, off_t StalledFrom)
    : FOuterLimit(platform::SetReadStallLimit(StallLimit))
{
    Gate& gate = TheGate();
    {
        const std::lock_guard lock(gate.mutex);
        gate.released = false;
        gate.blocked = 0;
        gate.stalledPart = std::move(StalledPart);
        gate.stalledFrom = StalledFrom;
    }
    platform::SetBlockingRead(BlockedRead);
}

StalledReads::~StalledReads()
{
    Gate& gate = TheGate();
    {
        const std::lock_guard lock(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
    platform::SetBlockingRead(nullptr);
    platform::SetReadStallLimit(FOuterLimit);
}

bool StalledReads::WaitUntilBlocked(std::chrono::milliseconds Timeout)
{
    Gate& gate = TheGate();
    std::unique_lock lock(gate.mutex);
    return gate.changed.wait_for(lock, Timeout, [&] { return gate.blocked > 0; });
}

int StalledReads::Blocked()
{
    Gate& gate = TheGate();
    const std::lock_guard lock(gate.mutex);
    return gate.blocked;
}

} // namespace testsupport
