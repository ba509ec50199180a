/*
 * Builds small sample pictures in memory, as file bytes, for the tests to write out whole, cut
 * short, damaged or under a wrong extension. SamplesOf is the way in: its first call makes the
 * samples of all the formats, and later calls return references to the same lists. Most samples
 * come from shared encoders and builders, while the run-length BMPs and the PNG icon are assembled
 * here field by field. The format's enum value is the index into the extension, name and sample
 * tables, so all three must keep the order of the enum.
 */
#include "PictureSamples.h"

#include "MetafileBuilders.h"
#include "TestPictures.h"

#include <QImage>

#include <cstdint>
#include <stdexcept>

namespace robustness {
namespace {

using codectest::EncodeWithLibjpeg;
using codectest::GifOf;
using codectest::Noise;
using codectest::Progression;
using codectest::Samples;
using codectest::SaveWithQt;
using metafile_builders::ByteWriter;

// ---- run-length encoded BMP, which Qt reads but does not write

enum class RunLength { EightBit = 1, FourBit = 2 };

// Each row: a run over the first columns (one index), then the rest given literally.
std::string RunLengthRows(const QImage& indexed, RunLength kind)
{
    // The run repeats the row's first index, so the picture loses its own first six columns. The
    // width must leave 3 to 255 literal pixels, since counts 0, 1 and 2 after a zero byte are
    // codes of their own. Widths 29 and 31 leave 23 and 25.
    constexpr int kRunLength = 6;
    const bool fourBit = kind == RunLength::FourBit;
    std::string data;
    // A BMP of positive height stores its bottom row first.
    for (int y = indexed.height() - 1; y >= 0; --y) {
        const uchar* row = indexed.constScanLine(y);
        data += static_cast<char>(kRunLength);
        // Four-bit runs alternate between the two halves of the byte, so index 5 is written as
        // 0x55 to give one colour.
        data += static_cast<char>(fourBit ? row[0] << 4 | row[0] : row[0]);
        const int literal = indexed.width() - kRunLength;
        data += '\0';
        data += static_cast<char>(literal);
        std::string pixels;
        // With four bits, an even position starts a byte with its high half and the next pixel
        // fills the low half: 25 pixels take 13 bytes.
        for (int x = kRunLength; x < indexed.width(); ++x) {
            if (!fourBit)
                pixels += static_cast<char>(row[x]);
            else if ((x - kRunLength) % 2 == 0)
                pixels += static_cast<char>(row[x] << 4);
            else
                pixels.back() = static_cast<char>(pixels.back() | row[x]);
        }
        // Literal data must end on a 16-bit boundary: 13 bytes become 14, and 23 become 24.
        // Without the padding a reader would take the next code from the wrong byte.
        if (pixels.size() % 2 != 0)
            pixels += '\0';
        data += pixels;
        data += std::string("\0\0", 2); // end of line
    }
    // The length is given because a plain literal would end at its first zero byte.
    return data + std::string("\0\1", 2); // end of bitmap
}

std::string RunLengthBmp(int width, int height, RunLength kind)
{
    const int colours = kind == RunLength::FourBit ? 16 : 256;
    QList<QRgb> palette;
    // Red rises with the index, so no two entries are equal. With 16 colours, entry 1 is (17, 97,
    // 238).
    for (int i = 0; i < colours; ++i)
        palette.push_back(qRgb(i * 255 / (colours - 1), (i * 97) % 256, 255 - i * 255 / (colours - 1)));
    // The image keeps one byte per pixel even for 16 colours. The short palette is what holds each
    // index below 16, so that it fits in half a byte.
    const QImage indexed = Noise(width, height).convertToFormat(QImage::Format_Indexed8, palette);
    const std::string rows = RunLengthRows(indexed, kind);
    constexpr std::uint32_t kHeaders = 14 + 40;
    // For 16 colours the pixels start at 54 + 64 = 118, for 256 at 54 + 1024 = 1078.
    const std::uint32_t pixelOffset = kHeaders + 4 * static_cast<std::uint32_t>(colours);
    ByteWriter bmp;
    bmp.Bytes("BM").U32(pixelOffset + static_cast<std::uint32_t>(rows.size())).U32(0).U32(pixelOffset);
    bmp.U32(40).I32(width).I32(height).U16(1).U16(kind == RunLength::FourBit ? 4 : 8);
    // The enum's value is written as the header's compression code, so 1 and 2 must not change.
    bmp.U32(static_cast<std::uint32_t>(kind)).U32(static_cast<std::uint32_t>(rows.size()));
    bmp.U32(2835).U32(2835).U32(static_cast<std::uint32_t>(colours)).U32(0);
    // The mask clears the alpha that qRgb sets, since the fourth byte of a palette entry is
    // reserved.
    for (const QRgb colour : palette)
        bmp.U32(colour & 0xFFFFFF);
    return bmp.Bytes(rows).Data();
}

// ---- an icon whose one entry is a PNG

std::string PngIcon(int side)
{
    const std::string png = SaveWithQt(Noise(side, side), "PNG");
    ByteWriter icon;
    icon.U16(0).U16(1).U16(1);
    // The entry holds each side in one byte, so the side must stay below 256. The braces keep the
    // zero bytes, which a string literal would not.
    icon.Bytes(std::string { static_cast<char>(side), static_cast<char>(side), 0, 0 });
    icon.U16(1).U16(32).U32(static_cast<std::uint32_t>(png.size())).U32(6 + 16);
    return icon.Bytes(png).Data();
}

std::vector<PictureSample> MakeSamples(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg:
        // The first sample of a format stands for it in many tests, and the metafile helper tests
        // expect this one to be 48 wide.
        return { { "baseline", SaveWithQt(Noise(48, 32), "JPG", 90) },
            { "progressive", EncodeWithLibjpeg(Samples(Noise(40, 24)), { Progression::Simple }) },
            { "grayscale",
                EncodeWithLibjpeg(Samples(Noise(24, 40).convertToFormat(QImage::Format_Grayscale8)),
                    { Progression::Sequential }) } };
    case PictureFormat::Bmp:
        // These widths make rows need padding to four bytes: 23 pixels of 24 bits are 69 bytes,
        // stored as 72.
        return { { "24-bit", SaveWithQt(Noise(23, 17), "BMP") },
            { "8-bit", SaveWithQt(Noise(21, 13).convertToFormat(QImage::Format_Indexed8), "BMP") },
            { "1-bit", SaveWithQt(Noise(37, 9).convertToFormat(QImage::Format_Mono), "BMP") },
            { "rle8", RunLengthBmp(29, 11, RunLength::EightBit) },
            { "rle4", RunLengthBmp(31, 7, RunLength::FourBit) } };
    case PictureFormat::Ico:
        return { { "bitmap-entry", SaveWithQt(Noise(16, 16), "ICO") }, { "png-entry", PngIcon(20) } };
    case PictureFormat::Wmf:
        return { { "placeable", metafile_test::SampleWmf({ 1500, 1000, 1440 }) },
            { "standard", metafile_test::SampleStandardWmf({ 200, 100 }) } };
    case PictureFormat::Emf:
        return { { "enhanced",
            metafile_test::SampleEmf({ 200, 100 }, metafile_builders::FrameForPixels({ 200, 100 })) } };
    case PictureFormat::Png:
        return { { "rgb", SaveWithQt(Noise(23, 17), "PNG") },
            { "alpha", SaveWithQt(Noise(19, 11).convertToFormat(QImage::Format_ARGB32), "PNG") },
            { "palette", SaveWithQt(Noise(21, 13).convertToFormat(QImage::Format_Indexed8), "PNG") } };
    case PictureFormat::Gif:
        return { { "still", GifOf({ Noise(23, 17) }) },
            { "animated", GifOf({ Noise(19, 11), Noise(19, 11).mirrored() }) } };
    case PictureFormat::WebP:
        return { { "lossy", SaveWithQt(Noise(23, 17), "WEBP", 80) },
            { "lossless", SaveWithQt(Noise(21, 13), "WEBP", 100) } };
    case PictureFormat::Tiff:
        return { { "uncompressed", SaveWithQt(Noise(23, 17), "TIFF") },
            { "lzw", SaveWithQt(Noise(21, 13), "TIFF", 1) } };
    }
    // Reached only by a value outside the enum.
    throw std::logic_error("unknown picture format");
}

} // namespace

