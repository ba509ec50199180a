#pragma once
// libjpeg-turbo's decoder under the codecs' bounds: its own memory limited, the scans of a
// progressive file limited, its corrupt-data warnings raised as errors.

#include "ByteSource_p.h"
#include "ImageCodecs_p.h"

#include <QImage>

#include <string>
#include <string_view>

namespace platform::codecs {

// Reads the tables and frame as the decoder would, raising what it finds wrong. Returns the
// file's ICC profile, or "" when it has none that is whole.
std::string CheckHeaderWithLibjpeg(ByteSource& source);

enum class Scans {
    All, // every scan, up to the end marker
    // Of a progressive file decoded at 1/8 that ends with its end marker, the scans up to the last
    // first scan of a band the output reads: the DC, and for 4:2:0 chroma the AC too. A file cut
    // short is decoded from every scan, so that its damage is named.
    FirstAtEighth,
};

// Whether the memory reserved for a progressive file's decode of at least minWidth x minHeight
// counts, at 1/8, the DCs alone of the components read at 1 x 1: in either orientation, and only
// for a file that ends with its end marker, as one cut short is decoded from every scan.
bool ReservedAsDcs(long long width, long long height, int minWidth, int minHeight, bool endsWithEndMarker);
// Whether the data's last two bytes are an end marker; the position goes back to the start.
bool EndsWithEndMarker(ByteSource& source);
// Whether the file is whole to its end marker: its last two bytes, or, with data after the
// marker, a walk of its segments that reaches one. Only such a file's EXIF thumbnail or first
// scans stand for it.
bool EndsWhole(ByteSource& source);

struct LibjpegDecode {
    QImage image; // Format_RGB32, as stored, tagged with the file's ICC profile
    bool fromFirstScans = false;
};

// Decodes at the smallest DCT scale whose output is at least minWidth x minHeight, or at full
// size when none is, reading the source from its start no further than the scans need: up to the
// end marker, or for the first scans up to the last of them. Raises, as soon as the scans begun
// are too many, when they would take too many passes over the frame.
LibjpegDecode DecodeWithLibjpeg(ByteSource& source, int minWidth, int minHeight, Scans scans);

} // namespace platform::codecs
