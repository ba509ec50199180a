#pragma once
// What each raster format supplies to the pictures read from its files: its decoders, and what
// one of them takes in memory. Pure functions: workers call them.

#include "CodecImage.h"

#include <QImage>

#include <string_view>

namespace platform {

struct TRasterDecoders {
    // The upright picture's size, from the header; raises EInvalidGraphic when it cannot be shown.
    QSize (*size)(std::string_view bytes);
    // The image a thumbnail of at least minWidth x minHeight is made from, from the cheapest sound
    // source the file holds; with both 0, one for a thumbnail of no size in particular.
    QImage (*thumbnail)(std::string_view bytes, int minWidth, int minHeight);
    // A decode of at least minWidth x minHeight (the full picture when that is smaller).
    QImage (*decode)(std::string_view bytes, int minWidth, int minHeight);
    // The most memory either decode holds at once for a file of fileSize bytes beginning with
    // head, the file's bytes not counted; kPeakNeedsWholeFile when head does not tell it.
    long long (*peakBytes)(std::string_view head, long long fileSize, int minWidth, int minHeight);
};

constexpr long long kPeakNeedsWholeFile = -1;

const TRasterDecoders& DecodersOf(TCodecFormat Format);
// Whether this build reads the format: some need optional libraries.
bool Built(TCodecFormat Format);
// Camera raw files', by their embedded preview, which a helper process takes out.
const TRasterDecoders& RawDecoders();
// JPEG's own: DCT scaling, the first scans of a progressive file, the EXIF thumbnail.
const TRasterDecoders& JpegDecoders();

// A thumbnail loaded without a size to draw at fits in this square.
constexpr int kDefaultThumbnailSide = 128;

} // namespace platform
