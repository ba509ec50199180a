// PNG, GIF, WebP and TIFF through Qt's readers: what they show, and the files cut short or
// claiming too much that are refused before anything is decoded.

#include "ImageCodecs_p.h"
#include "NamedRows.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace codectest;
using platform::codecs::DecodeWithReader;
using platform::codecs::ReaderFormat;

namespace {

using testsupport::PrintTo;

// Built on the first call and kept until the program ends, so the case tables can hold its
// address.
const QImage& Opaque()
{
    static const QImage picture = Bands(15, 9, { kRed, kGreen, kBlue });
    return picture;
}

// The colours survive premultiplying exactly: full green at alpha 128 is stored as 128 and comes
// back as 255, and the transparent band is all zeros already. The comparison can therefore demand
// equal pixels.
const QImage& Translucent()
{
    static const QImage picture = Bands(15, 9, { kRed, 0x8000FF00, 0x00000000 }, QImage::Format_ARGB32);
    return picture;
}

struct ShownCase {
    const char* name;
    ReaderFormat format;
    // A function, so the file is encoded when its test runs and not when the table is built.
    std::function<std::string()> bytes;
    // Not owned; points to one of the two static pictures above.
    const QImage* expected;
    // The format the decoder itself must return, checked before the pixels are converted for
    // comparison.
    QImage::Format kept;
};

class ReaderFormatShown : public testing::TestWithParam<ShownCase> { };

// Opaque pictures are kept in 32 bits, translucent ones premultiplied, as the canvas draws them.
TEST_P(ReaderFormatShown, DecodesToThePictureWritten)
{
    const ShownCase& row = GetParam();
    const QImage image = DecodeWithReader(row.bytes(), row.format);
    EXPECT_EQ(image.format(), row.kept);
    // QImage's comparison treats different formats as different pictures, so both sides are
    // brought to unmultiplied ARGB32 first.
    EXPECT_EQ(
        image.convertToFormat(QImage::Format_ARGB32), row.expected->convertToFormat(QImage::Format_ARGB32));
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReaderFormatShown,
    testing::Values(ShownCase { "Png", ReaderFormat::Png, [] { return SaveWithQt(Opaque(), "PNG"); },
                        &Opaque(), QImage::Format_RGB32 },
        ShownCase { "PngTranslucent", ReaderFormat::Png, [] { return SaveWithQt(Translucent(), "PNG"); },
            &Translucent(), QImage::Format_ARGB32_Premultiplied },
        ShownCase { "GifFirstFrame", ReaderFormat::Gif,
            [] {
                // Mirrored left to right, the second frame swaps red and blue and cannot pass for
                // the first.
                return GifOf({ Opaque(), Opaque().mirrored(true, false) });
            },
            &Opaque(), QImage::Format_RGB32 },
        ShownCase { "WebPLossless", ReaderFormat::WebP, [] { return SaveWithQt(Opaque(), "WEBP", 100); },
            &Opaque(), QImage::Format_RGB32 },
        ShownCase { "Tiff", ReaderFormat::Tiff, [] { return SaveWithQt(Opaque(), "TIFF"); }, &Opaque(),
            QImage::Format_RGB32 },
        ShownCase { "TiffTranslucent", ReaderFormat::Tiff, [] { return SaveWithQt(Translucent(), "TIFF"); },
            &Translucent(), QImage::Format_ARGB32_Premultiplied }),
    [](const auto& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    ReaderFormat format;
    std::function<std::string()> bytes;
    // Compared as a whole, so a change in the wording of a message has to be made here too.
    const char* message;
};

class ReaderFormatRefused : public testing::TestWithParam<RefusedCase> { };

TEST_P(ReaderFormatRefused, IsRefusedSayingWhy)
{
    // GetParam() is static, which is why the lambda needs no capture.
    EXPECT_EQ(InvalidGraphicMessage([] { DecodeWithReader(GetParam().bytes(), GetParam().format); }),
        GetParam().message);
}

// The count removed must not exceed the size; the subtraction would wrap and the whole file would
// come back uncut.
std::string Cut(const std::string& bytes, std::size_t removed)
{
    return bytes.substr(0, bytes.size() - removed);
}

std::string Png()
{
    return SaveWithQt(Opaque(), "PNG");
}

// Two frames, so that a cut near the end falls after a complete first frame: a picture could be
// shown, and the file is refused all the same.
std::string Gif()
{
    return GifOf({ Opaque(), Opaque() });
}

std::string WebP()
{
    return SaveWithQt(Opaque(), "WEBP", 100);
}

std::string Tiff()
{
    return SaveWithQt(Opaque(), "TIFF");
}

// The 12 bytes cut from the PNG are its closing IEND chunk: length, type and checksum of 4 bytes
// each, with no data. The single byte cut from the GIF is its trailer.
INSTANTIATE_TEST_SUITE_P(Codecs, ReaderFormatRefused,
    testing::Values(
        RefusedCase { "PngEmpty", ReaderFormat::Png, [] { return std::string(); }, "Invalid PNG image" },
        RefusedCase { "PngThatIsABmp", ReaderFormat::Png, [] { return SaveWithQt(Opaque(), "BMP"); },
            "Invalid PNG image" },
        RefusedCase {
            "PngWithoutItsEnd", ReaderFormat::Png, [] { return Cut(Png(), 12); }, "PNG file is truncated" },
        RefusedCase { "PngCutInItsImageData", ReaderFormat::Png, [] { return Png().substr(0, 60); },
            "PNG file is truncated" },
        RefusedCase { "PngClaimingTooMuch", ReaderFormat::Png,
            [] {
                std::string png = Png();
                // The width stands at offset 16, after the 8-byte signature and the length and
                // type of the IHDR chunk. The chunk's checksum is left as it was and no longer
                // fits.
                PutBigEndian32(png, 16, 70000);
                return png;
            },
            "Invalid PNG image: IHDR: CRC error" }, // libpng checks the header's checksum first
        RefusedCase { "GifWithoutItsTrailer", ReaderFormat::Gif, [] { return Cut(Gif(), 1); },
            "GIF file is truncated" },
        RefusedCase { "GifCutInItsSecondFrame", ReaderFormat::Gif, [] { return Cut(Gif(), 40); },
            "GIF file is truncated" },
        RefusedCase { "GifWithoutAFrame", ReaderFormat::Gif, [] { return Gif().substr(0, 13 + 3 * 0) + ";"; },
            "Invalid GIF image" },
        RefusedCase { "GifScreenTooLarge", ReaderFormat::Gif,
            [] {
                std::string gif = Gif();
                // The logical screen's width and height are two little-endian 16-bit numbers right
                // after the 6-byte signature; all bits set makes each 65535.
                gif[6] = gif[7] = gif[8] = gif[9] = '\xFF';
                return gif;
            },
            "GIF image too large (65535 x 65535)" },
        RefusedCase {
            "WebPCut", ReaderFormat::WebP, [] { return Cut(WebP(), 1); }, "WebP file is truncated" },
        RefusedCase { "WebPThatIsRiffAudio", ReaderFormat::WebP,
            [] {
                std::string wave = WebP();
                // Bytes 8 to 11 name the kind of RIFF file. Replacing four letters by four keeps
                // the length in the header true, so only the kind is wrong.
                wave.replace(8, 4, "WAVE");
                return wave;
            },
            "Invalid WebP image" },
        RefusedCase { "TiffCutInItsStrip", ReaderFormat::Tiff, [] { return Tiff().substr(0, 200); },
            "TIFF file is truncated" },
        RefusedCase { "TiffWithoutItsDirectory", ReaderFormat::Tiff, [] { return Tiff().substr(0, 8); },
            "TIFF file is truncated" }),
    [](const auto& info) { return info.param.name; });

// A logical screen larger than the first frame shows its background, transparent, where the frame
// leaves it; the reader would paint it black.
TEST(ReaderFormatShownGif, TheScreenAroundTheFirstFrameIsTransparent)
{
    std::string gif = GifOf({ Opaque() });
    gif[8] = 12; // the screen's height, 9 in the frame
    gif[9] = 0;
    const QImage image = DecodeWithReader(gif, ReaderFormat::Gif);
    ASSERT_EQ(image.size(), QSize(15, 12));
    // The frame itself is opaque; the uncovered rows are what calls for an alpha channel.
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.pixel(2, 4), kRed);
    EXPECT_EQ(image.pixel(12, 8), kBlue);
    // The frame fills rows 0 to 8, so these are the first and the last row outside it.
    for (const int y : { 9, 11 })
        EXPECT_EQ(qAlpha(image.pixel(7, y)), 0) << "row " << y;
}

} // namespace
