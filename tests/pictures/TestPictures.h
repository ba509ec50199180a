#pragma once
// Pictures made in memory for the decoder tests, the byte surgery that damages them, and a
// reader for the error a decoder raises.

#include <QImage>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace codectest {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;

// The message of the EInvalidGraphic a call raises, or "" when it raises nothing.
std::string InvalidGraphicMessage(const std::function<void()>& call);

// Saves through Qt's own writer ("JPG", "BMP", "ICO", "PNG"); quality -1 is the writer's default.
std::string SaveWithQt(const QImage& image, const char* format, int quality = -1);

// A GIF of the pictures as frames (the first one's size is the screen's), each in a palette of
// its own colours; Qt reads GIF but does not write it.
std::string GifOf(const std::vector<QImage>& frames);

// Three vertical bands of equal width, left to right.
QImage Bands(
    int width, int height, const std::array<QRgb, 3>& colours, QImage::Format format = QImage::Format_RGB32);
// Fixed pseudo-random pixels, so the entropy data fills most of a JPEG file.
QImage Noise(int width, int height);

struct RawPicture {
    int width;
    int height;
    J_COLOR_SPACE space;
    int components;
    std::vector<unsigned char> samples; // row after row, or one row that every row repeats
};

// RGB samples, or one gray sample for a Format_Grayscale8 image.
RawPicture Samples(const QImage& image);
// Three bands of CMYK samples, as stored (no inversion applied).
RawPicture CmykBands(int width, int height, const std::array<std::array<unsigned char, 4>, 3>& inks);
// One grey level everywhere, held as a single row however large the picture.
RawPicture FlatGray(int width, int height, unsigned char level);

enum class Progression {
    Sequential,
    Simple, // libjpeg's default progressive script
    SpectralOnly, // one DC scan of all components, then one full AC scan per component
    Script, // JpegEncoding::script
};

struct JpegEncoding {
    Progression progression = Progression::Sequential;
    J_COLOR_SPACE stored = JCS_UNKNOWN; // JCS_UNKNOWN: libjpeg's default for the samples
    bool adobeMarker = true; // libjpeg writes one for CMYK and YCCK unless told not to
    int quality = 100;
    // The first component's h and v factors as hv (22: 4:2:0, 11: 4:4:4); 0: libjpeg's default.
    int lumaSampling = 0;
    int restartRows = 0; // MCU rows between restart markers, 0 for none
    bool arithmetic = false;
    std::vector<jpeg_scan_info> script {};
};

std::string EncodeWithLibjpeg(const RawPicture& picture, const JpegEncoding& encoding);

// One marker segment; a scan's segment runs on to the end of its entropy data.
struct JpegSegment {
    unsigned char marker;
    std::size_t begin; // at the 0xFF of the marker
    std::size_t headerEnd; // after the marker's own parameters
    std::size_t end;
};

constexpr unsigned char kSOF0 = 0xC0;
constexpr unsigned char kSOF2 = 0xC2;
constexpr unsigned char kSOS = 0xDA;
constexpr unsigned char kEOI = 0xD9;

std::vector<JpegSegment> ListSegments(const std::string& jpeg);
// All segments with this marker, in file order; fails the test when there is none.
std::vector<JpegSegment> SegmentsOf(const std::string& jpeg, unsigned char marker);

// The same file with its frame header claiming another size.
std::string WithFrameSize(std::string jpeg, int width, int height);
// The same file with `copies` more copies of its scan number `scan` (from 0) right after it.
std::string WithScanRepeated(const std::string& jpeg, std::size_t scan, int copies);

void PutLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value);
void PutBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value);

// A PNG chunk: its length, type, data and checksum.
std::string PngChunk(const std::string& type, const std::string& data);
// The same PNG with its header's width and height replaced, the header's checksum made right.
std::string WithPngSize(std::string png, std::uint32_t width, std::uint32_t height);

} // namespace codectest
