// miniaturas-metafile: converts one metafile from stdin and draws it, answering its natural size
// and the pixels asked for on stdout (HelperProtocol.h). It runs in its own process, under the
// limits its client sets, because the converting libraries have a history of memory-safety
// faults and a hostile drawing can take any time to draw.

#include "DescriptorStreams.h"
#include "EmfToSvg.h"
#include "HelperProtocol.h"
#include "SvgDrawing.h"
#include "WmfToSvg.h"

#include <QGuiApplication>

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using platform::helperio::ReadAll;
using platform::helperio::WriteAll;

using namespace platform::metafile;

constexpr const char* kUsage = "usage: miniaturas-metafile wmf|emf [WHOLE_WIDTH WHOLE_HEIGHT LEFT TOP "
                               "WIDTH HEIGHT] < metafile > answer\n";

// The reason must be the last line on stderr, after anything a library left in stdout's buffer.
int Reject(const char* reason)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", reason);
    return kExitRejected;
}

std::optional<int> ParseInt(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Six numbers after the format, or none; nullopt inside when there are none.
std::optional<std::optional<DrawingRequest>> ParseDrawing(int argc, char** argv)
{
    if (argc == 2)
        return std::optional<DrawingRequest>();
    if (argc != 8)
        return std::nullopt;
    std::array<int, 6> values {};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto value = ParseInt(argv[i + 2]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    const DrawingRequest request { values[0], values[1], values[2], values[3], values[4], values[5] };
    if (!request.Valid())
        return std::nullopt;
    return std::optional<DrawingRequest>(request);
}

std::string Number(double value)
{
    std::array<char, 32> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

int Answer(int output, const ConvertedPicture& picture, const std::optional<DrawingRequest>& drawing)
{
    std::string lines = std::string(kSizeKeyword) + ' ' + Number(picture.size.width) + ' '
        + Number(picture.size.height) + '\n';
    if (!drawing)
        return WriteAll(output, lines) ? kExitConverted : kExitIoError;
    const QImage image = DrawSvg(picture.svg, *drawing);
    if (image.isNull())
        return Reject("not enough memory");
    lines += std::string(kPixelsKeyword) + ' ' + std::to_string(image.width()) + ' '
        + std::to_string(image.height()) + '\n';
    // 32-bit rows are never padded.
    const std::string_view pixels(
        reinterpret_cast<const char*>(image.constBits()), static_cast<std::size_t>(image.sizeInBytes()));
    return WriteAll(output, lines) && WriteAll(output, pixels) ? kExitConverted : kExitIoError;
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
    const std::string_view format = argc >= 2 ? argv[1] : "";
    const auto drawing = ParseDrawing(argc, argv);
    if ((format != kWmfArgument && format != kEmfArgument) || !drawing) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    // The libraries may print to stdout; only the answer may reach the client.
    const int answerOutput = dup(STDOUT_FILENO);
    if (answerOutput < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return kExitIoError;

    try {
        std::optional<std::string> input = ReadAll(STDIN_FILENO);
        if (!input)
            return kExitIoError;
        const ConvertedPicture picture
            = format == kWmfArgument ? WmfToSvg(std::move(*input)) : EmfToSvg(std::move(*input));
        // Drawn without a display, whatever the environment says.
        int qtArgc = 3;
        char program[] = "miniaturas-metafile", option[] = "-platform", platformName[] = "offscreen";
        char* qtArgv[] = { program, option, platformName, nullptr };
        const QGuiApplication application(qtArgc, qtArgv);
        if (!IsDrawableSvg(picture.svg))
            return Reject("not a drawable picture");
        return Answer(answerOutput, picture, *drawing);
    } catch (const std::bad_alloc&) {
        return Reject("not enough memory");
    } catch (const std::exception& error) {
        return Reject(error.what());
    }
}
