#include "ImageCodecs_p.h"

#include "DecodedImage_p.h"
#include "ExifReader_p.h"
#include "JpegDecoder_p.h"
#include "JpegMarkers_p.h"
#include "Orientation_p.h"

#include <cstdlib>
#include <optional>
#include <utility>

namespace platform::codecs {

namespace {

// What a decode needs to know of a file before it starts, read from its head alone. Raises for a
// header beyond the limits.
struct Examined {
    std::string head; // what exif's views lie in
    ImageInfo stored;
    ExifFields exif;

    // An upright request in the stored picture's terms.
    int MinWidth(int minWidth, int minHeight) const
    {
        return SwapsAxes(exif.orientation) ? minHeight : minWidth;
    }
    int MinHeight(int minWidth, int minHeight) const
    {
        return SwapsAxes(exif.orientation) ? minWidth : minHeight;
    }
};

Examined Examine(ByteSource& source)
{
    Examined file;
    file.head = ReadJpegHead(source);
    const JpegHeader header = ReadJpegHeader(file.head);
    file.stored = header.stored;
    file.exif = ReadExif(header.exif);
    return file;
}

// The embedded thumbnail decoded, as stored, when it is a sound JPEG large enough for the
// request with the picture's aspect; nothing otherwise. The limits apply to it as to any file.
std::optional<QImage> DecodeEmbedded(
    std::string_view thumbnail, const ImageInfo& picture, int minWidth, int minHeight)
{
    if (thumbnail.empty())
        return std::nullopt;
    try {
        const ImageInfo stored = ReadJpegHeader(thumbnail).stored;
        if (stored.width < minWidth || stored.height < minHeight
            || !SameAspect(QSize(stored.width, stored.height), QSize(picture.width, picture.height)))
            return std::nullopt;
        MemorySource source(thumbnail);
        return DecodeWithLibjpeg(source, minWidth, minHeight, Scans::All).image;
    } catch (const EInvalidGraphic&) {
        return std::nullopt;
    }
}

QImage DecodeUpright(ByteSource& source, int minWidth, int minHeight, bool firstScansWhenWhole)
{
    const Examined file = Examine(source);
    return Upright(
        DecodeWithLibjpeg(source, file.MinWidth(minWidth, minHeight), file.MinHeight(minWidth, minHeight),
            firstScansWhenWhole ? Scans::FirstAtEighth : Scans::All)
            .image,
        file.exif.orientation);
}

} // namespace

ImageInfo ReadJpegInfo(ByteSource& source)
{
    const std::string head = ReadJpegHead(source);
    const JpegHeader header = ReadJpegHeader(head);
    ImageInfo info = header.stored;
    info.orientation = ReadExif(header.exif).orientation;
    if (SwapsAxes(info.orientation))
        std::swap(info.width, info.height);
    return info;
}

ImageInfo ReadJpegInfo(std::string_view bytes)
{
    MemorySource source(bytes);
    return ReadJpegInfo(source);
}

QImage DecodeJpeg(ByteSource& source, int minWidth, int minHeight)
{
    return DecodeUpright(source, minWidth, minHeight, false);
}

QImage DecodeJpegView(ByteSource& source, int minWidth, int minHeight)
{
    return DecodeUpright(source, minWidth, minHeight, true);
}

QImage DecodeJpeg(std::string_view bytes, int minWidth, int minHeight)
{
    MemorySource source(bytes);
    return DecodeJpeg(source, minWidth, minHeight);
}

JpegThumbnail DecodeJpegThumbnail(std::string_view bytes, int minWidth, int minHeight)
{
    MemorySource source(bytes);
    return DecodeJpegThumbnail(source, minWidth, minHeight);
}

JpegThumbnail DecodeJpegThumbnail(ByteSource& source, int minWidth, int minHeight)
{
    const Examined file = Examine(source);
    const int storedMinWidth = file.MinWidth(minWidth, minHeight);
    const int storedMinHeight = file.MinHeight(minWidth, minHeight);
    // Leaving the main image's data undecoded is sound only for a file that ends whole, as the
    // first scans' decode takes it; one cut short is decoded whole, which names the damage. The
    // rest of its data is checked when the large view decodes it.
    if (EndsWhole(source)) {
        if (std::optional<QImage> embedded
            = DecodeEmbedded(file.exif.thumbnail, file.stored, storedMinWidth, storedMinHeight)) {
            // The thumbnail is shown in the picture's colours.
            AttachIccProfile(*embedded, CheckHeaderWithLibjpeg(source));
            return { Upright(std::move(*embedded), file.exif.orientation), ThumbnailSource::Embedded };
        }
    }
    LibjpegDecode decoded = DecodeWithLibjpeg(source, storedMinWidth, storedMinHeight, Scans::FirstAtEighth);
    return { Upright(std::move(decoded.image), file.exif.orientation),
        decoded.fromFirstScans ? ThumbnailSource::DcScans : ThumbnailSource::ScaledDecode };
}

} // namespace platform::codecs
