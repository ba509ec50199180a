// What a reduced decode of a large picture holds at its peak, counted by the allocator: within
// the bound ReducedDecodePeakBytes tells beforehand, near it, and far below the full picture.

#include "HeapPeak.h"
#include "NamedRows.h"
#include "RasterWriters.h"
#include "RawCodec_p.h"
#include "ReducedDecode_p.h"
#include "TestPictures.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>

using namespace codectest;
using platform::codecs::RasterFormat;

namespace {

using testsupport::PrintTo;

constexpr std::size_t kMegabyte = 1024 * 1024;

// One picture, the size its header must report, and how closely the bound has to follow the
// measured peak.
struct LargeCase {
    const char* name;
    RasterFormat format;
    std::function<std::string()> bytes;
    int width, height;
    // How far above the decode's peak its bound may stand: what the bound allows for that
    // this picture does not have (an ICC profile, libtiff's tags, a larger band).
    std::size_t allowanceMegabytes = 8;
    // A lossless WebP is decoded whole by libwebp; the others never hold the full picture.
    bool heldWhole = false;
};

class ReducedDecodeMemory : public testing::TestWithParam<LargeCase> { };

TEST_P(ReducedDecodeMemory, StaysWithinItsBoundFarBelowTheFullPicture)
{
    if (!HeapCounted())
        GTEST_SKIP() << "the sanitizers' allocators cannot be counted";
    const LargeCase& row = GetParam();
    // Made before the counting starts, so neither the file nor the memory its writer used belongs
    // to the peak.
    const std::string bytes = row.bytes();
    const platform::codecs::RasterInfo info = platform::codecs::ReadRasterInfo(bytes, row.format);
    ASSERT_EQ(QSize(info.width, info.height), QSize(row.width, row.height));
    // Worked out from the header's information alone, before anything is decoded.
    const std::size_t bound = platform::codecs::ReducedDecodePeakBytes(info, row.format, 120, 68);
    // Declared outside the lambda so that its size can be checked afterwards; its pixels are
    // allocated inside and count towards the peak.
    QImage thumbnail;
    const std::size_t peak
        = HeapPeakDuring([&] { thumbnail = platform::codecs::DecodeReduced(bytes, row.format, 120, 68); });
    // Printed ahead of the expectations, so the figures are there for a failing run too.
    std::printf("figures: %s: heap peak %.2f MB, bound %.2f MB\n", row.name, double(peak) / kMegabyte,
        double(bound) / kMegabyte);
    // The smaller of the two differences is negative as soon as either side falls short. A 3000 x
    // 2000 picture needs 120 x 80 to cover 120 x 68.
    EXPECT_GE(std::min(thumbnail.width() - 120, thumbnail.height() - 68), 0);
    EXPECT_LE(peak, bound);
    // The sizes are unsigned: with a peak above the bound a plain subtraction would wrap to a huge
    // number. Taking the minimum gives 0, and only the expectation before this one fails.
    EXPECT_LE(bound - std::min(bound, peak), row.allowanceMegabytes * kMegabyte)
        << "the bound is far from the decode";
    // Four bytes a pixel, in std::size_t from the first factor on: 24,000,000 bytes for 3000 x
    // 2000, of which a decode may hold less than 2,400,000.
    const std::size_t fullPicture = std::size_t { 4 } * row.width * row.height;
    if (!row.heldWhole) {
        EXPECT_LT(peak, fullPicture / 10);
    }
}

// Rows of a smooth scene with fine detail, made one at a time.
void SceneRow(int width, int y, QRgb* row)
{
    // Red rises evenly from 0 to 254 across the row, while green and blue change from pixel to
    // pixel and from row to row. The colour depends only on x, y and the width, so every format is
    // given the same scene.
    for (int x = 0; x < width; ++x)
        row[x] = qRgb(x * 255 / width, (y * 7 + x) & 0xFF, (x ^ y) & 0xFF);
}

std::string ScenePng(int width, int height, PngLayout layout, bool interlaced)
{
    PngOptions options;
    options.layout = layout;
    options.interlaced = interlaced;
    return WritePng(
        width, height, [width](int y, QRgb* row) { SceneRow(width, y, row); }, options);
}

// Opaque black in every pixel compresses to a small file that still claims the full size: 8000 x
// 8000 would be 256,000,000 bytes in memory, and a decoder that allocates by the header's claim
// shows up at once.
std::string ZeroPng(int width, int height)
{
    return WritePng(width, height, [width](int, QRgb* row) { std::fill_n(row, width, 0xFF000000u); });
}

// Holds the whole picture, for the writers that take an image. That is no matter for the figures,
// since the file is finished before the decode is counted.
QImage SceneImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // RGB32 keeps each pixel in 32 bits laid out as a QRgb, so a scan line can be filled as a row
    // of them.
    for (int y = 0; y < height; ++y)
        SceneRow(width, y, reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
}

std::string SceneWebP(int width, int height, bool lossless)
{
    WebPOptions options;
    options.lossless = lossless;
    return WriteWebP(SceneImage(width, height), options);
}

// A tile size of 0 writes strips, as the TiffStrips row asks.
std::string SceneTiff(int width, int height, int tileSize)
{
    TiffOptions options;
    options.compression = 8; // deflate
    options.tileSize = tileSize;
    return WriteTiff(
        width, height, [width](int y, QRgb* row) { SceneRow(width, y, row); }, options);
}

// One strip of zeros for the whole picture, as small as deflate makes it.
std::string ZeroTiff(int width, int height, bool grey)
{
    TiffOptions options;
    options.compression = 8;
    // With all rows in one strip, a decoder that unpacked strip by strip would hold the whole
    // picture: 192,000,000 bytes for 8000 x 8000 in 8-bit RGB, 64,000,000 in grey.
    options.rowsPerStrip = height;
    options.grey = grey;
    return WriteTiff(
        width, height, [width](int, QRgb* row) { std::fill_n(row, width, 0xFF000000u); }, options);
}

std::string SceneGif(int width, int height, bool interlaced)
{
    return WriteGif(QSize(width, height), { { SceneImage(width, height), QPoint(0, 0), interlaced } });
}

std::string ZeroGif(int width, int height)
{
    QImage black(width, height, QImage::Format_RGB32);
    black.fill(Qt::black);
    return WriteGif(QSize(width, height), { { black, QPoint(0, 0) } });
}

std::string SceneBmp(int width, int height)
{
    // Qt saves into memory here; the device has to be open for writing before save() is called,
    // and the bytes are copied out before the buffer goes.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SceneImage(width, height).save(&buffer, "BMP");
    return buffer.data().toStdString();
}

std::string ZeroRunLengthBmp(int width, int height)
{
    return WriteRunLengthBmp(
        width, height, [width](int, QRgb* row) { std::fill_n(row, width, 0xFF000000u); });
}

// Most rows allow 8 MB between peak and bound, the TIFF rows 16. The lossy WebP row adds the
// 24,000,000 bytes of a full picture, 22 MB in whole megabytes, and so allows 30. Only the
// lossless WebP row is excused from staying under a tenth of the full picture.
INSTANTIATE_TEST_SUITE_P(Pictures, ReducedDecodeMemory,
    testing::Values(LargeCase { "Png", RasterFormat::Png,
                        [] { return ScenePng(3000, 2000, PngLayout::Rgb, false); }, 3000, 2000 },
        LargeCase { "PngInterlaced16Bit", RasterFormat::Png,
            [] { return ScenePng(3000, 2000, PngLayout::Rgb16, true); }, 3000, 2000 },
        LargeCase { "PngBombOfZeros", RasterFormat::Png, [] { return ZeroPng(8000, 8000); }, 8000, 8000 },
        LargeCase { "Gif", RasterFormat::Gif, [] { return SceneGif(3000, 2000, false); }, 3000, 2000 },
        LargeCase {
            "GifInterlaced", RasterFormat::Gif, [] { return SceneGif(3000, 2000, true); }, 3000, 2000 },
        LargeCase { "GifBombOfZeros", RasterFormat::Gif, [] { return ZeroGif(8000, 8000); }, 8000, 8000 },
        LargeCase { "Bmp", RasterFormat::Bmp, [] { return SceneBmp(3000, 2000); }, 3000, 2000 },
        LargeCase { "BmpRunLengthBombOfZeros", RasterFormat::Bmp, [] { return ZeroRunLengthBmp(8000, 8000); },
            8000, 8000 },
        LargeCase {
            "TiffStrips", RasterFormat::Tiff, [] { return SceneTiff(3000, 2000, 0); }, 3000, 2000, 16 },
        LargeCase {
            "TiffTiles", RasterFormat::Tiff, [] { return SceneTiff(3000, 2000, 256); }, 3000, 2000, 16 },
        LargeCase { "TiffBombOfGreyZeros", RasterFormat::Tiff, [] { return ZeroTiff(8000, 8000, true); },
            8000, 8000, 16 },
        LargeCase { "TiffBombOfRgbZeros", RasterFormat::Tiff, [] { return ZeroTiff(8000, 8000, false); },
            8000, 8000, 16 },
        LargeCase { "WebPLossy", RasterFormat::WebP, [] { return SceneWebP(3000, 2000, false); }, 3000, 2000,
            // the bound is a lossless bitstream's, which the header does not tell from a lossy one
            8 + 4 * 3000 * 2000 / kMegabyte },
        LargeCase { "WebPLossless", RasterFormat::WebP, [] { return SceneWebP(3000, 2000, true); }, 3000,
            2000, 8, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A damaged file and its format; the message is not compared, only that there is one.
struct RefusedCase {
    const char* name;
    RasterFormat format;
    std::function<std::string()> bytes;
};

class RefusedDecodeMemory : public testing::TestWithParam<RefusedCase> { };

// Whatever a library had allocated when the decode gave up is freed. The first decode may set up
// what a library keeps for the process; the second is counted.
TEST_P(RefusedDecodeMemory, LeavesNothingAllocated)
{
    if (!HeapCounted())
        GTEST_SKIP() << "the sanitizers' allocators cannot be counted";
    const RefusedCase& row = GetParam();
    const std::string bytes = row.bytes();
    const auto decode = [&] {
        // The picture is 300 x 200, so the decode is asked for a reduction to a fifth and takes
        // the reducing path up to the damage.
        return InvalidGraphicMessage([&] { platform::codecs::DecodeReduced(bytes, row.format, 60, 40); });
    };
    // An empty message would mean that the file was accepted, and the count that follows would say
    // nothing about giving up.
    ASSERT_NE(decode(), "");
    const std::size_t before = HeapInUse();
    ASSERT_NE(decode(), "");
    // The message returned by the second decode is a temporary, gone at the end of its statement,
    // so it does not disturb the count. The figures must be equal: even a single small block left
    // behind fails.
    EXPECT_EQ(HeapInUse(), before);
}

QImage Picture()
{
    return Noise(300, 200);
}

std::string GifOfPicture()
{
    return WriteGif(QSize(300, 200), { { Picture(), QPoint(0, 0) } });
}

INSTANTIATE_TEST_SUITE_P(Damaged, RefusedDecodeMemory,
    testing::Values(RefusedCase { "PngWithHalfItsImageData", RasterFormat::Png,
                        [] { return PngWithHalfItsImageData(WritePng(Picture())); } },
        RefusedCase { "GifWithHalfItsImageData", RasterFormat::Gif,
            [] { return GifWithHalfItsImageData(GifOfPicture()); } },
        RefusedCase { "GifScreenTooLarge", RasterFormat::Gif,
            [] {
                std::string gif = GifOfPicture();
                // Claims a screen of 65535 x 65535, while the frame inside is still 300 x 200.
                gif[6] = gif[7] = gif[8] = gif[9] = '\xFF';
                return gif;
            } },
        RefusedCase {
            "TiffWithAShortStrip", RasterFormat::Tiff, [] { return TiffWithShortStrip(Picture()); } },
        RefusedCase { "WebPCut", RasterFormat::WebP,
            [] {
                // The RIFF header still gives the full length, which the remaining half does not
                // reach.
                const std::string webp = WriteWebP(Picture());
                return webp.substr(0, webp.size() / 2);
            } },
        RefusedCase { "BmpRunLengthCut", RasterFormat::Bmp,
            [] {
                // Made once and captured by reference, so the rows all come from one picture and
                // it is not made anew for each of them.
                const QImage picture = Picture();
                const std::string bmp = WriteRunLengthBmp(300, 200, [&picture](int y, QRgb* row) {
                    // Reads the line as 32-bit pixels, so Picture() has to stay in a 32-bit format
                    // and 300 wide.
                    std::copy_n(reinterpret_cast<const QRgb*>(picture.constScanLine(y)), 300, row);
                });
                return bmp.substr(0, bmp.size() / 2);
            } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A camera raw file's preview, as the helper hands it back, decoded in this process: the bound
// counts libjpeg and the scaled copies, nothing of LibRaw, which runs in the helper.
struct RawPreviewCase {
    const char* name;
    Progression progression;
    // Handed over beside the JPEG, as an EXIF orientation value; 6 is a quarter turn, which swaps
    // the sides.
    int cameraOrientation;
};

class RawPreviewMemory : public testing::TestWithParam<RawPreviewCase> { };

TEST_P(RawPreviewMemory, StaysWithinItsBound)
{
    if (!HeapCounted())
        GTEST_SKIP() << "the sanitizers' allocators cannot be counted";
    const RawPreviewCase& row = GetParam();
    // Encoded before the counting starts, so the scene and the encoder's memory stay out of the
    // peak.
    const std::string jpeg = EncodeWithLibjpeg(
        Samples(SceneImage(3000, 2000)), { .progression = row.progression, .quality = 90 });
    const platform::codecs::RasterInfo info
        = platform::codecs::ReadRawPreviewInfo(jpeg, row.cameraOrientation);
    // The bound has to be told which kind of JPEG it is, since info is not the only thing it
    // depends on.
    const bool progressive = row.progression != Progression::Sequential;
    const std::size_t bound = platform::codecs::RawPreviewPeakBytes(info, progressive, 120, 68);
    QImage thumbnail;
    const std::size_t peak = HeapPeakDuring(
        [&] { thumbnail = platform::codecs::DecodeRawPreview(jpeg, row.cameraOrientation, 120, 68); });
    std::printf("figures: raw preview %s: heap peak %.2f MB, bound %.2f MB\n", row.name,
        double(peak) / kMegabyte, double(bound) / kMegabyte);
    // Holds for the turned preview too: upright it is 2000 x 3000, and covering 120 x 68 then
    // takes at least 120 x 180.
    EXPECT_GE(std::min(thumbnail.width() - 120, thumbnail.height() - 68), 0);
    EXPECT_LE(peak, bound);
    // Only a progressive preview's coefficients are held whole, as libjpeg must.
    if (!progressive) {
        // An eighth of the full picture is 3,000,000 bytes. The limit is put on the bound, and as
        // the peak may not exceed the bound it holds for the decode as well.
        EXPECT_LT(bound, std::size_t { 4 } * 3000 * 2000 / 8) << "the bound is near the full picture's";
    }
}

// The turned row checks that the bound also covers the work of turning the picture upright. The
// progressive row is held to its bound alone.
INSTANTIATE_TEST_SUITE_P(Pictures, RawPreviewMemory,
    testing::Values(RawPreviewCase { "Baseline", Progression::Sequential, 1 },
        RawPreviewCase { "BaselineTurned", Progression::Sequential, 6 },
        RawPreviewCase { "Progressive", Progression::Simple, 1 }),
    [](const auto& info) { return info.param.name; });

} // namespace
