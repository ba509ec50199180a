#pragma once
// The reduced decoders of each raster format behind ReducedDecode_p.h. Each reads its header,
// tells what its decode holds at most for an output size, and decodes into that size.

#include "ReducedDecode_p.h"

#include <QSize>

#include <cstddef>
#include <string_view>

namespace platform::codecs {

// Refuses a decode that would hold more than the codecs allow at once (the largest picture
// handed back and its working rows).
void CheckDecodeFits(std::string_view format, std::size_t peakBytes, const RasterInfo& info);

RasterInfo ReadPngInfo(ByteSource& source);
std::size_t PngPeakBytes(const RasterInfo& info, QSize output);
QImage DecodePng(ByteSource& source, int minWidth, int minHeight);

RasterInfo ReadWebPInfo(ByteSource& source);
std::size_t WebPPeakBytes(const RasterInfo& info, QSize output);
QImage DecodeWebP(ByteSource& source, int minWidth, int minHeight);

RasterInfo ReadTiffInfo(ByteSource& source);
std::size_t TiffPeakBytes(const RasterInfo& info, QSize output);
QImage DecodeTiff(ByteSource& source, int minWidth, int minHeight);

RasterInfo ReadGifInfo(ByteSource& source);
std::size_t GifPeakBytes(const RasterInfo& info, QSize output);
QImage DecodeGif(ByteSource& source, int minWidth, int minHeight);

// Plain rows are read one at a time; run-length codes are held whole, which the peak counts.
RasterInfo ReadBmpInfo(ByteSource& source);
std::size_t BmpPeakBytes(const RasterInfo& info, QSize output);
QImage DecodeBmpReduced(ByteSource& source, int minWidth, int minHeight);

// An icon's first image: a bitmap with its mask, or a PNG.
RasterInfo ReadIcoInfo(std::string_view bytes);
std::size_t IcoPeakBytes(const RasterInfo& info, QSize output);
QImage DecodeIcoReduced(std::string_view bytes, int minWidth, int minHeight);

} // namespace platform::codecs
