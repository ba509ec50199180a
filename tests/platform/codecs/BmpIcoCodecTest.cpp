/*
 * Checks DecodeBmp and DecodeIco from two sides: good files must give back the expected pixels,
 * and damaged ones must be refused with an exact message. Most inputs begin as a file from Qt's
 * writer, which is then cut short or has header fields overwritten at fixed offsets; the
 * run-length BMPs and the directory around a PNG icon are put together by hand. Each parameterised
 * suite feeds its table to one test body. The refusal tables hold functions instead of bytes, so a
 * damaged file is built only when its case runs.
 */
#include "ByteWriter.h"
#include "ImageCodecs_p.h"
#include "NamedRows.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

using namespace codectest;
using platform::codecs::DecodeBmp;
using platform::codecs::DecodeIco;

namespace {

using testsupport::PrintTo;

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kClear = 0x00000000;

// BITMAPFILEHEADER then BITMAPINFOHEADER.
constexpr std::size_t kBmpPixelOffset = 10;
// Offsets count from the start of the file. The info header begins at 14, so its width, 4 bytes
// in, is at 18.
constexpr std::size_t kBmpWidth = 18;
constexpr std::size_t kBmpHeight = 22;
constexpr std::size_t kBmpBitCount = 28;
constexpr std::size_t kBmpCompression = 30;
constexpr std::size_t kBmpInfoSize = 14;
// ICONDIR, then the first ICONDIRENTRY.
constexpr std::size_t kIcoCount = 4;
// The directory header takes 6 bytes; the length and offset sit 8 and 12 bytes into the entry
// behind it, hence 14 and 18.
constexpr std::size_t kIcoFirstLength = 14;
constexpr std::size_t kIcoFirstOffset = 18;

// Both sides go to ARGB32 first because QImage's comparison takes the pixel format into account; a
// palette or monochrome picture could otherwise differ from a decoded one with the same colours.
bool SamePixels(const QImage& actual, const QImage& expected)
{
    return actual.size() == expected.size()
        && actual.convertToFormat(QImage::Format_ARGB32) == expected.convertToFormat(QImage::Format_ARGB32);
}

// Built on first use and then shared, so callers must damage a copy; substr and the by-value
// parameter of Patched32 provide one.
const std::string& BandsBmp()
{
    static const std::string bmp = SaveWithQt(Bands(16, 16, { kRed, kGreen, kBlue }), "BMP");
    return bmp;
}

// Writes four bytes whatever the field's real width. At kBmpBitCount, a two-byte field, the upper
// half of the value runs on into the compression field at 30.
std::string Patched32(std::string bytes, std::size_t at, std::uint32_t value)
{
    PutLittleEndian32(bytes, at, value);
    return bytes;
}

// The casts keep the two's complement bits, so -16 is stored as 0xFFFFFFF0 and reads back as a
// negative size.
std::string BmpClaiming(std::int32_t width, std::int32_t height)
{
    return Patched32(Patched32(BandsBmp(), kBmpWidth, static_cast<std::uint32_t>(width)), kBmpHeight,
        static_cast<std::uint32_t>(height));
}

// ---- BMP

struct BmpCase {
    // Becomes the last part of the test's name, so it has to be unique within its suite and made
    // of letters and digits.
    const char* name;
    QImage picture;
};

class BmpDepth : public testing::TestWithParam<BmpCase> { };

// Odd widths leave padding at the end of each row, which the size check must count.
TEST_P(BmpDepth, DecodesWhatQtWrote)
{
    const QImage& picture = GetParam().picture;
    EXPECT_TRUE(SamePixels(DecodeBmp(SaveWithQt(picture, "BMP")), picture));
}

// Five pixels take 15, 5 and 1 bytes in the three depths, which padding brings to 16, 8 and 4.
INSTANTIATE_TEST_SUITE_P(Codecs, BmpDepth,
    testing::Values(BmpCase { "TrueColour", Bands(5, 3, { kRed, kGreen, kBlue }) },
        BmpCase { "Palette", Bands(5, 3, { kRed, kGreen, kBlue }).convertToFormat(QImage::Format_Indexed8) },
        BmpCase {
            "Monochrome", Bands(5, 3, { kBlack, kWhite, kBlack }).convertToFormat(QImage::Format_Mono) }),
    [](const auto& info) { return info.param.name; });

TEST(DecodeBmp, NegativeHeightMeansRowsStoredTopDown)
{
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(kRed);
    std::fill_n(reinterpret_cast<QRgb*>(picture.scanLine(1)), 4, kBlue);
    // Qt stores the bottom row first, so the blue row leads the pixel data. Claiming height -2
    // makes that leading row the top one, and the picture comes out upside down compared with the
    // one saved.
    const QImage image
        = DecodeBmp(Patched32(SaveWithQt(picture, "BMP"), kBmpHeight, static_cast<std::uint32_t>(-2)));
    ASSERT_EQ(image.size(), QSize(4, 2));
    EXPECT_EQ(image.pixel(0, 0), kBlue);
    EXPECT_EQ(image.pixel(3, 1), kRed);
}

// ---- run-length encoded BMP, byte by byte

// Index 0 black, 1 red, 2 green, 3 blue; the rest grey.
QRgb PaletteColour(int index)
{
    constexpr QRgb kFirst[] = { kBlack, kRed, kGreen, kBlue };
    return index < 4 ? kFirst[index] : 0xFF808080;
}

std::string RunLengthBmp(int width, int height, bool fourBit, const std::string& codes)
{
    constexpr std::uint32_t kColours = 16;
    // File header, info header and sixteen 4-byte palette entries: the codes start at 118.
    constexpr std::uint32_t kPixelOffset = 14 + 40 + 4 * kColours;
    metafile_builders::ByteWriter bmp;
    bmp.Bytes("BM").U32(kPixelOffset + static_cast<std::uint32_t>(codes.size())).U32(0).U32(kPixelOffset);
    // The compression value has to agree with the depth: 2 is run-length coding for 4 bits, 1 for
    // 8 bits. The positive height makes the codes start with the bottom row.
    bmp.U32(40).I32(width).I32(height).U16(1).U16(fourBit ? 4 : 8).U32(fourBit ? 2 : 1);
    bmp.U32(static_cast<std::uint32_t>(codes.size())).U32(2835).U32(2835).U32(kColours).U32(0);
    // Palette entries are blue, green, red and a reserved byte, which is 0x00RRGGBB written low
    // byte first. The mask clears the alpha so that the reserved byte is zero.
    for (std::uint32_t i = 0; i < kColours; ++i)
        bmp.U32(PaletteColour(static_cast<int>(i)) & 0xFFFFFF);
    return bmp.Bytes(codes).Data();
}

// Appends byte by byte, so zero bytes, which every escape code starts with, stay in the string.
std::string Codes(std::initializer_list<int> bytes)
{
    std::string codes;
    for (const int byte : bytes)
        codes += static_cast<char>(byte);
    return codes;
}

// In the codes, a nonzero count is followed by the value to repeat. A zero count starts an escape:
// 0 ends the row, 1 ends the picture, 2 moves the position, and 3 or more announces that many
// literal pixels, padded to an even number of bytes.
struct RunLengthCase {
    const char* name;
    bool fourBit;
    std::string codes; // width 5, two rows, the bottom row first
    std::vector<std::string> rows; // palette indices, top row first
};

class RunLengthBmpRows : public testing::TestWithParam<RunLengthCase> { };

// Writers such as ImageMagick run on over a row's padding; those pixels are no part of the picture.
TEST_P(RunLengthBmpRows, RunsAreClippedToTheirRow)
{
    const RunLengthCase& row = GetParam();
    const QImage image = DecodeBmp(RunLengthBmp(5, 2, row.fourBit, row.codes));
    // Must stop the test on a wrong size, since the loops below read pixels at fixed positions.
    ASSERT_EQ(image.size(), QSize(5, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.pixel(x, y),
                PaletteColour(row.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] - '0'))
                << "at (" << x << ", " << y << ")";
}

// Each bottom row is overrun and must keep its first five pixels. In RunPastTheRowInPieces, three
// 1s and seven 3s give 11133 and five 3s are dropped. Dropped literals still have to be read past,
// or the end-of-row code would be missed. Four-bit runs alternate the two halves of their byte, so
// 8 pixels of 0x12 give 12121; the seven literals 1212333 give 12123.
INSTANTIATE_TEST_SUITE_P(Codecs, RunLengthBmpRows,
    testing::Values(RunLengthCase { "RunOverPadding", false, Codes({ 8, 1, 0, 0, 8, 2, 0, 0, 0, 1 }),
                        { "22222", "11111" } },
        RunLengthCase { "RunPastTheRowInPieces", false, Codes({ 3, 1, 7, 3, 0, 0, 5, 2, 0, 0, 0, 1 }),
            { "22222", "11133" } },
        RunLengthCase { "LiteralOverPadding", false,
            Codes({ 0, 8, 1, 1, 1, 1, 1, 3, 3, 3, 0, 0, 5, 2, 0, 0, 0, 1 }), { "22222", "11111" } },
        RunLengthCase { "LiteralCutToTwoPixels", false,
            Codes({ 3, 1, 0, 4, 2, 2, 3, 3, 0, 0, 5, 2, 0, 0, 0, 1 }), { "22222", "11122" } },
        RunLengthCase { "FourBitRunOverPadding", true, Codes({ 8, 0x12, 0, 0, 8, 0x33, 0, 0, 0, 1 }),
            { "33333", "12121" } },
        RunLengthCase { "FourBitLiteralOverPadding", true,
            Codes({ 0, 7, 0x12, 0x12, 0x33, 0x30, 0, 0, 5, 0x22, 0, 0, 0, 1 }), { "22222", "12123" } },
        RunLengthCase { "FourBitLiteralCutToOnePixel", true,
            Codes({ 4, 0x11, 0, 3, 0x23, 0x30, 0, 0, 5, 0x22, 0, 0, 0, 1 }), { "22222", "11112" } }),
    [](const auto& info) { return info.param.name; });

// Serves both the BMP and the ICO table. The message is compared whole, and it can't be empty,
// because "" is what InvalidGraphicMessage returns when nothing was raised.
struct BrokenCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* message;
};

