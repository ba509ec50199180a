/*
 * Serves the clients of sandboxed helper programs before and after a run: it locates the helper's
 * executable, adapts the limits to the build, and turns the way a run ended into text for the
 * user. A client needs the path and limits first. Afterwards it should ask AbnormalEnding before
 * it looks at the exit code, and may then add the helper's own words through HelperReason. No
 * state is kept between calls.
 */
#include "HelperProgram_p.h"

#include "Translation_p.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kMaxReasonLength = 200;

} // namespace

String HelperProgramPath(std::string_view fileName, const char* overrideVariable)
{
    if (const char* path = std::getenv(overrideVariable); path && *path)
        return path;
    // The main program's own entry may name it as it was started; its link is exact.
    Dl_info holder {};
    // A name without a slash does not say where the object lies, and realpath would look for it in
    // the current folder, so that case uses the running executable instead.
    const bool inLibrary = dladdr(reinterpret_cast<const void*>(&HelperProgramPath), &holder) != 0
        && holder.dli_fname && std::strchr(holder.dli_fname, '/');
    char resolved[PATH_MAX];
    if (!realpath(inLibrary ? holder.dli_fname : "/proc/self/exe", resolved))
        return String(fileName);
    const String holderPath(resolved);
    // The slash is kept by the + 1: "/opt/a/lib/libx.so" gives "/opt/a/lib/", to which the
    // relative folder and the name are added.
    return holderPath.substr(0, holderPath.rfind('/') + 1) + MINIATURAS_HELPER_FROM_LIBRARY + "/"
        + String(fileName);
}

ProcessLimits HelperProcessLimits(ProcessLimits limits)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    limits.addressSpaceBytes = 0;
#endif
    return limits;
}

std::optional<String> AbnormalEnding(const ProcessResult& result, const ProcessLimits& limits)
{
    switch (result.ending) {
    case ProcessResult::Ending::TimedOut:
        return Filled(TranslatedText("Sandbox", "helper timed out after %1 ms"),
            { std::to_string(limits.wallClock.count()) });
    case ProcessResult::Ending::OutputTooLarge:
        return Filled(TranslatedText("Sandbox", "helper output exceeds %1 bytes"),
            { std::to_string(limits.maxOutputBytes) });
    case ProcessResult::Ending::Signaled:
        // The kernel sends SIGXCPU when the CPU time limit is passed, so this signal is told apart
        // from a crash.
        if (result.signal == SIGXCPU)
            return TranslatedText("Sandbox", "helper exceeded its CPU time limit");
        return Filled(
            TranslatedText("Sandbox", "helper crashed (signal %1)"), { std::to_string(result.signal) });
    case ProcessResult::Ending::Exited:
        break;
    }
    return std::nullopt;
}

String HelperReason(std::string_view errorOutput)
{
    while (!errorOutput.empty() && (errorOutput.back() == '\n' || errorOutput.back() == '\r'))
        errorOutput.remove_suffix(1);
    // Trailing line ends are gone by now, otherwise the last line would be empty: "warning\nbad
    // record\n" gives "bad record".
    const std::size_t start = errorOutput.find_last_of('\n');
    if (start != std::string_view::npos)
        errorOutput.remove_prefix(start + 1);
    return String(errorOutput.substr(0, kMaxReasonLength));
}

} // namespace platform
