// Files as ImageMagick writes them, in every variant of its writers people use, decode to the
// pixels ImageMagick's own reader gives. Skipped where ImageMagick is not installed.

#include "ImageCodecs_p.h"
#include "NamedRows.h"
#include "System.h"
#include "TestFiles.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string_view>

namespace {

using platform::codecs::ReaderFormat;
using testsupport::PrintTo;

using Decoder = std::function<QImage(std::string_view)>;

QImage WithReader(ReaderFormat format, std::string_view bytes)
{
    return platform::codecs::DecodeWithReader(bytes, format);
}

// Every format is reduced to a function from bytes to picture, so the test body treats all rows
// alike. DecodeBmp and DecodeIco already have that shape; the lambdas below fix the reader's
// format.
const Decoder kBmp = platform::codecs::DecodeBmp;
const Decoder kIco = platform::codecs::DecodeIco;
const Decoder kPng = [](std::string_view bytes) { return WithReader(ReaderFormat::Png, bytes); };
const Decoder kGif = [](std::string_view bytes) { return WithReader(ReaderFormat::Gif, bytes); };
const Decoder kWebP = [](std::string_view bytes) { return WithReader(ReaderFormat::WebP, bytes); };
const Decoder kTiff = [](std::string_view bytes) { return WithReader(ReaderFormat::Tiff, bytes); };

struct ToolFile {
    const char* name;
    // convert's arguments after the input; "rose:" is its built-in 70 x 46 photo, "alpha" the same
    // with a transparency gradient from left to right.
    const char* input;
    // Pasted unquoted into a shell command, so it may hold several arguments, and parentheses
    // meant for convert need their backslashes.
    const char* options;
    // The part up to the colon picks ImageMagick's writer, the rest is the file name inside the
    // test's directory.
    const char* output; // "BMP3:x.bmp"
    Decoder decode;
    int tolerance = 0; // per channel: lossy encodings, or channels widened another way
};

// A missing command makes the shell return a non-zero status, which counts as not installed just
// as a failing convert does.
bool HaveImageMagick()
{
    return std::system("convert -version >/dev/null 2>&1") == 0;
}

// A failed ASSERT returns from this function only and the caller runs on, so callers must cope
// with output files that were never written.
void RunTool(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// ImageMagick's reading of the file's first image, as premultiplied ARGB.
QImage DecodedByImageMagick(const testsupport::TempDir& dir, const std::string& file)
{
    // Raw RGBA has no header, so the size has to be asked for separately and written to a file of
    // its own.
    const std::string size = dir.File("size.txt"), rgba = dir.File("pixels.rgba");
    // "[0]" picks the first image; without it an animated GIF or a TIFF of two pages would give a
    // size for each.
    RunTool("identify -format '%w %h' '" + file + "[0]' > '" + size + "'");
    RunTool("convert '" + file + "[0]' -depth 8 'RGBA:" + rgba + "'");
    int width = 0, height = 0;
    // If the tool failed and there is nothing to parse, width stays 0 and the check below returns
    // a null image.
    std::istringstream(testsupport::ReadBytes(size)) >> width >> height;
    const std::string pixels = testsupport::ReadBytes(rgba);
    // Four bytes for each pixel, so the 70 x 46 photo must give 12880. The cast comes first so
    // that the whole product is computed as size_t. A mismatch returns a null image, which the
    // test asserts against, and keeps the loop from reading past the end.
    if (width <= 0 || static_cast<std::size_t>(width) * height * 4 != pixels.size())
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Read as unsigned, since a plain char may turn values above 127 negative. In a
            // picture 70 wide, pixel (1, 1) starts at byte (70 + 1) * 4 = 284.
            const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) + (y * width + x) * 4;
            // ImageMagick writes straight alpha, while setPixel stores the value as given, so it
            // is premultiplied here to suit the image's format.
            image.setPixel(x, y, qPremultiply(qRgba(p[0], p[1], p[2], p[3])));
        }
    return image;
}