class BrokenBmp : public testing::TestWithParam<BrokenCase> { };

TEST_P(BrokenBmp, IsRefused)
{
    EXPECT_EQ(InvalidGraphicMessage([] { DecodeBmp(GetParam().bytes()); }), GetParam().message);
}

constexpr const char* kBmpTruncated = "BMP file is truncated";
constexpr const char* kInvalidBmp = "Invalid BMP image";

// BandsBmp has 54 header bytes and 16 rows of 48, so CutHalfway ends after eight rows. Size must
// be judged before data length: the oversized claims lack data too, yet expect the size message,
// while 8000 x 8000 passes and fails as truncated. TooWide has only 1,120,000 pixels, so a side is
// limited apart from the pixel count. The most negative height has no positive 32-bit counterpart,
// so its magnitude needs a wider type. An overlapping header's end is 14 plus its claimed size, 78
// for 64.
INSTANTIATE_TEST_SUITE_P(Codecs, BrokenBmp,
    testing::Values(BrokenCase { "Empty", [] { return std::string(); }, kInvalidBmp },
        BrokenCase { "Text", [] { return std::string("Not a picture, just text.\n"); }, kInvalidBmp },
        BrokenCase { "Jpeg", [] { return SaveWithQt(Noise(8, 8), "JPG"); }, kInvalidBmp },
        BrokenCase { "Ico", [] { return SaveWithQt(Noise(8, 8), "ICO"); }, kInvalidBmp },
        BrokenCase {
            "UnknownInfoHeader", [] { return Patched32(BandsBmp(), kBmpInfoSize, 20); }, kInvalidBmp },
        BrokenCase { "UnknownBitCount", [] { return Patched32(BandsBmp(), kBmpBitCount, 7); }, kInvalidBmp },
        BrokenCase { "CutInFileHeader", [] { return BandsBmp().substr(0, 10); }, kBmpTruncated },
        BrokenCase { "CutInInfoHeader", [] { return BandsBmp().substr(0, 30); }, kBmpTruncated },
        BrokenCase { "CutAtPixels", [] { return BandsBmp().substr(0, 54); }, kBmpTruncated },
        BrokenCase { "CutHalfway", [] { return BandsBmp().substr(0, 54 + 16 * 48 / 2); }, kBmpTruncated },
        BrokenCase {
            "LastByteMissing", [] { return BandsBmp().substr(0, BandsBmp().size() - 1); }, kBmpTruncated },
        BrokenCase { "MonochromeLastByteMissing",
            [] {
                // Five one-bit pixels fill one byte of a 4-byte row, so the byte cut off is mere
                // padding; the file must still be refused.
                const std::string bmp = SaveWithQt(
                    Bands(5, 3, { kBlack, kWhite, kBlack }).convertToFormat(QImage::Format_Mono), "BMP");
                return bmp.substr(0, bmp.size() - 1);
            },
            kBmpTruncated },
        BrokenCase { "PixelOffsetPastEnd", [] { return Patched32(BandsBmp(), kBmpPixelOffset, 5000); },
            kBmpTruncated },
        BrokenCase { "ZeroWidth", [] { return BmpClaiming(0, 16); }, "Invalid BMP image size (0 x 16)" },
        BrokenCase { "ZeroHeight", [] { return BmpClaiming(16, 0); }, "Invalid BMP image size (16 x 0)" },
        BrokenCase {
            "NegativeWidth", [] { return BmpClaiming(-16, 16); }, "Invalid BMP image size (-16 x 16)" },
        BrokenCase { "MostNegativeHeight",
            [] { return BmpClaiming(16, std::numeric_limits<std::int32_t>::min()); },
            "BMP image too large (16 x 2147483648)" },
        BrokenCase { "TooWide", [] { return BmpClaiming(70000, 16); }, "BMP image too large (70000 x 16)" },
        BrokenCase {
            "TooTallTopDown", [] { return BmpClaiming(16, -70000); }, "BMP image too large (16 x 70000)" },
        BrokenCase { "OverPixelLimit", [] { return BmpClaiming(10000, 10000); },
            "BMP image too large (10000 x 10000)" },
        BrokenCase { "AtPixelLimitWithoutData", [] { return BmpClaiming(8000, 8000); }, kBmpTruncated },
        // Headers that say they are longer than the room left before the pixels.
        BrokenCase { "Os2HeaderSizeOverPixels", [] { return Patched32(BandsBmp(), kBmpInfoSize, 64); },
            "BMP header overlaps its pixel data (header ends at 78, pixels start at 54)" },
        BrokenCase { "V4HeaderSizeOverPixels", [] { return Patched32(BandsBmp(), kBmpInfoSize, 108); },
            "BMP header overlaps its pixel data (header ends at 122, pixels start at 54)" },
        BrokenCase { "V5HeaderSizeOverPixels", [] { return Patched32(BandsBmp(), kBmpInfoSize, 124); },
            "BMP header overlaps its pixel data (header ends at 138, pixels start at 54)" },
        BrokenCase { "BitFieldsWithoutRoomForMasks",
            [] {
                std::string bmp
                    = SaveWithQt(Bands(4, 4, { kRed, kGreen, kBlue }, QImage::Format_RGB32), "BMP");
                // The bit count goes first, because its four-byte write also clears the low half
                // of the compression field, which the outer call then sets to 3. Three 4-byte
                // masks behind the 40-byte header move its end to 14 + 40 + 12 = 66.
                bmp = Patched32(Patched32(bmp, kBmpBitCount, 32), kBmpCompression, 3);
                return bmp;
            },
            "BMP header overlaps its pixel data (header ends at 66, pixels start at 54)" },
        // Alpha bit-fields take four masks: room for three is not enough.
        BrokenCase { "AlphaBitFieldsWithRoomForThreeMasks",
            [] {
                std::string bmp
                    = SaveWithQt(Bands(4, 4, { kRed, kGreen, kBlue }, QImage::Format_RGB32), "BMP");
                // Compression 6 asks for a fourth mask, so the header ends at 70, while the pixel
                // offset set next leaves room up to 66.
                bmp = Patched32(Patched32(bmp, kBmpBitCount, 32), kBmpCompression, 6);
                return Patched32(bmp, kBmpPixelOffset, 66);
            },
            "BMP header overlaps its pixel data (header ends at 70, pixels start at 66)" },
        BrokenCase { "RunLengthRowEndedEarly",
            [] {
                // Four pixels and an end-of-row code leave the fifth pixel of the bottom row
                // without a value.
                return RunLengthBmp(5, 2, false, Codes({ 4, 1, 0, 0, 5, 2, 0, 0, 0, 1 }));
            },
            "BMP image data is corrupt" },
        BrokenCase { "RunLengthMoveOutOfThePicture",
            [] {
                // The escape 0, 2 moves 6 to the right and 0 rows up, beyond a row of 5.
                return RunLengthBmp(5, 2, false, Codes({ 0, 2, 6, 0, 5, 2, 0, 0, 0, 1 }));
            },
            "BMP image data is corrupt" },
        BrokenCase { "RunLengthEndedBeforeTheLastRow",
            [] {
                // The bottom row is complete, but the end-of-picture code comes before the top row
                // has any pixel.
                return RunLengthBmp(5, 2, false, Codes({ 5, 1, 0, 0, 0, 1 }));
            },
            "BMP image data is corrupt" },
        BrokenCase { "RunLengthCutInALiteral",
            [] {
                // The literal announces five pixels and the file ends after three, which counts as
                // truncated, not corrupt.
                return RunLengthBmp(5, 2, false, Codes({ 0, 5, 1, 1, 1 }));
            },
            kBmpTruncated }),
    [](const auto& info) { return info.param.name; });

