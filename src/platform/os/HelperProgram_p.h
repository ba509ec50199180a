#pragma once
// What every sandboxed helper program's client does alike: find the helper, set its limits,
// and tell how a run that did not end by itself went wrong.

#include "SandboxedProcess_p.h"
#include "System.h"

#include <optional>
#include <string_view>

namespace platform {

// The helper fileName installed with the library holding this code (a shared library, or the
// program it is linked into), wherever that was installed; the environment variable named
// overrideVariable, when set, names another.
String HelperProgramPath(std::string_view fileName, const char* overrideVariable);

// The limits a helper runs under in this build: the sanitizers reserve terabytes of address
// space, so their builds rely on the other limits.
ProcessLimits HelperProcessLimits(ProcessLimits limits);

// Why a helper that was stopped or crashed gave nothing, in the user's language; none when it
// exited by itself.
std::optional<String> AbnormalEnding(const ProcessResult& result, const ProcessLimits& limits);

// The helper's reason for a failure: the last line it wrote to stderr.
String HelperReason(std::string_view errorOutput);

} // namespace platform
