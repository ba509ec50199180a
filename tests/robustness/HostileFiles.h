#pragma once
// Small files whose headers claim far more than they hold: decompression bombs.

#include <string>

namespace robustness {

// A flat grey progressive JPEG of the given size: one DC scan, then the same full AC scan
// `scans - 1` times (a repeat is valid: it refines nothing). Each scan is a few bytes and a
// pass over every block of the frame.
std::string ProgressiveJpegWithScans(int width, int height, int scans);
// A flat colour progressive JPEG, 4:2:0, whose one DC scan is repeated before the AC scans, so that
// it has `scans` in all: a thumbnail at 1/8 reads them all up to the chroma's AC.
std::string ProgressiveColourJpegWithDcScans(int width, int height, int scans);

// Our baseline or progressive sample with its frame header claiming another size.
std::string JpegClaiming(int width, int height, bool progressive);

// A 24-bit BMP header claiming the size over a few bytes of pixels; a negative height is a
// top-down picture.
std::string BmpClaiming(int width, int height);
// An 8-bit run-length encoded BMP claiming the size, whose data ends the bitmap at once.
std::string RunLengthBmpClaiming(int width, int height);

// Our bitmap-entry icon with its entry's header claiming the size (the height counts the mask
// too), and a PNG-entry icon whose PNG header claims it.
std::string IcoClaiming(int width, int height);
std::string PngIcoClaiming(int width, int height);

// Our PNG, GIF, WebP (lossless) and TIFF samples with their headers claiming the size: the
// PNG's IHDR (with its checksum made right), the GIF's logical screen (its frame stays small),
// the WebP's lossless stream header (at most 16384 a side), the TIFF's first directory.
std::string PngClaiming(int width, int height);
std::string GifClaiming(int width, int height);
std::string WebPClaiming(int width, int height);
std::string TiffClaiming(int width, int height);
// A whole PNG of black pixels (colour type 0: grey, 2: RGB), compressed to a few hundred kB; with
// rows > 0 its image data holds only that many rows.
std::string BlackPng(int width, int height, int colourType, int rows = -1);

// Our sample drawings with bounds that claim millions of pixels a side.
std::string WmfClaimingHugeBounds();
std::string StandardWmfDrawingHugeExtent();
std::string EmfClaimingHugeFrame();

} // namespace robustness
