// miniaturas-metafile: converts one metafile from stdin into SVG on stdout. It runs in its own
// process, under the limits its client sets, because the converting libraries have a history
// of memory-safety faults.

#include "EmfToSvg.h"
#include "HelperProtocol.h"
#include "WmfToSvg.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace platform::metafile;

std::optional<std::string> ReadAll(int fd)
{
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0)
            data.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0)
            return data;
        else if (errno != EINTR)
            return std::nullopt;
    }
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = write(fd, data.data(), data.size());
        if (count >= 0)
            data.remove_prefix(static_cast<std::size_t>(count));
        else if (errno != EINTR)
            return false;
    }
    return true;
}

// The reason must be the last line on stderr, after anything a library left in stdout's buffer.
int Reject(const char* reason)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", reason);
    return kExitRejected;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sandbox refuses setrlimit (it has set no core file already) and the tracing the leak check
// needs; the conversions' leaks are checked where they run in the fuzzing targets' process.
// Visible, so that the sanitizer's runtime finds it under the build's hidden default.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "disable_coredump=0:detect_leaks=0";
}
#endif

int main(int argc, char** argv)
{
    const std::string_view format = argc == 2 ? argv[1] : "";
    if (format != kWmfArgument && format != kEmfArgument) {
        std::fputs("usage: miniaturas-metafile wmf|emf < metafile > picture.svg\n", stderr);
        return kExitUsage;
    }

    // The libraries may print to stdout; only the finished document may reach the client.
    const int svgOutput = dup(STDOUT_FILENO);
    if (svgOutput < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return kExitIoError;

    try {
        std::optional<std::string> input = ReadAll(STDIN_FILENO);
        if (!input)
            return kExitIoError;
        const std::string svg
            = format == kWmfArgument ? WmfToSvg(std::move(*input)) : EmfToSvg(std::move(*input));
        return WriteAll(svgOutput, svg) ? kExitConverted : kExitIoError;
    } catch (const std::bad_alloc&) {
        return Reject("not enough memory");
    } catch (const std::exception& error) {
        return Reject(error.what());
    }
}
