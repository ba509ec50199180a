#pragma once
// Decoding of the raster picture formats from their encoded bytes. Pure functions with no
// shared state, so pictures can be decoded ahead on worker threads. Every failure, including
// a truncated or corrupt file and a size beyond the limits below, raises EInvalidGraphic.

#include "ByteSource_p.h"
#include "System.h"

#include <QImage>

#include <string_view>

namespace platform::codecs {

// Bounds on what a file may declare before anything is allocated for it.
constexpr int kMaxImageDimension = 65500;
constexpr long long kMaxJpegPixels = 150'000'000; // full size, before DCT scaling
constexpr long long kMaxDecodedPixels = 64'000'000; // any image handed back
// libjpeg's own buffers; with a process's usual share this keeps a decode under 300 MB.
constexpr long kJpegMemoryLimit = 192L * 1024 * 1024;
constexpr int kMaxJpegScans = 1000;
// Each scan of a progressive file passes over every sample of the frame: the scans times the
// frame's samples (width x height x components) bound the work a small file can demand.
constexpr long long kMaxJpegScanSamples = 8'000'000'000;

struct ImageInfo {
    int width;
    int height;
    bool progressive;
    int components = 1;
    // EXIF Orientation, 1 to 8: 1 when the file has none or its EXIF cannot be trusted.
    int orientation = 1;
};

// Reads the frame header and the EXIF before it only; raises when the frame is missing,
// malformed or beyond the limits. The size is the upright picture's: swapped for orientations
// 5 to 8, which turn the stored picture a quarter.
ImageInfo ReadJpegInfo(ByteSource& source);
ImageInfo ReadJpegInfo(std::string_view bytes);

// Decodes the whole file at the smallest DCT scale (1/8 .. 8/8) whose output is at least
// minWidth x minHeight, or at full size when none is, and turns it upright. The result is
// Format_RGB32; sizes, requested and returned, are the upright picture's. Nothing past the end
// marker is read.
QImage DecodeJpeg(ByteSource& source, int minWidth, int minHeight);
QImage DecodeJpeg(std::string_view bytes, int minWidth, int minHeight);
// The same for a view, except that at 1/8 a progressive file that ends with its end marker gives
// only its first scans, as its thumbnail does; the rest of its data is read by larger views.
QImage DecodeJpegView(ByteSource& source, int minWidth, int minHeight);

// Where a thumbnail's pixels came from: a decode of every scan at a DCT scale; the first scans
// of a progressive file, its DC and what else the 1/8 scale reads; the EXIF thumbnail.
enum class ThumbnailSource { ScaledDecode, DcScans, Embedded };

struct JpegThumbnail {
    QImage image;
    ThumbnailSource source = ThumbnailSource::ScaledDecode;
};

// The upright image for a thumbnail of at least minWidth x minHeight, from the cheapest sound
// source the file holds: its EXIF thumbnail when that is large enough and of the picture's
// aspect, the first scans of a progressive file shown at 1/8, else a scaled decode. Raises
// as DecodeJpeg does for a file it cannot show. The main image is left not decoded whole only
// when the file ends with its end marker, and then only what its thumbnail takes is read; damage
// in the rest of its data is reported by DecodeJpeg.
JpegThumbnail DecodeJpegThumbnail(ByteSource& source, int minWidth, int minHeight);
JpegThumbnail DecodeJpegThumbnail(std::string_view bytes, int minWidth, int minHeight);

QImage DecodeBmp(std::string_view bytes);
// The icon's first image.
QImage DecodeIco(std::string_view bytes);

// Formats read through their own libraries (ReducedDecode_p.h). In the order of TCodecFormat,
// which names them to the platform's users.
enum class ReaderFormat { Png, Gif, WebP, Tiff };

// "PNG", "GIF", "WebP", "TIFF": the name the error messages use.
const char* NameOf(ReaderFormat format);
// The first image (a GIF's first frame, a TIFF's first page) at its full size, as DecodeReduced
// gives it.
QImage DecodeWithReader(std::string_view bytes, ReaderFormat format);

// Whether any pixel is less than opaque: an alpha channel alone does not tell.
bool HasTransparentPixels(const QImage& image);

} // namespace platform::codecs