// ---- ICO

const QImage& IconPicture()
{
    // The middle band is fully transparent, so a decoder that loses alpha fails the comparison.
    static const QImage picture = Bands(32, 32, { kRed, kClear, kBlue }, QImage::Format_ARGB32);
    return picture;
}

const std::string& QtIco()
{
    static const std::string ico = SaveWithQt(IconPicture(), "ICO");
    return ico;
}

// An icon whose only entry is a PNG, as Windows Vista introduced.
std::string PngIco(const std::string& png)
{
    // The explicit length of 22 keeps the embedded zeros. It is the 6-byte directory header plus
    // one 16-byte entry, and also the picture offset (0x16) stored in that entry, so the PNG must
    // follow directly. The sides, 0x20, match IconPicture.
    std::string ico("\0\0\1\0\1\0"
                    "\x20\x20\0\0\1\0\x20\0"
                    "\0\0\0\0\x16\0\0\0",
        22);
    PutLittleEndian32(ico, kIcoFirstLength, static_cast<std::uint32_t>(png.size()));
    return ico + png;
}

// Reads the low two bytes of the four-byte offset, enough below 65536. The casts stop a byte of
// 0x80 or more from being sign-extended.
std::size_t FirstEntry(const std::string& ico)
{
    return static_cast<unsigned char>(ico[kIcoFirstOffset])
        | static_cast<unsigned char>(ico[kIcoFirstOffset + 1]) << 8;
}

