#pragma once
// The marker structure of a JPEG file's head, read without decoding: the frame header with the
// EXIF data before it.

#include "ByteSource_p.h"
#include "ImageCodecs_p.h"

#include <string>
#include <string_view>

namespace platform::codecs {

struct JpegHeader {
    ImageInfo stored; // the frame as stored, orientation 1
    std::string_view exif; // the first EXIF segment's TIFF data before the frame, or empty
};

// Raises when the frame header is missing, malformed or beyond the limits.
JpegHeader ReadJpegHeader(std::string_view bytes);

// The file's segments as far as its frame header: what ReadJpegHeader reads, the same as the
// file's first bytes but for the segments it does not look at past a first stretch, which are left
// out unread. A file that does not begin as a JPEG is refused after its first two bytes.
std::string ReadJpegHead(ByteSource& source);

// Whether the segments and scans from the start marker lead whole to an end marker, wherever it
// lies: what follows it (a phone's trailer, a motion photo's video) is not read. Walks the
// entropy-coded data for its markers.
bool ReachesEndMarker(ByteSource& source);

} // namespace platform::codecs
