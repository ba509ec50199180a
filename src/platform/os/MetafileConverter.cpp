#include "MetafileConverter_p.h"

#include "SandboxedProcess_p.h"
#include "System.h"
#include "Translation_p.h"
#include "metafile/HelperProtocol.h"
#include "metafile/MetafileHeaders.h"
#include "metafile/PictureSize.h"

#include <QByteArray>
#include <QStringList>
#include <QXmlStreamReader>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

namespace platform::metafile {
namespace {

constexpr const char* kHelperPathVariable = "MINIATURAS_METAFILE_HELPER";
constexpr std::size_t kMaxReasonLength = 200;

String FormatName(MetafileKind kind)
{
    return kind == MetafileKind::Wmf ? "WMF" : "EMF";
}

String InvalidFileMessage(MetafileKind kind)
{
    return Filled(TranslatedText("Pictures", "Invalid %1 file"), { FormatName(kind) });
}

[[noreturn]] void FailConversion(MetafileKind kind, const String& detail)
{
    throw EInvalidGraphic(
        Filled(TranslatedText("Pictures", "%1 conversion failed: %2"), { FormatName(kind), detail }));
}

bool HasHeader(std::string_view bytes, MetafileKind kind)
{
    return kind == MetafileKind::Wmf ? WmfStandardHeaderOffset(bytes).has_value() : HasEmfHeader(bytes);
}

// The helper installed with the library holding this code (a shared library, or the program
// it is linked into), wherever that was installed; the variable overrides it.
String HelperPath()
{
    if (const char* path = std::getenv(kHelperPathVariable); path && *path)
        return path;
    // The main program's own entry may name it as it was started; its link is exact.
    Dl_info holder {};
    const bool inLibrary = dladdr(reinterpret_cast<const void*>(&HelperPath), &holder) != 0
        && holder.dli_fname && std::strchr(holder.dli_fname, '/');
    char resolved[PATH_MAX];
    if (!realpath(inLibrary ? holder.dli_fname : "/proc/self/exe", resolved))
        return String(kHelperFileName);
    const String holderPath(resolved);
    return holderPath.substr(0, holderPath.rfind('/') + 1) + MINIATURAS_HELPER_FROM_LIBRARY + "/"
        + String(kHelperFileName);
}

// The helper's reason is the last line it wrote to stderr.
String LastLine(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    const std::size_t start = text.find_last_of('\n');
    if (start != std::string_view::npos)
        text.remove_prefix(start + 1);
    return String(text.substr(0, kMaxReasonLength));
}

String WithReason(String message, std::string_view errorOutput)
{
    const String reason = LastLine(errorOutput);
    return reason.empty() ? message : message + ": " + reason;
}

std::optional<double> ParseLength(QStringView text)
{
    if (text.endsWith(u"px"))
        text.chop(2);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool HasUsableViewBox(QStringView text)
{
    const QStringList parts = text.toString().replace(u',', u' ').simplified().split(u' ');
    if (parts.size() != 4)
        return false;
    double values[4];
    for (qsizetype i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return false;
    }
    return values[2] > 0 && values[3] > 0;
}

// The document must be well-formed XML whose root is <svg> with a viewBox and a size: QtSvg draws
// what it can of a broken document and says nothing.
PictureSize ReadRootSize(const std::string& svg, MetafileKind kind)
{
    QXmlStreamReader reader(QByteArray::fromRawData(svg.data(), static_cast<qsizetype>(svg.size())));
    const auto failIfIllFormed = [&] {
        if (reader.hasError())
            FailConversion(kind, "helper output is not well-formed XML");
    };
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) { }
    failIfIllFormed();
    if (reader.tokenType() != QXmlStreamReader::StartElement || reader.name() != u"svg")
        FailConversion(kind, "helper output is not SVG");
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!HasUsableViewBox(attributes.value(QStringLiteral("viewBox"))))
        FailConversion(kind, "helper output has no viewBox");
    const auto width = ParseLength(attributes.value(QStringLiteral("width")));
    const auto height = ParseLength(attributes.value(QStringLiteral("height")));
    const auto size = width && height ? FitPictureSize(*width, *height) : std::nullopt;
    if (!size)
        FailConversion(kind, "helper output has no usable size");
    while (!reader.atEnd())
        reader.readNext();
    failIfIllFormed();
    return *size;
}

ProcessResult RunHelper(std::string_view bytes, MetafileKind kind, const HelperLimits& limits)
{
    ProcessLimits processLimits { limits.wallClock, limits.maxOutputBytes, limits.cpuSeconds,
        limits.addressSpaceBytes };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of address space; such builds rely on the other limits.
    processLimits.addressSpaceBytes = 0;
#endif
    const String argument(kind == MetafileKind::Wmf ? kWmfArgument : kEmfArgument);
    const String helper = HelperPath();
    try {
        return RunSandboxed(helper, { argument }, bytes, processLimits);
    } catch (const std::system_error& error) {
        FailConversion(kind, error.what());
    }
}

void CheckEnding(const ProcessResult& result, MetafileKind kind, const HelperLimits& limits)
{
    switch (result.ending) {
    case ProcessResult::Ending::TimedOut:
        FailConversion(kind, "helper timed out after " + std::to_string(limits.wallClock.count()) + " ms");
    case ProcessResult::Ending::OutputTooLarge:
        FailConversion(kind, "helper output exceeds " + std::to_string(limits.maxOutputBytes) + " bytes");
    case ProcessResult::Ending::Signaled:
        if (result.signal == SIGXCPU)
            FailConversion(kind, "helper exceeded its CPU time limit");
        FailConversion(kind, "helper crashed (signal " + std::to_string(result.signal) + ")");
    case ProcessResult::Ending::Exited:
        break;
    }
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

SvgResult ConvertToSvg(std::string_view bytes, MetafileKind kind)
{
    return ConvertToSvg(bytes, kind, HelperLimits {});
}

SvgResult ConvertToSvg(std::string_view bytes, MetafileKind kind, const HelperLimits& limits)
{
    // Cheap to refuse here, and no process is started for a file that is not a metafile.
    if (!HasHeader(bytes, kind))
        throw EInvalidGraphic(InvalidFileMessage(kind));
    ProcessResult result = RunHelper(bytes, kind, limits);
    CheckEnding(result, kind, limits);
    const PictureSize size = ReadRootSize(result.output, kind);
    return { std::move(result.output), size.width, size.height };
}

} // namespace platform::metafile
