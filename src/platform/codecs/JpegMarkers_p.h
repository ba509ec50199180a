#pragma once
// The marker structure of a JPEG file, read without decoding: the frame header with the EXIF
// data before it, and a walk over the segments and scans to the end marker.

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

struct JpegStructure {
    long long scans = 0;
    bool reachesEnd = false; // every segment and scan is whole, up to the end marker
    long long end = 0; // just past the end marker when reached, else the data's end
};

// Walks the segments from the start marker, skipping entropy-coded data, reading nothing past the
// end marker's chunk. Where the structure breaks off the walk stops; a decoder reports the damage
// when it gets there.
JpegStructure WalkJpegMarkers(ByteSource& source);

} // namespace platform::codecs
