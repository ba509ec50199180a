#pragma once
// Raster files written with the formats' own libraries, for the reduced-decode tests: the
// layouts Qt's writers never make (interlaced, 16-bit, palette, strips, first frames), and
// large pictures made row by row without holding them.

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace codectest {

// Fills one row of width pixels (ARGB, not premultiplied).
using RowMaker = std::function<void(int y, QRgb* row)>;

enum class PngLayout { Rgb, Rgba, Gray, Rgb16, Palette };

struct PngOptions {
    PngLayout layout = PngLayout::Rgb;
    bool interlaced = false;
    std::string iccProfile; // written as an iCCP chunk when not empty
    bool srgb = false; // an sRGB chunk
};

std::string WritePng(int width, int height, const RowMaker& rows, const PngOptions& options = {});
std::string WritePng(const QImage& image, const PngOptions& options = {});
// The same PNG with the later half of its image data chunks left out: each chunk whole, the
// compressed stream cut.
std::string PngWithHalfItsImageData(const std::string& png);

struct WebPOptions {
    bool lossless = false;
    float quality = 90;
    std::string iccProfile; // an ICCP chunk when not empty
};

std::string WriteWebP(const QImage& image, const WebPOptions& options = {});
// An animation on a canvas of canvasSize whose first frame is first, placed at offset (even
// numbers: WebP frames start on them), and a second frame covering the canvas.
std::string WriteAnimatedWebP(QSize canvasSize, const QImage& first, QPoint offset);

struct TiffOptions {
    int compression = 1; // COMPRESSION_NONE; 8 is deflate, 5 LZW
    int rowsPerStrip = 16;
    int tileSize = 0; // tiles of tileSize x tileSize instead of strips when not 0
    int orientation = 1;
    bool alpha = false; // a fourth, unassociated sample
    bool grey = false;
    std::string iccProfile;
    // A reduced-resolution version of the picture, written as a SubIFD of the first page.
    QImage reduced;
    // A private tag readers do not know, which libtiff warns of.
    bool unknownTag = false;
};

// The rows are of the picture as stored (for orientations 5 to 8, turned against the upright one).
std::string WriteTiff(int width, int height, const RowMaker& rows, const TiffOptions& options = {});
std::string WriteTiff(const QImage& stored, const TiffOptions& options = {});
// An uncompressed RGB TIFF whose one strip holds only the first half of the rows it should.
std::string TiffWithShortStrip(const QImage& image);

struct GifFrame {
    QImage image; // pixels of alpha under 128 are written transparent
    QPoint at;
    bool interlaced = false;
};

// Frames in a palette of 216 colours and a transparent one, on a screen of the given size.
std::string WriteGif(QSize screen, const std::vector<GifFrame>& frames);
// The same GIF with the later half of its first frame's image data blocks left out, its block
// terminator and what follows kept.
std::string GifWithHalfItsImageData(const std::string& gif);

// An 8-bit run-length encoded BMP in the palette of 216 colours, runs of one index at a time.
std::string WriteRunLengthBmp(int width, int height, const RowMaker& rows);
// An icon whose one entry is the PNG.
std::string IcoOfPng(const std::string& png);

// A smooth scene with edges: gradients, a disc and bars, so a box filter and a smooth scaling
// differ only a little; with alpha a gradient of transparency too.
QImage Scene(int width, int height, bool alpha = false);

} // namespace codectest
