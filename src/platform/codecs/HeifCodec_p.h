#pragma once
// HEIC/HEIF and AVIF pictures through libheif, which reads both. libheif cannot scale: a reduced
// decode takes the file's own thumbnail image where that is large enough, else decodes the
// primary image whole and scales it down.

#include "ImageCodecs_p.h"
#include "ReducedDecode_p.h"

#include <QImage>

#include <cstddef>
#include <string_view>

namespace platform::codecs {

// The primary image's size once turned and mirrored as its irot and imir properties say.
RasterInfo ReadHeifInfo(std::string_view bytes);

// The primary image decoded whole: libheif's planes and its RGBA output, and the result.
std::size_t HeifPeakBytes(const RasterInfo& info, int minWidth, int minHeight);

struct HeifDecode {
    QImage image;
    ThumbnailSource source = ThumbnailSource::ScaledDecode; // or Embedded: the file's thumbnail image
};

// The primary image, upright, scaled down to the smallest size of at least minWidth x
// minHeight, from the file's thumbnail image where that has the primary's aspect and is at
// least that large. The colr ICC profile is attached.
HeifDecode DecodeHeif(std::string_view bytes, int minWidth, int minHeight);

inline QImage DecodeHeifReduced(std::string_view bytes, int minWidth, int minHeight)
{
    return DecodeHeif(bytes, minWidth, minHeight).image;
}

} // namespace platform::codecs
