#pragma once
// Runs a helper program on untrusted input under resource limits, from any thread.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessLimits {
    std::chrono::milliseconds wallClock;
    std::size_t maxOutputBytes; // stdout beyond this stops the process
    unsigned long cpuSeconds; // RLIMIT_CPU; SIGXCPU when used up
    std::size_t addressSpaceBytes; // RLIMIT_AS; 0 leaves it unlimited
};

struct ProcessResult {
    enum class Ending { Exited, Signaled, TimedOut, OutputTooLarge };
    Ending ending = Ending::Exited;
    int exitCode = 0; // when Exited
    int signal = 0; // when Signaled
    std::string output;
    std::string errorOutput; // its first few kilobytes
};

// Starts `program` with `arguments` (argv[1]...), `input` on its stdin, with an empty
// environment, "/" as its working folder, no descriptors but the three standard ones, no way to
// gain privileges and the system calls of SystemCallFilter_p.h only. It and everything it
// starts are killed on a timeout or an oversized output, and none of them is left when the call
// returns. Throws std::system_error when the program cannot be started.
ProcessResult RunSandboxed(const std::string& program, const std::vector<std::string>& arguments,
    std::string_view input, const ProcessLimits& limits);

} // namespace platform