// The first entry's bitmap header claiming another size (its height counts the mask too).
std::string IcoClaiming(std::int32_t width, std::int32_t height)
{
    // An icon's bitmap has no file header, so the entry starts with the info header, whose width
    // and height are 4 and 8 bytes in.
    const std::size_t entry = FirstEntry(QtIco());
    return Patched32(Patched32(QtIco(), entry + 4, static_cast<std::uint32_t>(width)), entry + 8,
        static_cast<std::uint32_t>(height));
}

std::string PngIcoClaiming(std::uint32_t width, std::uint32_t height)
{
    // Width and height follow the 8-byte signature and the chunk's length and type, hence 16 and
    // 20. The chunk's checksum is not recomputed, and the cases using this expect a message about
    // the size, so the size has to be judged first.
    std::string png = SaveWithQt(IconPicture(), "PNG");
    PutBigEndian32(png, 16, width);
    PutBigEndian32(png, 20, height);
    return PngIco(png);
}

TEST(DecodeIco, DecodesWhatQtWrote)
{
    EXPECT_TRUE(SamePixels(DecodeIco(QtIco()), IconPicture()));
}

TEST(DecodeIco, DecodesAPngEntry)
{
    EXPECT_TRUE(SamePixels(DecodeIco(PngIco(SaveWithQt(IconPicture(), "PNG"))), IconPicture()));
}

