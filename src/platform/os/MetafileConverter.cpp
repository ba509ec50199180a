#include "MetafileConverter_p.h"

#include "HelperProgram_p.h"
#include "SandboxedProcess_p.h"
#include "System.h"
#include "Translation_p.h"
#include "metafile/HelperProtocol.h"
#include "metafile/MetafileHeaders.h"
#include "metafile/PictureSize.h"

#include <QByteArray>
#include <QStringList>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>
#include <system_error>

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

ProcessLimits SandboxLimits(const HelperLimits& limits)
{
    return HelperProcessLimits(
        { limits.wallClock, limits.maxOutputBytes, limits.cpuSeconds, limits.addressSpaceBytes });
}

ProcessResult RunHelper(std::string_view bytes, MetafileKind kind, const HelperLimits& limits)
{
    const String argument(kind == MetafileKind::Wmf ? kWmfArgument : kEmfArgument);
    const String helper = HelperProgramPath(kHelperFileName, kHelperPathVariable);
    try {
        return RunSandboxed(helper, { argument }, bytes, SandboxLimits(limits));
    } catch (const std::system_error& error) {
        FailConversion(kind, error.what());
    }
}

void CheckEnding(const ProcessResult& result, MetafileKind kind, const HelperLimits& limits)
{
    if (const auto fault = AbnormalEnding(result, SandboxLimits(limits)))
        FailConversion(kind, *fault);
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
