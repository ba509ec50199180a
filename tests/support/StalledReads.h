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

// The same share for listings: while one lives, every listing of a folder whose path holds
// StalledPart blocks in its opendir until the share is released (the others list at once), and
// the stall limit is StallLimit.
class StalledListings {
public:
    StalledListings(std::chrono::milliseconds StallLimit, std::string StalledPart);
    // Releases the listings still blocked and restores the kernel's opendir.
    ~StalledListings();
    StalledListings(const StalledListings&) = delete;
    StalledListings& operator=(const StalledListings&) = delete;

    // The listings blocked, and those to come, then list at once.
    void Release();
    // How many listings have begun blocking since this share stalled.
    static int Blocked();

private:
    std::chrono::milliseconds FOuterLimit;
};

} // namespace testsupport
