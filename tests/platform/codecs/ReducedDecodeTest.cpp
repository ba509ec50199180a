// Raster pictures decoded near the size they are shown at: what the header tells, the size a
// reduced decode gives for each format, what it keeps of the picture, and the formats this build
// cannot read.

#include "ReducedDecode_p.h"

#include "NamedRows.h"
#include "TestPictures.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <functional>

using namespace codectest;
using platform::codecs::DecodeReduced;
using platform::codecs::RasterFormat;
using platform::codecs::ReadRasterInfo;
using platform::codecs::ReducedDecodePeakBytes;

namespace {

using testsupport::PrintTo;

// 240 x 160, red, green and blue bands: wide enough that a scaled band keeps its colour, small
// enough for an icon.
const QImage& Picture()
{
    static const QImage picture = Bands(240, 160, { kRed, kGreen, kBlue });
    return picture;
}

struct FormatCase {
    const char* name;
    RasterFormat format;
    std::function<std::string(const QImage&)> encode;
};

const FormatCase kFormats[] = {
    { "Png", RasterFormat::Png, [](const QImage& image) { return SaveWithQt(image, "PNG"); } },
    { "Gif", RasterFormat::Gif, [](const QImage& image) { return GifOf({ image }); } },
    { "WebP", RasterFormat::WebP, [](const QImage& image) { return SaveWithQt(image, "WEBP", 100); } },
    { "Tiff", RasterFormat::Tiff, [](const QImage& image) { return SaveWithQt(image, "TIFF"); } },
    { "Bmp", RasterFormat::Bmp, [](const QImage& image) { return SaveWithQt(image, "BMP"); } },
    { "Ico", RasterFormat::Ico, [](const QImage& image) { return SaveWithQt(image, "ICO"); } },
};

class ReducedDecode : public testing::TestWithParam<FormatCase> { };

TEST_P(ReducedDecode, TheHeaderTellsThePicturesSize)
{
    const auto info = ReadRasterInfo(GetParam().encode(Picture()), GetParam().format);
    EXPECT_EQ(info.width, 240);
    EXPECT_EQ(info.height, 160);
}

// The smallest size of the picture's aspect that covers what is asked; never more than the
// picture, which both 0 ask for whole.
TEST_P(ReducedDecode, GivesTheSmallestSizeThatCoversWhatIsAskedWithItsBands)
{
    const std::string bytes = GetParam().encode(Picture());
    struct Asked {
        int minWidth, minHeight, width, height;
    };
    for (const Asked asked : { Asked { 0, 0, 240, 160 }, Asked { 90, 10, 90, 60 }, Asked { 10, 50, 75, 50 },
             Asked { 100, 50, 100, 67 }, Asked { 480, 320, 240, 160 }, Asked { 480, 10, 240, 160 } }) {
        SCOPED_TRACE(std::to_string(asked.minWidth) + " x " + std::to_string(asked.minHeight));
        const QImage image = DecodeReduced(bytes, GetParam().format, asked.minWidth, asked.minHeight);
        EXPECT_EQ(image.size(), QSize(asked.width, asked.height));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        const int y = image.height() / 2;
        EXPECT_EQ(image.pixel(image.width() / 6, y), kRed);
        EXPECT_EQ(image.pixel(image.width() / 2, y), kGreen);
        EXPECT_EQ(image.pixel(image.width() * 5 / 6, y), kBlue);
        EXPECT_GE(ReducedDecodePeakBytes(ReadRasterInfo(bytes, GetParam().format), GetParam().format,
                      asked.minWidth, asked.minHeight),
            std::size_t(image.sizeInBytes()))
            << "at least the result itself";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReducedDecode, testing::ValuesIn(kFormats), [](const auto& info) { return info.param.name; });

TEST(ReducedDecodeKeeps, TransparencyPremultipliedAndTheFilesColourSpaceAttached)
{
    const QImage translucent = Bands(30, 20, { kRed, 0x8000FF00, 0x00000000 }, QImage::Format_ARGB32);
    const std::string png = SaveWithQt(translucent, "PNG");
    EXPECT_TRUE(ReadRasterInfo(png, RasterFormat::Png).hasAlpha);
    const QImage shown = DecodeReduced(png, RasterFormat::Png, 15, 10);
    EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(shown.pixel(2, 5)), 0xFF);
    EXPECT_EQ(qAlpha(shown.pixel(7, 5)), 0x80);
    EXPECT_EQ(qAlpha(shown.pixel(12, 5)), 0);

    QImage tagged = Bands(30, 20, { 0xFF286450, 0xFF286450, 0xFF286450 });
    tagged.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QImage reduced = DecodeReduced(SaveWithQt(tagged, "PNG"), RasterFormat::Png, 15, 10);
    EXPECT_EQ(reduced.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(reduced.pixel(7, 5), 0xFF286450u) << "the pixels left in the file's colours";
}

// Formats whose libraries this build does not have are refused by every entry, saying so.
TEST(ReducedDecodeRefuses, FormatsThisBuildCannotRead)
{
    const std::string bytes = SaveWithQt(Picture(), "PNG");
    for (const auto& [format, message] :
        { std::pair { RasterFormat::Heif, "HEIF images are not supported in this build" },
            std::pair { RasterFormat::Raw, "RAW images are not supported in this build" },
            std::pair { RasterFormat::Jxl, "JPEG XL images are not supported in this build" } }) {
        EXPECT_EQ(InvalidGraphicMessage([&] { ReadRasterInfo(bytes, format); }), message);
        EXPECT_EQ(InvalidGraphicMessage([&] { DecodeReduced(bytes, format, 10, 10); }), message);
        EXPECT_EQ(InvalidGraphicMessage([&] {
            ReducedDecodePeakBytes({ 240, 160 }, format, 10, 10);
        }),
            message);
    }
}

TEST(ReducedDecodeRefuses, BytesOfAnotherFormatOrCutShort)
{
    const std::string png = SaveWithQt(Picture(), "PNG");
    EXPECT_EQ(InvalidGraphicMessage([&] { ReadRasterInfo(SaveWithQt(Picture(), "BMP"), RasterFormat::Png); }),
        "Invalid PNG image");
    EXPECT_EQ(InvalidGraphicMessage(
                  [&] { DecodeReduced(png.substr(0, png.size() - 12), RasterFormat::Png, 10, 10); }),
        "PNG file is truncated");
    EXPECT_EQ(
        InvalidGraphicMessage([&] { DecodeReduced(png, RasterFormat::Gif, 10, 10); }), "Invalid GIF image");
}

} // namespace