const char* ExtensionOf(PictureFormat format)
{
    constexpr const char* kExtensions[] = { "jpg", "bmp", "ico", "wmf", "emf", "png", "gif", "webp", "tif" };
    return kExtensions[static_cast<int>(format)];
}

// The tests look for these exact spellings, capitals included, in error messages.
const char* NameOf(PictureFormat format)
{
    constexpr const char* kNames[] = { "JPEG", "BMP", "ICO", "WMF", "EMF", "PNG", "GIF", "WebP", "TIFF" };
    return kNames[static_cast<int>(format)];
}

// Metafiles are drawing commands with no rows of pixels to go missing, so LoadAndShow skips its
// check for filled-in rows.
bool IsRaster(PictureFormat format)
{
    return format != PictureFormat::Wmf && format != PictureFormat::Emf;
}

const std::vector<PictureSample>& SamplesOf(PictureFormat format)
{
    static const std::vector<PictureSample> samples[] = { MakeSamples(PictureFormat::Jpeg),
        MakeSamples(PictureFormat::Bmp), MakeSamples(PictureFormat::Ico), MakeSamples(PictureFormat::Wmf),
        MakeSamples(PictureFormat::Emf), MakeSamples(PictureFormat::Png), MakeSamples(PictureFormat::Gif),
        MakeSamples(PictureFormat::WebP), MakeSamples(PictureFormat::Tiff) };
    return samples[static_cast<int>(format)];
}

} // namespace robustness
