/*
 * Has a helper process measure a metafile and, on request, draw a piece of it, then checks the
 * answer strictly before using it. ConvertMetafile refuses bad input first, runs the helper with
 * the file's bytes as input, judges how the run ended, and only then parses the output. The answer
 * is a size line, followed for a drawing by a pixel line and the raw pixels; each parsing step
 * consumes its part of the text, so the order of the reads matters. Failures leave as exceptions,
 * so a returned answer has passed all the checks.
 */
#include "MetafileConverter_p.h"

#include "HelperProgram_p.h"
#include "SandboxedProcess_p.h"
#include "System.h"
#include "Translation_p.h"
#include "metafile/HelperProtocol.h"
#include "metafile/MetafileHeaders.h"
#include "metafile/PictureSize.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace platform::metafile {
namespace {

constexpr const char* kHelperPathVariable = "MINIATURAS_METAFILE_HELPER";

String FormatName(MetafileKind kind)
{
    return kind == MetafileKind::Wmf ? "WMF" : "EMF";
}

String InvalidFileMessage(MetafileKind kind)
{
    return Filled(TranslatedText("Pictures", "Invalid %1 file"), { FormatName(kind) });
}

// Being noreturn, it lets callers use a value right after their check, and lets RunHelper end in
// its catch block without returning a result.
[[noreturn]] void FailConversion(MetafileKind kind, const String& detail)
{
    throw EInvalidGraphic(
        Filled(TranslatedText("Pictures", "%1 conversion failed: %2"), { FormatName(kind), detail }));
}

bool HasHeader(std::string_view bytes, MetafileKind kind)
{
    return kind == MetafileKind::Wmf ? WmfStandardHeaderOffset(bytes).has_value() : HasEmfHeader(bytes);
}

String WithReason(String message, std::string_view errorOutput)
{
    const String reason = HelperReason(errorOutput);
    return reason.empty() ? message : message + ": " + reason;
}

// One line of the answer: the keyword and two numbers; what follows it is left in `text`.
template <typename Number>
std::optional<std::pair<Number, Number>> ReadLine(std::string_view& text, std::string_view keyword)
{
    // The text is advanced only at the very end, so a line that does not fit leaves it untouched.
    // With the keyword "k", the text "k 12 34\nrest" gives 12 and 34 and leaves "rest".
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view line = text.substr(0, end);
    // A line shorter than the keyword fails the first comparison, so the second substr is never
    // asked for a position past the end, which would throw. A line that is just the keyword gives
    // an empty piece there and is refused too.
    if (line.substr(0, keyword.size()) != keyword || line.substr(keyword.size(), 1) != " ")
        return std::nullopt;
    line.remove_prefix(keyword.size() + 1);
    Number first {}, second {};
    const char* const last = line.data() + line.size();
    auto read = std::from_chars(line.data(), last, first);
    // The end is tested before the character is read, because from_chars may stop at the end of
    // the line, where no separator is left. It skips no blanks itself, so exactly one space must
    // stand between the numbers.
    if (read.ec != std::errc() || read.ptr == last || *read.ptr != ' ')
        return std::nullopt;
    read = std::from_chars(read.ptr + 1, last, second);
    // The second number must reach the end of the line; "12 34x" or a carriage return before the
    // line feed is refused.
    if (read.ec != std::errc() || read.ptr != last)
        return std::nullopt;
    text.remove_prefix(end + 1);
    return std::pair { first, second };
}

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The answer's pixels are taken only at the size asked for, and only all of them.
QImage ReadPixels(std::string_view text, const DrawingRequest& drawing, MetafileKind kind)
{
    const auto size = ReadLine<int>(text, kPixelsKeyword);
    if (!size)
        FailConversion(kind, "helper answered no pixels");
    const String asked = SizeText(drawing.width, drawing.height);
    if (size->first != drawing.width || size->second != drawing.height)
        FailConversion(kind,
            "helper answered a drawing of " + SizeText(size->first, size->second) + " for " + asked
                + " asked");
    // After the pixel line was consumed, the text holds nothing but pixels. The count must match
    // exactly, because the copy below takes its length from the text and not from the image.
    if (static_cast<std::int64_t>(text.size()) != drawing.Pixels() * 4)
        FailConversion(
            kind, "helper answered " + std::to_string(text.size()) + " bytes of pixels for " + asked);
    QImage image(drawing.width, drawing.height, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation by being null, so this must be checked before anything is
    // copied into it.
    if (image.isNull())
        throw EOutOfResources(TranslatedText("Pictures", "Out of system resources"));
    // Rows of a 32-bit format need no padding, so the image's memory is one unbroken run of 4-byte
    // pixels and a single copy fills it.
    std::memcpy(image.bits(), text.data(), text.size());
    return image;
}

MetafileAnswer ReadAnswer(
    std::string_view text, const std::optional<DrawingRequest>& drawing, MetafileKind kind)
{
    const auto claimed = ReadLine<double>(text, kSizeKeyword);
    if (!claimed)
        FailConversion(kind, "helper answered no size");
    // The helper's numbers are only a claim; the size handed on is the one FitPictureSize makes of
    // them, and none means failure.
    const auto size = FitPictureSize(claimed->first, claimed->second);
    if (!size)
        FailConversion(kind, "helper answered no usable size");
    if (!drawing) {
        if (!text.empty())
            FailConversion(kind, "helper answered more than was asked");
        return { size->width, size->height, QImage() };
    }
    return { size->width, size->height, ReadPixels(text, *drawing, kind) };
}

std::vector<String> HelperArguments(MetafileKind kind, const std::optional<DrawingRequest>& drawing)
{
    // The kind comes first, then for a drawing six numbers whose order is fixed: the whole size,
    // the piece's left and top, the piece's size. Without them the helper is asked for the size
    // alone.
    std::vector<String> arguments { String(kind == MetafileKind::Wmf ? kWmfArgument : kEmfArgument) };
    if (drawing)
        for (const int value : { drawing->wholeWidth, drawing->wholeHeight, drawing->left, drawing->top,
                 drawing->width, drawing->height })
            arguments.push_back(std::to_string(value));
    return arguments;
}

// The longest answer that can be right: anything longer is cut off where it passes this.
std::size_t MaxAnswerBytes(const std::optional<DrawingRequest>& drawing)
{
    return kMaxAnswerLinesBytes + (drawing ? static_cast<std::size_t>(drawing->Pixels()) * 4 : 0);
}

ProcessResult RunHelper(std::string_view bytes, MetafileKind kind,
    const std::optional<DrawingRequest>& drawing, const HelperLimits& limits)
{
    const ProcessLimits processLimits = HelperProcessLimits(
        { limits.wallClock, MaxAnswerBytes(drawing), limits.cpuSeconds, limits.addressSpaceBytes });
    const String helper = HelperProgramPath(kHelperFileName, kHelperPathVariable);
    try {
        return RunSandboxed(helper, HelperArguments(kind, drawing), bytes, processLimits);
    } catch (const std::system_error& error) {
        // A run that could not be carried out is reported like any other conversion failure, so
        // callers need not know of system_error.
        FailConversion(kind, error.what());
    }
}

void CheckEnding(
    const ProcessResult& result, MetafileKind kind, const HelperLimits& limits, std::size_t maxAnswerBytes)
{
    // The ending is judged before the exit code, which tells something only of a helper that
    // exited by itself. The limits are passed just for the numbers in the message, so they have to
    // be those of the run.
    if (const auto fault = AbnormalEnding(
            result, { limits.wallClock, maxAnswerBytes, limits.cpuSeconds, limits.addressSpaceBytes }))
        FailConversion(kind, *fault);
    // This status blames the data, hence "Invalid WMF file"; other statuses than success blame the
    // conversion.
    if (result.exitCode == kExitRejected)
        throw EInvalidGraphic(WithReason(InvalidFileMessage(kind), result.errorOutput));
    if (result.exitCode != kExitConverted)
        FailConversion(kind,
            WithReason(
                "helper failed (exit status " + std::to_string(result.exitCode) + ")", result.errorOutput));
    if (result.output.empty())
        FailConversion(kind, "helper produced no output");
}

} // namespace

MetafileAnswer ConvertMetafile(std::string_view bytes, MetafileKind kind,
    const std::optional<DrawingRequest>& drawing, const HelperLimits& limits)
{
    // Cheap to refuse here, and no process is started for a file that is not a metafile.
    if (!HasHeader(bytes, kind))
        throw EInvalidGraphic(InvalidFileMessage(kind));
    // This has to come before RunHelper, which computes the output limit and the arguments from
    // the drawing without checking it again.
    if (drawing && !drawing->Valid())
        throw EOutOfResources(TranslatedText("Pictures", "Out of system resources"));
    const ProcessResult result = RunHelper(bytes, kind, drawing, limits);
    CheckEnding(result, kind, limits, MaxAnswerBytes(drawing));
    return ReadAnswer(result.output, drawing, kind);
}

} // namespace platform::metafile
