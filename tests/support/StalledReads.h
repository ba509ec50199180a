#pragma once
// A file share that stopped answering, for the reads of the code under test: while one lives,
// every read of a file whose path holds StalledPart, from StalledFrom on, blocks on a reader thread
// until the share is released (the others read at once, on a reader too), and the stall limit is
// short.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace testsupport {

class StalledReads {
public:
    explicit StalledReads(std::chrono::milliseconds StallLimit = std::chrono::seconds(30),
        std::string StalledPart = "", off_t StalledFrom = 0);
    // Releases the reads still blocked, which then read the file, and restores the kernel's read.
    ~StalledReads();
    StalledReads(const StalledReads&) = delete;
    StalledReads& operator=(const StalledReads&) = delete;

    // True once a read has begun blocking, within Timeout.
    static bool WaitUntilBlocked(std::chrono::milliseconds Timeout = std::chrono::seconds(10));
    // How many reads have begun blocking since this share stalled.
    static int Blocked();

private:
    std::chrono::milliseconds FOuterLimit;
};

} // namespace testsupport
