#pragma once
// Raster pictures decoded near the size they are shown at. Where the format's library allows it
// (row by row, a scaled decode, strips, a reduced-resolution page, the first frame), the whole
// full-size image is never held. Pure functions with no shared state: workers call them.
// Every failure (not this format, a contradictory header, a size beyond the limits, data that
// ends before the image is full, a library's warning that means damage) raises EInvalidGraphic.

#include "ByteSource_p.h"
#include "System.h"

#include <QImage>

#include <cstddef>
#include <string_view>

namespace platform::codecs {

// Camera raw files are not among them: their preview is found out of process (RawCodec_p.h).
enum class RasterFormat { Png, Gif, WebP, Tiff, Bmp, Ico, Heif, Jxl };

struct RasterInfo {
    int width = 0; // the upright picture's size
    int height = 0;
    bool hasAlpha = false;
    // The library holds the whole picture while it decodes (a lossless WebP, or one not yet told).
    bool decodedWhole = true;
    // What of the file the decode holds whole beside its rows (a run-length bitmap's codes, a WebP
    // that libwebp holds whole).
    std::size_t heldBytes = 0;
};

// Whether this build reads the format (HEIF and JPEG XL need optional libraries).
bool RasterFormatBuilt(RasterFormat format);

// Whether the format's decoder reads its file a chunk at a time; the others read it whole.
constexpr bool RasterFormatStreamed(RasterFormat format)
{
    return format == RasterFormat::Png || format == RasterFormat::Gif || format == RasterFormat::WebP
        || format == RasterFormat::Tiff || format == RasterFormat::Bmp || format == RasterFormat::Jxl;
}

// Whether a file beginning with head may be of the format: false when its first bytes are no such
// picture's (a head shorter than the format's signature may still be).
bool HeadMatches(std::string_view head, RasterFormat format);
// How much of a head HeadMatches looks at, at most.
constexpr std::size_t kSignatureLength = 16;

// Reads what the header says, no pixel data.
RasterInfo ReadRasterInfo(ByteSource& source, RasterFormat format);
RasterInfo ReadRasterInfo(std::string_view bytes, RasterFormat format);

// The most memory DecodeReduced holds at once for a picture of Info's size, so that a caller can
// reserve it in the memory budget before the decode starts.
std::size_t ReducedDecodePeakBytes(const RasterInfo& Info, RasterFormat format, int minWidth, int minHeight);

// The first image, upright, scaled down (aspect kept) to the smallest size that is at least
// minWidth x minHeight; its full size when that is smaller or when both are 0. Format_RGB32, or
// Format_ARGB32_Premultiplied with transparency. An embedded ICC profile is attached to the
// result with QImage::setColorSpace (the pixels are left in the file's colour space).
// A file whose first bytes are no picture of the format is refused before any more is read.
QImage DecodeReduced(ByteSource& source, RasterFormat format, int minWidth, int minHeight);
QImage DecodeReduced(std::string_view bytes, RasterFormat format, int minWidth, int minHeight);

} // namespace platform::codecs
