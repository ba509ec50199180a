// Reduced decodes of each raster format: the same picture as a smooth downscale of the full
// decode, transparency and colour profiles kept, and damage refused.

#include "BoxScaler_p.h"
#include "NamedRows.h"
#include "PictureDifference.h"
#include "RasterWriters.h"
#include "ReducedDecode_p.h"
#include "TestPictures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace codectest;
using platform::codecs::DecodeReduced;
using platform::codecs::RasterFormat;
using platform::codecs::ReadRasterInfo;

namespace {

using testsupport::PrintTo;

// Builds encoded pictures in memory, decodes them with DecodeReduced and holds the result against
// a reference. For the format, animation and icon tests that reference is a full picture scaled
// smoothly by Qt. Each parameterised suite takes rows that carry a name and its expectations, with
// the file made by a function or by the test body. AsShown brings both sides to comparable values
// before Psnr and MeanAlphaDifference measure them, so sizes are asserted first. Further suites
// check profiles, refusal messages, orientation, TIFF pages and the size calculation. The cached
// scenes are shared by the tests and handed out as const references.
constexpr int kWidth = 640, kHeight = 400;

// The scene is drawn on the first call and kept until the program ends, so references and scan
// line pointers taken from it stay valid. Callers must not cast the const away, since other tests
// read the same picture.
const QImage& OpaqueScene()
{
    static const QImage scene = Scene(kWidth, kHeight);
    return scene;
}

const QImage& TranslucentScene()
{
    // The third argument is what sets this picture apart from the opaque one; rows using it expect
    // hasAlpha and a premultiplied result.
    static const QImage scene = Scene(kWidth, kHeight, true);
    return scene;
}

// The full decode of Qt's own reader, which the reduced decode is held against.
QImage ReadWithQt(const std::string& bytes)
{
    QByteArray data = QByteArray::fromStdString(bytes);
    // QBuffer reads through the pointer instead of copying, so data has to outlive both the buffer
    // and the reader.
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    // ADD_FAILURE records the failure without leaving, because a function that returns a value
    // cannot use the fatal assertions. The null image then goes on to the caller, where the
    // comparison of sizes stops the test.
    if (image.isNull())
        ADD_FAILURE() << "Qt cannot read the file: " << reader.errorString().toStdString();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The picture's premultiplied values read as plain ones, so that a colour under little alpha
// counts as little as it shows.
QImage AsShown(const QImage& image)
{
    // Full red under alpha 51 becomes red 51 here, since 255 * 51 / 255 = 51. Opaque pixels keep
    // their values.
    QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Only the label changes, not the bits. Without it, reading a pixel would divide the alpha out
    // again and bring back the full colour. Both formats have 32 bits a pixel, which the
    // relabelling needs.
    premultiplied.reinterpretAsFormat(QImage::Format_ARGB32);
    return premultiplied;
}

// Averages the absolute alpha difference over the pixels of a, on the scale of 0 to 255. The loops
// follow a's size alone, so b must be at least as large, and an empty a would divide zero by zero.
// Callers assert equal sizes first.
double MeanAlphaDifference(const QImage& a, const QImage& b)
{
    double total = 0;
    // qAlpha gives a signed int, so the subtraction may go below zero before std::abs. One pixel
    // off by 200 in a picture of 100 pixels gives a mean of 2.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            total += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
    return total / (a.width() * a.height());
}

// One file to decode. alpha must agree with what bytes writes, as it settles both the expected
// pixel format and the expected hasAlpha.
struct EncodedCase {
    // Becomes the end of the test's name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char* name;
    RasterFormat format;
    // A function and not the bytes themselves, so that a picture is encoded only when a test asks
    // for it.
    std::function<std::string()> bytes;
    bool alpha;
};

class ReducedDecode : public testing::TestWithParam<EncodedCase> { };

TEST_P(ReducedDecode, FullSizeIsThePictureQtReads)
{
    const EncodedCase& row = GetParam();
    const std::string bytes = row.bytes();
    // Zero for both minimums asks for no reduction, so the picture comes back at its stored size.
    const QImage decoded = DecodeReduced(bytes, row.format, 0, 0);
    EXPECT_EQ(decoded.format(), row.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // The reference is Qt's reading of the same bytes, not the scene that was encoded. What a
    // palette or lossy compression changed is therefore in both pictures and does not count
    // against the decoder.
    const QImage expected = AsShown(ReadWithQt(bytes));
    ASSERT_EQ(decoded.size(), expected.size());
    const QImage shown = AsShown(decoded);
    // 45 dB leaves room for small rounding differences between two decoders, while alpha, checked
    // next, has to match exactly.
    EXPECT_GE(picture_difference::Psnr(expected, shown), 45);
    EXPECT_EQ(MeanAlphaDifference(expected, shown), 0);
}

// 640 x 400 reduced to at least 120 x 68 is 120 x 75.
TEST_P(ReducedDecode, ReducedIsASmoothDownscaleOfTheFullPicture)
{
    const EncodedCase& row = GetParam();
    const std::string bytes = row.bytes();
    const QImage reduced = DecodeReduced(bytes, row.format, 120, 68);
    // Must stop the test on failure: the comparisons below walk both pictures by the same
    // coordinates.
    ASSERT_EQ(reduced.size(), QSize(120, 75));
    EXPECT_EQ(reduced.format(), row.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // The aspect is ignored so that Qt gives exactly the size of the reduced picture. Keeping it
    // could round a side differently and leave the two a pixel apart.
    const QImage expected
        = AsShown(ReadWithQt(bytes).scaled(reduced.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const QImage shown = AsShown(reduced);
    // The bounds are looser than at full size, 30 dB and a mean alpha difference of 2 in 255,
    // because two smooth scalers need not weigh neighbouring pixels alike.
    EXPECT_GE(picture_difference::Psnr(expected, shown), 30);
    EXPECT_LE(MeanAlphaDifference(expected, shown), 2);
}

TEST_P(ReducedDecode, InfoIsTheHeadersSizeAndTransparency)
{
    const EncodedCase& row = GetParam();
    // Checked against the same alpha flag as the decoded format, so the information read
    // beforehand and the picture decoded later have to agree on transparency.
    const platform::codecs::RasterInfo info = ReadRasterInfo(row.bytes(), row.format);
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    EXPECT_EQ(info.hasAlpha, row.alpha);
}

// Only the Rgba layout gets the translucent scene. A row with any other layout must therefore
// expect no alpha.
std::string Png(PngLayout layout, bool interlaced = false)
{
    PngOptions options;
    options.layout = layout;
    options.interlaced = interlaced;
    return WritePng(layout == PngLayout::Rgba ? TranslucentScene() : OpaqueScene(), options);
}

std::string WebP(bool lossless, bool alpha)
{
    WebPOptions options;
    options.lossless = lossless;
    return WriteWebP(alpha ? TranslucentScene() : OpaqueScene(), options);
}

// The alpha flag picks the scene as well as the option, so the two cannot disagree. A tileSize of
// 0 is what the strip rows use.
std::string Tiff(int compression, bool alpha = false, int tileSize = 0, bool grey = false)
{
    TiffOptions options;
    options.compression = compression;
    options.alpha = alpha;
    options.tileSize = tileSize;
    options.grey = grey;
    return WriteTiff(alpha ? TranslucentScene() : OpaqueScene(), options);
}

// The values that the TIFF Compression tag holds for these schemes.
constexpr int kNone = 1, kLzw = 5, kDeflate = 8;

// Writes one frame that fills the whole canvas at the origin, so no part of the canvas is left
// uncovered by it.
std::string Gif(const QImage& picture, bool interlaced = false)
{
    return WriteGif(picture.size(), { { picture, QPoint(0, 0), interlaced } });
}

// The tile sizes do not divide the picture evenly, so partly filled edge tiles are covered. With
// 96 the picture spans 6.67 tiles across and 4.17 down; with 64 it spans exactly 10 across but
// 6.25 down. Interlaced rows matter because their lines do not arrive from top to bottom, which a
// decoder that reduces as it reads has to cope with.
INSTANTIATE_TEST_SUITE_P(Formats, ReducedDecode,
    testing::Values(EncodedCase { "Png", RasterFormat::Png, [] { return Png(PngLayout::Rgb); }, false },
        EncodedCase { "Gif", RasterFormat::Gif, [] { return Gif(OpaqueScene()); }, false },
        EncodedCase { "GifInterlaced", RasterFormat::Gif, [] { return Gif(OpaqueScene(), true); }, false },
        EncodedCase { "GifTransparent", RasterFormat::Gif, [] { return Gif(TranslucentScene()); }, true },
        EncodedCase { "GifInterlacedTransparent", RasterFormat::Gif,
            [] { return Gif(TranslucentScene(), true); }, true },
        EncodedCase { "Bmp", RasterFormat::Bmp, [] { return SaveWithQt(OpaqueScene(), "BMP"); }, false },
        EncodedCase { "BmpPalette", RasterFormat::Bmp,
            [] { return SaveWithQt(OpaqueScene().convertToFormat(QImage::Format_Indexed8), "BMP"); }, false },
        EncodedCase { "BmpRunLength", RasterFormat::Bmp,
            [] {
                return WriteRunLengthBmp(kWidth, kHeight, [](int y, QRgb* row) {
                    // Copies a whole row as QRgb values, which needs the scene to have 32 bits a
                    // pixel and kWidth pixels a row.
                    std::copy_n(reinterpret_cast<const QRgb*>(OpaqueScene().constScanLine(y)), kWidth, row);
                });
            },
            false },
        EncodedCase { "IcoOfPng", RasterFormat::Ico, [] { return IcoOfPng(Png(PngLayout::Rgba)); }, true },
        EncodedCase { "TiffStrips", RasterFormat::Tiff, [] { return Tiff(kNone); }, false },
        EncodedCase { "TiffDeflate", RasterFormat::Tiff, [] { return Tiff(kDeflate); }, false },
        EncodedCase { "TiffLzwTranslucent", RasterFormat::Tiff, [] { return Tiff(kLzw, true); }, true },
        EncodedCase { "TiffTiles", RasterFormat::Tiff, [] { return Tiff(kDeflate, false, 96); }, false },
        EncodedCase {
            "TiffTilesTranslucent", RasterFormat::Tiff, [] { return Tiff(kNone, true, 64); }, true },
        EncodedCase { "TiffGrey", RasterFormat::Tiff, [] { return Tiff(kDeflate, false, 0, true); }, false },
        EncodedCase { "WebPLossy", RasterFormat::WebP, [] { return WebP(false, false); }, false },
        EncodedCase { "WebPLossyTranslucent", RasterFormat::WebP, [] { return WebP(false, true); }, true },
        EncodedCase { "WebPLossless", RasterFormat::WebP, [] { return WebP(true, false); }, false },
        EncodedCase { "WebPLosslessTranslucent", RasterFormat::WebP, [] { return WebP(true, true); }, true },
        EncodedCase { "PngTranslucent", RasterFormat::Png, [] { return Png(PngLayout::Rgba); }, true },
        EncodedCase { "PngGray", RasterFormat::Png, [] { return Png(PngLayout::Gray); }, false },
        EncodedCase { "Png16Bit", RasterFormat::Png, [] { return Png(PngLayout::Rgb16); }, false },
        EncodedCase { "PngPalette", RasterFormat::Png, [] { return Png(PngLayout::Palette); }, false },
        EncodedCase { "PngInterlaced", RasterFormat::Png, [] { return Png(PngLayout::Rgb, true); }, false },
        EncodedCase {
            "PngInterlacedTranslucent", RasterFormat::Png, [] { return Png(PngLayout::Rgba, true); }, true }),
    [](const auto& info) { return std::string(info.param.name); });

struct ProfileCase {
    const char* name;
    RasterFormat format;
    std::function<std::string()> bytes;
    // A default-constructed QColorSpace is invalid and stands for a file without a profile: the
    // result must then carry none, not an assumed sRGB.
    QColorSpace expected;
};

class ReducedDecodeProfile : public testing::TestWithParam<ProfileCase> { };

// The pixels stay in the file's colours; the profile says what they are.
TEST_P(ReducedDecodeProfile, IsAttachedToTheResult)
{
    const ProfileCase& row = GetParam();
    // The height decides here: 60 / 640 is 0.094 and 40 / 400 is 0.1, so the request is covered by
    // 64 x 40. A true reduction shows that the profile survives scaling.
    const QImage reduced = DecodeReduced(row.bytes(), row.format, 60, 40);
    EXPECT_EQ(reduced.colorSpace(), row.expected);
}

std::string DisplayP3Profile()
{
    // An ICC profile is binary and may hold zero bytes. The conversion goes by length, so they do
    // not end the string early.
    return QColorSpace(QColorSpace::DisplayP3).iccProfile().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, ReducedDecodeProfile,
    testing::Values(ProfileCase { "PngIcc", RasterFormat::Png,
                        [] {
                            PngOptions options;
                            options.iccProfile = DisplayP3Profile();
                            return WritePng(OpaqueScene(), options);
                        },
                        QColorSpace(QColorSpace::DisplayP3) },
        ProfileCase { "PngSrgbChunk", RasterFormat::Png,
            [] {
                PngOptions options;
                options.srgb = true;
                return WritePng(OpaqueScene(), options);
            },
            QColorSpace(QColorSpace::SRgb) },
        ProfileCase {
            "PngUntagged", RasterFormat::Png, [] { return WritePng(OpaqueScene()); }, QColorSpace() },
        ProfileCase { "WebPIcc", RasterFormat::WebP,
            [] {
                WebPOptions options;
                options.iccProfile = DisplayP3Profile();
                return WriteWebP(OpaqueScene(), options);
            },
            QColorSpace(QColorSpace::DisplayP3) },
        ProfileCase {
            "WebPUntagged", RasterFormat::WebP, [] { return WriteWebP(OpaqueScene()); }, QColorSpace() }),
    [](const auto& info) { return std::string(info.param.name); });

// A file that must be refused, with the start of the message expected. Comparing only the start
// leaves the decoder free to add details after it.
struct DamagedCase {
    const char* name;
    RasterFormat format;
    std::function<std::string()> bytes;
    const char* message; // its beginning
};

class ReducedDecodeDamaged : public testing::TestWithParam<DamagedCase> { };

TEST_P(ReducedDecodeDamaged, IsRefusedSayingWhy)
{
    const DamagedCase& row = GetParam();
    const std::string bytes = row.bytes();
    // 0 decodes at full size and 60 asks for a reduction, so damage has to be reported the same
    // way with and without scaling. The width is printed on failure to tell the two apart.
    for (const int minWidth : { 0, 60 }) {
        const std::string message
            = InvalidGraphicMessage([&] { DecodeReduced(bytes, row.format, minWidth, 0); });
        EXPECT_TRUE(message.starts_with(row.message)) << "at " << minWidth << ": " << message;
    }
}

// Noise leaves compression little to work with, so the files stay long and halving or overwriting
// their data loses real picture content.
QImage NoisyScene()
{
    QImage scene = Noise(kWidth, kHeight);
    return scene;
}

// The messages keep several kinds of damage apart: a file that ends early is truncated, a file
// whose picture data fails is corrupt, another format's bytes are invalid, and excessive
// dimensions are too large. The rows that cut at a fixed length need a longer file to start with,
// as substr would otherwise return it whole and undamaged.
INSTANTIATE_TEST_SUITE_P(Formats, ReducedDecodeDamaged,
    testing::Values(DamagedCase { "PngCut", RasterFormat::Png,
                        [] { return WritePng(OpaqueScene()).substr(0, 2000); }, "PNG file is truncated" },
        DamagedCase { "PngWithHalfItsImageData", RasterFormat::Png,
            [] { return PngWithHalfItsImageData(WritePng(NoisyScene())); }, "PNG image data is corrupt" },
        DamagedCase { "PngOfAnotherFormat", RasterFormat::Png,
            [] { return SaveWithQt(OpaqueScene(), "BMP"); }, "Invalid PNG image" },
        DamagedCase { "PngClaimingTooMuch", RasterFormat::Png,
            [] { return WithPngSize(WritePng(OpaqueScene()), 70000, 70000); },
            "PNG image too large (70000 x 70000)" },
        DamagedCase { "WebPCut", RasterFormat::WebP, [] { return WriteWebP(OpaqueScene()).substr(0, 900); },
            "WebP file is truncated" },
        DamagedCase { "WebPWithGarbledData", RasterFormat::WebP,
            [] {
                WebPOptions options;
                options.lossless = true;
                std::string webp = WriteWebP(NoisyScene(), options);
                // Overwrites bytes in place, so the file keeps its length and the lengths it
                // declares still hold. That is why the expected complaint is about corrupt data
                // and not a truncated file.
                std::fill_n(webp.begin() + 26, 64, '\xFF'); // after the bitstream's header
                return webp;
            },
            "WebP image data is corrupt" },
        DamagedCase { "TiffWithAShortStrip", RasterFormat::Tiff,
            [] { return TiffWithShortStrip(OpaqueScene()); }, "TIFF image data is corrupt" },
        DamagedCase { "TiffCut", RasterFormat::Tiff, [] { return Tiff(kDeflate).substr(0, 3000); },
            "TIFF file is truncated" },
        DamagedCase { "TiffOfAnotherFormat", RasterFormat::Tiff, [] { return WritePng(OpaqueScene()); },
            "Invalid TIFF image" },
        DamagedCase { "GifWithHalfItsImageData", RasterFormat::Gif,
            [] { return GifWithHalfItsImageData(Gif(NoisyScene())); }, "GIF image data is corrupt" },
        DamagedCase { "GifInterlacedWithHalfItsImageData", RasterFormat::Gif,
            [] { return GifWithHalfItsImageData(Gif(NoisyScene(), true)); }, "GIF image data is corrupt" },
        DamagedCase { "GifCut", RasterFormat::Gif, [] { return Gif(NoisyScene()).substr(0, 5000); },
            "GIF file is truncated" },
        DamagedCase { "GifScreenTooLarge", RasterFormat::Gif,
            [] {
                std::string gif = Gif(OpaqueScene());
                // Bytes 6 to 9 of a GIF hold the screen's width and height, two little-endian
                // bytes each. All bits set gives 65535 for both, as the message repeats.
                gif[6] = gif[7] = gif[8] = gif[9] = '\xFF';
                return gif;
            },
            "GIF image too large (65535 x 65535)" },
        DamagedCase { "GifOfAnotherFormat", RasterFormat::Gif, [] { return WritePng(OpaqueScene()); },
            "Invalid GIF image" },
        DamagedCase { "BmpRunLengthCut", RasterFormat::Bmp,
            [] {
                const std::string bmp = WriteRunLengthBmp(kWidth, kHeight, [](int y, QRgb* row) {
                    // The temporary picture lives until the end of this statement, so the copy is
                    // finished before its scan line goes away.
                    std::copy_n(reinterpret_cast<const QRgb*>(NoisyScene().constScanLine(y)), kWidth, row);
                });
                // The headers at the front stay whole while the run-length data breaks off, so the
                // reader meets the end while decoding rows.
                return bmp.substr(0, bmp.size() / 2);
            },
            "BMP file is truncated" },
        DamagedCase { "WebPOfAnotherFormat", RasterFormat::WebP, [] { return WritePng(OpaqueScene()); },
            "Invalid WebP image" }),
    [](const auto& info) { return std::string(info.param.name); });

struct AnimationCase {
    const char* name;
    RasterFormat format;
    // An animation of the canvas's size whose first frame is frame, at offset.
    std::function<std::string(QSize canvas, const QImage& frame, QPoint offset)> bytes;
};

class ReducedDecodeAnimation : public testing::TestWithParam<AnimationCase> { };

// An animation's first frame is shown on its canvas, the rest of which is transparent.
TEST_P(ReducedDecodeAnimation, ShowsTheFirstFrameInItsPlaceOnTheCanvas)
{
    // Half the canvas in each direction and placed at (160, 100), the frame leaves margins of 160
    // at the sides and 100 above and below. A frame put at the origin or stretched to the canvas
    // would show at once.
    const QImage frame = Bands(320, 200, { kRed, kGreen, kBlue });
    const std::string bytes = GetParam().bytes(QSize(kWidth, kHeight), frame, QPoint(160, 100));
    QImage expected(kWidth, kHeight, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so the margins must be cleared before the frame is
    // drawn.
    expected.fill(Qt::transparent);
    // The painter is a temporary that finishes at the end of this statement, before the picture is
    // read.
    QPainter(&expected).drawImage(160, 100, frame);

    const QImage full = DecodeReduced(bytes, GetParam().format, 0, 0);
    ASSERT_EQ(full.size(), expected.size());
    // Compared pixel for pixel, margins included, as no scaling is involved at full size.
    EXPECT_EQ(AsShown(full), AsShown(expected));
    // Only the width is asked for; 160 / 640 is a quarter, which makes the height 100. The size is
    // that of the canvas reduced, not of the frame.
    const QImage reduced = DecodeReduced(bytes, GetParam().format, 160, 0);
    ASSERT_EQ(reduced.size(), QSize(160, 100));
    EXPECT_GE(picture_difference::Psnr(AsShown(reduced),
                  AsShown(expected.scaled(160, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))),
        30);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReducedDecodeAnimation,
    testing::Values(AnimationCase { "WebP", RasterFormat::WebP, WriteAnimatedWebP },
        AnimationCase { "Gif", RasterFormat::Gif,
            [](QSize canvas, const QImage& frame, QPoint offset) {
                // The second frame covers the canvas in opaque red, so composing it over the
                // first, or taking the last frame, would turn the transparent margins red.
                QImage second(canvas, QImage::Format_RGB32);
                second.fill(Qt::red);
                return WriteGif(canvas, { { frame, offset }, { second, QPoint(0, 0) } });
            } }),
    [](const auto& info) { return std::string(info.param.name); });

enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft };

// One value of the TIFF Orientation tag and the corner to which it brings the stored top left
// corner.
struct OrientationCase {
    const char* name;
    int orientation;
    Corner marked; // where the stored picture's top left corner stands upright
};

class ReducedDecodeOrientation : public testing::TestWithParam<OrientationCase> { };

// Gives a point two pixels in from both edges of the corner, such as (37, 22) at the bottom right
// of 40 x 25. This keeps clear of the blurred border between the colours, and needs an image of at
// least 3 x 3.
QPoint PointIn(const QImage& image, Corner corner)
{
    const int right = image.width() - 3, bottom = image.height() - 3;
    switch (corner) {
    case Corner::TopLeft:
        return { 2, 2 };
    case Corner::TopRight:
        return { right, 2 };
    case Corner::BottomRight:
        return { right, bottom };
    case Corner::BottomLeft:
        // Leaves the switch for the return below it, so that the function ends in a return on
        // every path.
        break;
    }
    return { 2, bottom };
}

// A TIFF stored 160 x 100 with its top left corner red, read at a quarter of its size.
TEST_P(ReducedDecodeOrientation, StandsUpright)
{
    const OrientationCase& row = GetParam();
    QImage stored(160, 100, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    // The red patch is a quarter of each side, about 10 x 6 pixels after the reduction, which
    // leaves the sampled point well inside it.
    QPainter(&stored).fillRect(0, 0, 40, 25, Qt::red);
    TiffOptions options;
    options.orientation = row.orientation;
    const std::string tiff = WriteTiff(stored, options);
    // Orientations 5 to 8 swap rows and columns, so width and height change places. Orientations 1
    // and 5 mark the same corner, as do 2 and 6, 3 and 7, and 4 and 8; in this test the size tells
    // them apart.
    const bool turned = row.orientation >= 5;
    const QSize upright = turned ? QSize(100, 160) : QSize(160, 100);
    const platform::codecs::RasterInfo info = ReadRasterInfo(tiff, RasterFormat::Tiff);
    // The size reported beforehand must already be the upright one, since callers would derive
    // their request from it.
    EXPECT_EQ(QSize(info.width, info.height), upright);
    const QImage image = DecodeReduced(tiff, RasterFormat::Tiff, upright.width() / 4, upright.height() / 4);
    ASSERT_EQ(image.size(), upright / 4);
    // An exact colour can be expected because the point lies in a flat area, where averaging
    // neighbours changes nothing.
    EXPECT_EQ(image.pixel(PointIn(image, row.marked)), 0xFFFF0000u);
    // The three other corners must be blue, which rules out a red area that is too large or
    // repeated.
    for (const Corner other : { Corner::TopLeft, Corner::TopRight, Corner::BottomRight, Corner::BottomLeft })
        if (other != row.marked) {
            EXPECT_EQ(image.pixel(PointIn(image, other)), 0xFF0000FFu);
        }
}

INSTANTIATE_TEST_SUITE_P(Tiff, ReducedDecodeOrientation,
    testing::Values(OrientationCase { "TopLeft", 1, Corner::TopLeft },
        OrientationCase { "TopRight", 2, Corner::TopRight },
        OrientationCase { "BottomRight", 3, Corner::BottomRight },
        OrientationCase { "BottomLeft", 4, Corner::BottomLeft },
        OrientationCase { "LeftTop", 5, Corner::TopLeft },
        OrientationCase { "RightTop", 6, Corner::TopRight },
        OrientationCase { "RightBottom", 7, Corner::BottomRight },
        OrientationCase { "LeftBottom", 8, Corner::BottomLeft }),
    [](const auto& info) { return std::string(info.param.name); });

// The reduced-resolution page is told apart by its colour: green where the full page is the scene.
TEST(ReducedDecodeTiffPages, TakeTheReducedPageWhenItIsLargeEnough)
{
    // A quarter of the scene's 640 x 400, so both pages have the same aspect.
    QImage reduced(160, 100, QImage::Format_RGB32);
    reduced.fill(Qt::green);
    TiffOptions options;
    options.reduced = reduced;
    const std::string tiff = WriteTiff(OpaqueScene(), options);
    // The request comes to 120 x 75, which the 160 x 100 page covers, so its green must appear
    // after a further reduction.
    EXPECT_EQ(DecodeReduced(tiff, RasterFormat::Tiff, 120, 68).pixel(60, 30), 0xFF00FF00u);
    // A request of exactly the page's size still counts as covered and needs no scaling.
    EXPECT_EQ(DecodeReduced(tiff, RasterFormat::Tiff, 160, 100).size(), QSize(160, 100));
    EXPECT_EQ(DecodeReduced(tiff, RasterFormat::Tiff, 160, 100).pixel(80, 50), 0xFF00FF00u);
    // 200 is wider than the small page, so the full page has to be read and reduced; enlarging the
    // green page would fail the comparison.
    const QImage larger = DecodeReduced(tiff, RasterFormat::Tiff, 200, 0);
    EXPECT_GE(
        picture_difference::Psnr(AsShown(larger),
            AsShown(OpaqueScene().scaled(larger.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation))),
        30);
    // With nothing asked the full page is wanted, even though a smaller one is there.
    EXPECT_EQ(DecodeReduced(tiff, RasterFormat::Tiff, 0, 0).size(), QSize(kWidth, kHeight));
}

// An icon's bitmap entry: its colours, and its mask or alpha making the rest transparent.
TEST(ReducedDecodeIco, ReducesABitmapEntryWithItsTransparency)
{
    const QImage icon = Scene(256, 256, true);
    const std::string ico = SaveWithQt(icon, "ICO");
    const QImage full = DecodeReduced(ico, RasterFormat::Ico, 0, 0);
    ASSERT_EQ(full.size(), icon.size());
    EXPECT_EQ(full.format(), QImage::Format_ARGB32_Premultiplied);
    // Alpha must come through exactly at full size; the colours are compared on the reduced
    // picture below.
    EXPECT_EQ(MeanAlphaDifference(AsShown(full), AsShown(icon)), 0);
    const QImage reduced = DecodeReduced(ico, RasterFormat::Ico, 64, 64);
    ASSERT_EQ(reduced.size(), QSize(64, 64));
    const QImage expected = AsShown(icon.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    EXPECT_GE(picture_difference::Psnr(expected, AsShown(reduced)), 30);
    EXPECT_LE(MeanAlphaDifference(expected, AsShown(reduced)), 2);
}

// What libtiff says of a page after the first, here that it cannot be found, is no damage of the first.
TEST(ReducedDecodeTiffPages, ReadTheFirstPageWhateverFollowsIt)
{
    std::string tiff = WriteTiff(OpaqueScene());
    // A TIFF keeps the offset of its first directory in bytes 4 to 7, read here as little-endian.
    // The casts to unsigned stop a negative char from spreading its sign over the other bytes, and
    // the top byte is widened first because shifting it by 24 could overflow an int.
    const std::size_t directory = static_cast<std::uint8_t>(tiff[4]) | static_cast<std::uint8_t>(tiff[5]) << 8
        | static_cast<std::uint8_t>(tiff[6]) << 16
        | static_cast<std::uint32_t>(static_cast<std::uint8_t>(tiff[7])) << 24;
    // A directory starts with a two-byte count of its entries.
    const std::size_t entries
        = static_cast<std::uint8_t>(tiff[directory]) | static_cast<std::uint8_t>(tiff[directory + 1]) << 8;
    // After the count come 12 bytes an entry and then the offset of the next directory. With 10
    // entries that offset stands 2 + 120 = 122 bytes after the directory's start.
    PutLittleEndian32(tiff, directory + 2 + entries * 12, 0x7FFFFF00); // the next page, far beyond the file
    const QImage reduced = DecodeReduced(tiff, RasterFormat::Tiff, 120, 68);
    EXPECT_EQ(reduced.size(), QSize(120, 75));
}

struct SizeCase {
    const char* name;
    QSize source;
    // Zero puts no demand on that side.
    int minWidth, minHeight;
    QSize expected;
};

class ReducedSize : public testing::TestWithParam<SizeCase> { };

TEST_P(ReducedSize, IsTheSmallestOfTheAspectThatCoversTheRequest)
{
    const SizeCase& row = GetParam();
    // The qualified name is needed, as ReducedSize alone means the fixture class here.
    EXPECT_EQ(platform::codecs::ReducedSize(row.source, row.minWidth, row.minHeight), row.expected);
}

// The larger of the two factors decides: for 640 x 400, 120 / 640 = 0.1875 beats 68 / 400 = 0.17,
// and 400 * 0.1875 = 75. When either side asks for more than the picture has, the full size is
// returned, as for 64 x 400 with a width of 120. The row that asks for 1 x 1 of 8000 x 8000
// expects 2 x 2, so a result may exceed the bare request.
INSTANTIATE_TEST_SUITE_P(Sizes, ReducedSize,
    testing::Values(SizeCase { "WidthBinds", { 640, 400 }, 120, 68, { 120, 75 } },
        SizeCase { "HeightBinds", { 400, 640 }, 120, 68, { 120, 192 } },
        SizeCase { "HeightAlone", { 640, 400 }, 0, 100, { 160, 100 } },
        SizeCase { "LargerThanThePicture", { 64, 40 }, 120, 68, { 64, 40 } },
        SizeCase { "OneSideLarger", { 64, 400 }, 120, 68, { 64, 400 } },
        SizeCase { "NothingAsked", { 640, 400 }, 0, 0, { 640, 400 } },
        SizeCase { "Thin", { 8000, 2 }, 0, 1, { 4000, 1 } },
        SizeCase { "OnePixelOfAHugePicture", { 8000, 8000 }, 1, 1, { 2, 2 } },
        SizeCase { "WideByHeight", { 4000, 3000 }, 120, 120, { 160, 120 } },
        SizeCase { "TallByWidth", { 3000, 4000 }, 120, 120, { 120, 160 } },
        SizeCase { "WidthAlone", { 320, 240 }, 80, 0, { 80, 60 } },
        SizeCase { "RoundedUp", { 333, 100 }, 100, 0, { 100, 31 } },
        SizeCase { "ThinSideKeepsAPixel", { 1000, 1 }, 500, 0, { 500, 1 } },
        SizeCase { "ItsOwnSize", { 320, 240 }, 320, 240, { 320, 240 } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