class BrokenIco : public testing::TestWithParam<BrokenCase> { };

TEST_P(BrokenIco, IsRefused)
{
    EXPECT_EQ(InvalidGraphicMessage([] { DecodeIco(GetParam().bytes()); }), GetParam().message);
}

constexpr const char* kIcoTruncated = "ICO file is truncated";
constexpr const char* kInvalidIco = "Invalid ICO image";

// Messages give half the stored height, as the other half is the mask: 64 is reported as 32 and
// -64 as -32. A PNG entry's height is reported unhalved. EntryTooShortForAHeader leaves 16 bytes
// where the info header needs 40. RowsPastTheEntry shortens only the entry's length, to 2088
// bytes, the header and half the colour rows; the file itself is still whole, so the refusal must
// come from comparing the picture with its entry.
INSTANTIATE_TEST_SUITE_P(Codecs, BrokenIco,
    testing::Values(BrokenCase { "Empty", [] { return std::string(); }, kInvalidIco },
        BrokenCase { "Text", [] { return std::string("Not a picture, just text.\n"); }, kInvalidIco },
        BrokenCase { "Bmp", [] { return BandsBmp(); }, kInvalidIco },
        BrokenCase { "Jpeg", [] { return SaveWithQt(Noise(8, 8), "JPG"); }, kInvalidIco },
        BrokenCase { "NoImages",
            [] {
                std::string ico = QtIco();
                // The count was 1, so clearing its low byte makes the whole two-byte field zero.
                ico[kIcoCount] = 0;
                return ico;
            },
            "ICO file holds no image" },
        BrokenCase { "CutInDirectory", [] { return QtIco().substr(0, 12); }, kIcoTruncated },
        BrokenCase { "MoreEntriesThanFit",
            [] {
                std::string ico = QtIco();
                ico[kIcoCount] = 100;
                return ico;
            },
            kIcoTruncated },
        BrokenCase { "CutHalfway", [] { return QtIco().substr(0, QtIco().size() / 2); }, kIcoTruncated },
        BrokenCase { "LastByteMissing", [] { return QtIco().substr(0, QtIco().size() - 1); }, kIcoTruncated },
        BrokenCase {
            "EntryPastEnd", [] { return Patched32(QtIco(), kIcoFirstOffset, 1u << 20); }, kIcoTruncated },
        BrokenCase {
            "EntryTooShortForAHeader", [] { return Patched32(QtIco(), kIcoFirstLength, 16); }, kInvalidIco },
        BrokenCase { "TooWide", [] { return IcoClaiming(100000, 64); }, "ICO image too large (100000 x 32)" },
        BrokenCase { "OverPixelLimit", [] { return IcoClaiming(10000, 20000); },
            "ICO image too large (10000 x 10000)" },
        BrokenCase { "ZeroHeight", [] { return IcoClaiming(32, 0); }, "Invalid ICO image size (32 x 0)" },
        BrokenCase {
            "NegativeHeight", [] { return IcoClaiming(32, -64); }, "Invalid ICO image size (32 x -32)" },
        BrokenCase { "PngTooLarge", [] { return PngIcoClaiming(70000, 70000); },
            "ICO image too large (70000 x 70000)" },
        BrokenCase {
            "PngZeroWidth", [] { return PngIcoClaiming(0, 32); }, "Invalid ICO image size (0 x 32)" },
        BrokenCase { "ZeroBitCount",
            [] {
                std::string ico = QtIco();
                // The bit count is 14 bytes into the info header; Qt's 32 fits in the low byte, so
                // clearing that byte is enough.
                ico[FirstEntry(ico) + 14] = 0;
                return ico;
            },
            "Invalid ICO image bit count (0)" },
        BrokenCase { "RowsPastTheEntry",
            [] { return Patched32(QtIco(), kIcoFirstLength, 40 + 32 * 32 * 4 / 2); },
            "ICO image is larger than its directory entry says" }),
    [](const auto& info) { return info.param.name; });

} // namespace
