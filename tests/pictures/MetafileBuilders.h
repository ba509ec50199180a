#pragma once
// Tiny WMF and EMF files built in memory, so the tests need no sample files.

#include "ByteWriter.h"
#include "EmfBuilder.h"
#include "WmfBuilder.h"

#include <cstdint>
#include <string>

namespace metafile_test {

using metafile_builders::ByteWriter;
using metafile_builders::FrameForPixels;

// Every sample draws the same picture, in fractions of its extent: a red rectangle from
// (10%,10%) to (50%,50%), a blue triangle (60%,10%) (90%,10%) (90%,50%) and a thick green line
// from (10%,80%) to (90%,80%).
using SampleExtent = metafile_builders::Extent; // WMF: logical units; EMF: device pixels

struct WmfPlaceable {
    std::int16_t right;
    std::int16_t bottom;
    std::uint16_t unitsPerInch;
};

// The sample as a placeable WMF (bounding box 0,0..right,bottom), or as a bare standard WMF.
std::string SampleWmf(const WmfPlaceable& placeable);
std::string SampleStandardWmf(SampleExtent extent);

using EmfFrame = metafile_builders::Frame; // hundredths of a millimetre

std::string SampleEmf(SampleExtent bounds, EmfFrame frame);

// Drawings that cost far more to draw than their files' size suggests. The first has a window
// extent of a few units under `records` thick lines reaching far outside it, each drawn
// enlarged many thousand times; the second `lines` polylines of `points` points zigzagging
// across the picture.
std::string TinyExtentWmf(int records);
std::string LongPolylinesWmf(int lines, int points);

// Where things are in a sample, for tests that damage it.
constexpr std::size_t kPlaceableHeaderSize = metafile_builders::kPlaceableHeaderSize;
constexpr std::size_t kPlaceableWmfFirstRecordOffset
    = kPlaceableHeaderSize + metafile_builders::kWmfHeaderSize;
constexpr std::size_t kEmfFirstRecordOffset = metafile_builders::kEmfHeaderSize;
// The header fields giving the file's size (WMF: in 16-bit words, placeable header excluded).
constexpr std::size_t kWmfFileSizeOffset = kPlaceableHeaderSize + metafile_builders::kWmfFileSizeFieldOffset;
constexpr std::size_t kEmfFileSizeOffset = metafile_builders::kEmfFileSizeFieldOffset;

} // namespace metafile_test