// The first pixel that differs by more than the tolerance in a channel, or "" when none does.
std::string FirstDifference(const QImage& actual, const QImage& expected, int tolerance)
{
    // Must come before the loop, which walks one image's bounds and reads both. A null decoded
    // image also ends here, as its size is 0 x 0.
    if (actual.size() != expected.size())
        return "size differs";
    // Compared premultiplied, fully transparent pixels are equal whatever colour the file keeps
    // under them.
    const QImage shown = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y), e = expected.pixel(x, y);
            const int channels[][2] = { { qRed(a), qRed(e) }, { qGreen(a), qGreen(e) },
                { qBlue(a), qBlue(e) }, { qAlpha(a), qAlpha(e) } };
            // A difference equal to the tolerance still passes: with 7, channels 7 apart are
            // accepted and 8 apart are reported.
            for (const auto& channel : channels)
                if (std::abs(channel[0] - channel[1]) > tolerance) {
                    std::ostringstream text;
                    // The switch to hexadecimal comes after the coordinates, so they stay decimal
                    // and only the two ARGB values are in hex.
                    text << "pixel (" << x << ", " << y << "): " << std::hex << a << " instead of " << e;
                    return text.str();
                }
        }
    return "";
}

class ToolWrittenFile : public testing::TestWithParam<ToolFile> {
protected:
    // Skipping in SetUp keeps the test body from running at all, so no command fails for want of
    // the tool.
    void SetUp() override
    {
        if (!HaveImageMagick())
            GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    // GoogleTest builds a new fixture for each test, so each row works in a TempDir object of its
    // own, kept until its test is over.
    testsupport::TempDir dir;
};

TEST_P(ToolWrittenFile, DecodesAsImageMagickDoes)
{
    const ToolFile& file = GetParam();
    std::string input = file.input;
    // "alpha" is no name convert knows; it is replaced by the path of a PNG made here, quoted
    // because the input goes into the command as it stands.
    if (input == "alpha") {
        input = dir.File("alpha.png");
        // The expression sets alpha to column over width, for the alpha channel alone: 0 at the
        // left edge, one half at column 35 of 70, and 69/70 at the right edge, so no column is
        // fully opaque.
        RunTool("convert rose: -alpha set -channel A -fx 'i/w' +channel '" + input + "'");
    }
    const std::string output(file.output);
    const std::string path = dir.File(output.substr(output.find(':') + 1));
    // For "BMP3:x.bmp" the command ends in 'BMP3:' followed by the full path. The options stand
    // after the input because they act on the image already read, or set how it is written.
    RunTool(
        "convert " + input + " " + file.options + " '" + output.substr(0, output.find(':') + 1) + path + "'");
    const QImage expected = DecodedByImageMagick(dir, path);
    // Stops here when a tool failed, so that a missing reference is not reported as a decoding
    // error.
    ASSERT_FALSE(expected.isNull());
    QImage decoded;
    try {
        // The decoder gets a view of a temporary string, which lasts until the end of this
        // statement and so through the whole call.
        decoded = file.decode(testsupport::ReadBytes(path));
    } catch (const platform::Exception& error) {
        FAIL() << error.Message();
    }
    EXPECT_EQ(FirstDifference(decoded, expected, file.tolerance), "");
}

// Rows without a last number have a tolerance of 0 and must match exactly. In GifAnimated and
// TiffTwoPages the second image is the negative of the first, so decoding the wrong one shows as a
// difference. Names become part of the test's name and must be unique, in letters and digits.
INSTANTIATE_TEST_SUITE_P(Codecs, ToolWrittenFile,
    testing::Values(ToolFile { "Bmp2", "rose:", "", "BMP2:x.bmp", kBmp },
        ToolFile { "Bmp2Palette", "rose:", "-colors 200 -type Palette", "BMP2:x.bmp", kBmp },
        ToolFile { "Bmp3", "rose:", "", "BMP3:x.bmp", kBmp },
        ToolFile { "Bmp3RunLength8", "rose:", "-colors 200 -type Palette", "BMP3:x.bmp", kBmp },
        ToolFile { "Bmp3Palette8", "rose:", "-compress None -colors 200 -type Palette", "BMP3:x.bmp", kBmp },
        ToolFile { "Bmp3Palette4", "rose:", "-colors 16 -type Palette", "BMP3:x.bmp", kBmp },
        ToolFile { "Bmp3Bilevel", "rose:", "-type Bilevel", "BMP3:x.bmp", kBmp },
        ToolFile { "Bmp5", "rose:", "", "BMP:x.bmp", kBmp },
        ToolFile { "Bmp5RunLength8", "rose:", "-colors 200 -type Palette", "BMP:x.bmp", kBmp },
        ToolFile { "Bmp5Palette4", "rose:", "-colors 16 -type Palette", "BMP:x.bmp", kBmp },
        ToolFile { "Bmp5Alpha", "alpha", "", "BMP:x.bmp", kBmp },
        // Qt widens 5 and 6 bits by a shift, ImageMagick by scaling: up to 7 apart.
        ToolFile { "Bmp5Rgb565", "rose:", "-define bmp:subtype=RGB565", "BMP:x.bmp", kBmp, 7 },
        ToolFile { "Bmp5Rgb555", "rose:", "-define bmp:subtype=RGB555", "BMP:x.bmp", kBmp, 7 },
        ToolFile { "Ico", "rose:", "-resize 16x16", "ICO:x.ico", kIco },
        ToolFile { "IcoAlpha", "alpha", "-resize 48x48", "ICO:x.ico", kIco },
        ToolFile { "IcoPalette", "rose:", "-resize 32x32 -colors 16 -type Palette", "ICO:x.ico", kIco },
        ToolFile { "Png", "rose:", "", "PNG:x.png", kPng },
        ToolFile { "PngAlpha", "alpha", "", "PNG:x.png", kPng },
        ToolFile { "PngPalette", "rose:", "-colors 20", "PNG8:x.png", kPng },
        ToolFile { "PngSixteenBits", "rose:", "", "PNG48:x.png", kPng },
        ToolFile { "PngSixteenBitsAlpha", "alpha", "", "PNG64:x.png", kPng },
        ToolFile { "PngInterlaced", "rose:", "-interlace PNG", "PNG:x.png", kPng },
        ToolFile { "PngGrey", "rose:", "-type Grayscale", "PNG:x.png", kPng },
        ToolFile { "Gif", "rose:", "", "GIF:x.gif", kGif },
        ToolFile { "GifTransparent", "alpha", "", "GIF:x.gif", kGif },
        ToolFile { "GifInterlaced", "rose:", "-interlace GIF", "GIF:x.gif", kGif },
        ToolFile { "GifAnimated", "rose:", "\\( rose: -negate \\) -loop 0", "GIF:x.gif", kGif },
        ToolFile { "WebPLossy", "rose:", "", "WEBP:x.webp", kWebP, 1 },
        ToolFile { "WebPLossless", "rose:", "-define webp:lossless=true", "WEBP:x.webp", kWebP },
        ToolFile { "WebPLosslessAlpha", "alpha", "-define webp:lossless=true", "WEBP:x.webp", kWebP },
        ToolFile { "WebPLossyAlpha", "alpha", "", "WEBP:x.webp", kWebP, 1 },
        ToolFile { "Tiff", "rose:", "", "TIFF:x.tif", kTiff },
        ToolFile { "TiffLzw", "rose:", "-compress LZW", "TIFF:x.tif", kTiff },
        ToolFile { "TiffDeflate", "rose:", "-compress Zip", "TIFF:x.tif", kTiff },
        ToolFile { "TiffPackBits", "rose:", "-compress RLE", "TIFF:x.tif", kTiff },
        ToolFile { "TiffJpeg", "rose:", "-compress JPEG", "TIFF:x.tif", kTiff, 2 },
        ToolFile { "TiffSixteenBits", "rose:", "-depth 16", "TIFF:x.tif", kTiff },
        ToolFile { "TiffAlpha", "alpha", "", "TIFF:x.tif", kTiff },
        ToolFile { "TiffPalette", "rose:", "-colors 16 -type Palette", "TIFF:x.tif", kTiff, 1 },
        ToolFile { "TiffGrey", "rose:", "-type Grayscale", "TIFF:x.tif", kTiff },
        ToolFile { "TiffGroup4", "rose:", "-type Bilevel -compress Group4", "TIFF:x.tif", kTiff },
        ToolFile { "TiffTiled", "rose:", "-define tiff:tile-geometry=32x32", "TIFF:x.tif", kTiff },
        ToolFile { "TiffBigEndian", "rose:", "-endian MSB", "TIFF:x.tif", kTiff },
        ToolFile { "TiffTwoPages", "rose:", "\\( rose: -negate \\)", "TIFF:x.tif", kTiff }),
    [](const auto& info) { return info.param.name; });

} // namespace
