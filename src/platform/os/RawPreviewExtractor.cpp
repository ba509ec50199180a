/*
 * Gets the embedded JPEG preview and its orientation out of a camera raw file by running a helper
 * process on the file's bytes. ExtractRawPreview derives limits from the file's size unless given
 * some, runs the helper, then checks in turn how the run ended, what its exit status says, and
 * whether the output has the agreed form. Each failed step throws EInvalidGraphic with a
 * translated message, so later steps can rely on the earlier ones.
 */
#include "RawPreviewExtractor_p.h"

#include "HelperProgram_p.h"
#include "System.h"
#include "Translation_p.h"
#include "rawpreview/RawPreviewProtocol.h"

#include <system_error>

namespace platform {

namespace {

using rawpreview::RawPreviewStatus;

constexpr const char* kHelperPathVariable = "MINIATURAS_RAWPREVIEW_HELPER";
// The orientation line before the preview: a digit and its end.
constexpr std::size_t kOrientationLineBytes = 2;

[[noreturn]] void FailConversion(const String& detail)
{
    throw EInvalidGraphic(
        Filled(TranslatedText("Pictures", "Camera raw file conversion failed: %1"), { detail }));
}

// The text arrives untranslated and is looked up here; QT_TRANSLATE_NOOP at the calls only marks
// the literals for the translation tools.
[[noreturn]] void Refuse(const char* text)
{
    throw EInvalidGraphic(TranslatedText("Pictures", text));
}

void CheckStatus(const ProcessResult& result)
{
    // Refuse never returns, so no case runs into the next. A status without a case of its own
    // ends, like IoError, in the general message below, with the helper's reason if it gave one.
    switch (static_cast<RawPreviewStatus>(result.exitCode)) {
    case RawPreviewStatus::Extracted:
        return;
    case RawPreviewStatus::NotRaw:
        Refuse(QT_TRANSLATE_NOOP("Pictures", "Camera raw file is not readable or not a camera raw file"));
    case RawPreviewStatus::NoPreview:
        Refuse(QT_TRANSLATE_NOOP("Pictures", "Camera raw file has no embedded preview"));
    case RawPreviewStatus::PreviewCutShort:
        Refuse(QT_TRANSLATE_NOOP("Pictures", "Camera raw file's preview is cut short"));
    case RawPreviewStatus::NotJpeg:
        Refuse(QT_TRANSLATE_NOOP("Pictures", "Camera raw file has no JPEG preview"));
    case RawPreviewStatus::OutOfMemory:
        Refuse(QT_TRANSLATE_NOOP("Pictures", "Camera raw file needs more memory than its reader may take"));
    case RawPreviewStatus::IoError:
        break;
    }
    const String failed = Filled(
        TranslatedText("Sandbox", "helper failed (exit status %1)"), { std::to_string(result.exitCode) });
    const String reason = HelperReason(result.errorOutput);
    FailConversion(reason.empty() ? failed : failed + ": " + reason);
}

// The orientation line, then the preview: what the protocol allows and nothing else.
RawPreview ParseOutput(std::string& output)
{
    // The size test requires at least one byte after the line and keeps the two index reads in
    // range.
    if (output.size() <= kOrientationLineBytes || output[0] < '1' || output[0] > '8' || output[1] != '\n')
        FailConversion(TranslatedText("Sandbox", "helper answered nonsense"));
    const int orientation = output[0] - '0';
    // Erasing in place and then moving hands the preview on without a second copy; the orientation
    // has to be read before. For "6\n" and 5000 bytes the result is orientation 6 and those 5000
    // bytes.
    output.erase(0, kOrientationLineBytes);
    return { std::move(output), orientation };
}

} // namespace

// The output limit grows with the file: 1000 bytes of input allow 1002 of output.
ProcessLimits RawPreviewLimits(std::size_t fileSize)
{
    // The preview lies inside the file: the helper has no reason to write more.
    return { std::chrono::milliseconds(10000), fileSize + kOrientationLineBytes, 5, std::size_t { 1 } << 30 };
}

RawPreview ExtractRawPreview(std::string_view bytes)
{
    return ExtractRawPreview(bytes, RawPreviewLimits(bytes.size()));
}

RawPreview ExtractRawPreview(std::string_view bytes, const ProcessLimits& limits)
{
    // The adapted limits serve both the run and the message about its ending, so the two agree.
    const ProcessLimits sandbox = HelperProcessLimits(limits);
    ProcessResult result;
    try {
        result = RunSandboxed(
            HelperProgramPath(rawpreview::kRawHelperFileName, kHelperPathVariable), {}, bytes, sandbox);
    } catch (const std::system_error& error) {
        FailConversion(error.what());
    }
    if (const auto fault = AbnormalEnding(result, sandbox))
        FailConversion(*fault);
    CheckStatus(result);
    return ParseOutput(result.output);
}

} // namespace platform
