#pragma once
// What each raster format supplies to the pictures read from its files: its decoders, and what
// one of them takes in memory. Pure functions: workers call them.

#include "ByteSource_p.h"
#include "CodecImage.h"

#include <QImage>

#include <string_view>

namespace platform {

// Each reads the file's data from the source's start.
struct TRasterDecoders {
    // The upright picture's size, from the header; raises EInvalidGraphic when it cannot be shown.
    QSize (*size)(codecs::ByteSource& source);
    // The image a thumbnail of at least minWidth x minHeight is made from, from the cheapest sound
    // source the file holds; with both 0, one for a thumbnail of no size in particular.
    QImage (*thumbnail)(codecs::ByteSource& source, int minWidth, int minHeight);
    // A decode of at least minWidth x minHeight (the full picture when that is smaller).
    QImage (*decode)(codecs::ByteSource& source, int minWidth, int minHeight);
    // The most memory either decode holds at once for the source's data, which begins with head,
    // the file's bytes not counted; kPeakNeedsWholeFile when head does not tell it. A format that
    // streams reads what it needs of source instead.
    long long (*peakBytes)(codecs::ByteSource& source, std::string_view head, int minWidth, int minHeight);
    // Whether a file beginning with head may be a picture of the format at all.
    bool (*headMatches)(std::string_view head);
    // Whether the decodes read the file a chunk at a time; the others hold it whole meanwhile.
    bool streamed;
};

constexpr long long kPeakNeedsWholeFile = -1;

// What a decode of the source takes from the memory budget: its peak, told by as few of its first
// bytes as tell it, and the file's bytes where the format holds them whole. Nothing for a file
// whose first bytes are no picture of the format: it is refused before it takes anything.
long long DecodeNeed(
    codecs::ByteSource& source, const TRasterDecoders& decoders, int minWidth, int minHeight);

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
