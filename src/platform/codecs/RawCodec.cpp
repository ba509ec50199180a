#include "RawCodec_p.h"

#include "DecodedImage_p.h"
#include "ImageCodecs_p.h"
#include "ImageHeaderFields_p.h"
#include "Orientation_p.h"
#include "Translation_p.h"

#include <algorithm>

namespace platform::codecs {

namespace {

// libjpeg's state and tables, whatever the picture.
constexpr std::size_t kLibjpegOwnBytes = 64 * 1024;

[[noreturn]] void FailPreview(const EInvalidGraphic& error)
{
    throw EInvalidGraphic(
        Filled(TranslatedText("Pictures", "Camera raw file's preview is damaged: %1"), { error.Message() }));
}

// The preview's header, read as any JPEG's is, its faults put down to the raw file.
ImageInfo PreviewInfo(std::string_view jpeg)
{
    try {
        return ReadJpegInfo(jpeg);
    } catch (const EInvalidGraphic& error) {
        FailPreview(error);
    }
}

// A preview that carries an EXIF orientation of its own is turned by it, once, in DecodeJpeg.
int OrientationToApply(const ImageInfo& preview, int cameraOrientation)
{
    return preview.orientation == 1 ? cameraOrientation : 1;
}

} // namespace

RasterInfo ReadRawPreviewInfo(std::string_view jpeg, int cameraOrientation)
{
    const ImageInfo preview = PreviewInfo(jpeg);
    const bool turned = SwapsAxes(OrientationToApply(preview, cameraOrientation));
    return { turned ? preview.height : preview.width, turned ? preview.width : preview.height, false };
}

std::size_t RawPreviewPeakBytes(const RasterInfo& info, bool progressive, int minWidth, int minHeight)
{
    const std::size_t width = static_cast<std::size_t>(info.width),
                      height = static_cast<std::size_t>(info.height);
    const QSize reduced = ReducedSize(QSize(info.width, info.height), minWidth, minHeight);
    // The DCT scale n/8 chosen is less than an eighth above the one asked for.
    const std::size_t scaled = (reduced.width() + width / 8 + 1) * (reduced.height() + height / 8 + 1);
    // A progressive preview's coefficients take 2 bytes a sample, within libjpeg's own limit; a
    // sequential one is decoded an MCU row of 16 lines at a time, in and after upsampling.
    const std::size_t buffers = progressive ? std::min<std::size_t>(width * height * 3 * 2, kJpegMemoryLimit)
                                            : 2 * 16 * 3 * std::max(width, height) + kLibjpegOwnBytes;
    return buffers + 3 * 4 * scaled;
}

QImage DecodeRawPreview(std::string_view jpeg, int cameraOrientation, int minWidth, int minHeight)
{
    const ImageInfo preview = PreviewInfo(jpeg);
    const int orientation = OrientationToApply(preview, cameraOrientation);
    const RasterInfo upright = ReadRawPreviewInfo(jpeg, cameraOrientation);
    const QSize shown = ReducedSize(QSize(upright.width, upright.height), minWidth, minHeight);
    // The request in the terms of the preview as DecodeJpeg hands it back.
    const QSize asDecoded = SwapsAxes(orientation) ? shown.transposed() : shown;
    QImage decoded;
    try {
        decoded = DecodeJpeg(jpeg, asDecoded.width(), asDecoded.height());
    } catch (const EInvalidGraphic& error) {
        FailPreview(error);
    }
    return Upright(ScaledTo(decoded, asDecoded), orientation);
}

} // namespace platform::codecs
