#pragma once
// The two EXIF fields a picture's drawing depends on, read from the TIFF structure of an APP1
// "Exif" segment. Every offset is checked against the segment before it is read; a structure
// that breaks anywhere is not trusted at all.

#include <string_view>

namespace platform::codecs {

struct ExifFields {
    // 1 (as stored) to 8; how the stored rows and columns map onto the upright picture.
    int orientation = 1;
    // The embedded thumbnail's bytes (IFD1), inside the segment; empty when there is none.
    std::string_view thumbnail;
};

// tiff: the segment's data after its "Exif\0\0" identifier.
ExifFields ReadExif(std::string_view tiff);

} // namespace platform::codecs
