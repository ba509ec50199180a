// miniaturas-rawpreview: finds the embedded JPEG preview of one camera raw file from stdin and
// writes it, with the camera's orientation, to stdout. It runs in its own process, under the
// limits its client sets, because LibRaw's parser has crashed on damaged files.

#include "DescriptorStreams.h"
#include "RawPreviewLocation.h"
#include "RawPreviewProtocol.h"

#include <unistd.h>

#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

using platform::helperio::ReadAll;
using platform::helperio::WriteAll;

using namespace platform::rawpreview;

int Exit(RawPreviewStatus status)
{
    return static_cast<int>(status);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sandbox refuses setrlimit (it has set no core file already) and the tracing the leak check
// needs; LibRaw's leaks are checked where it runs in the fuzzing target's process. The runtime
// looks the options up among the program's exported symbols, which the build hides by default.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "disable_coredump=0:detect_leaks=0";
}
#endif

int main()
{
    // LibRaw may print to stdout; only the preview may reach the client.
    const int previewOutput = dup(STDOUT_FILENO);
    if (previewOutput < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return Exit(RawPreviewStatus::IoError);
    try {
        const std::optional<std::string> input = ReadAll(STDIN_FILENO);
        if (!input)
            return Exit(RawPreviewStatus::IoError);
        const RawPreviewLocation found = LocateRawPreview(*input);
        if (found.status != RawPreviewStatus::Extracted)
            return Exit(found.status);
        const std::string orientation = std::to_string(found.cameraOrientation) + "\n";
        const std::string_view preview = std::string_view(*input).substr(found.offset, found.length);
        return WriteAll(previewOutput, orientation) && WriteAll(previewOutput, preview)
            ? Exit(RawPreviewStatus::Extracted)
            : Exit(RawPreviewStatus::IoError);
    } catch (const std::bad_alloc&) {
        return Exit(RawPreviewStatus::OutOfMemory);
    }
}
