// HEIC and AVIF files as heif-enc and avifenc write them: the size a reduced decode gives and
// where it comes from, the rotation and mirroring applied, the colr profile attached, and bad
// files refused. Skipped where the tools are not installed.

#include "HeifCodec_p.h"
#include "NamedRows.h"
#include "TestFiles.h"
#include "ToolMadePictures.h"

#include <gtest/gtest.h>

#include <QColorSpace>

#include <string>
#include <string_view>

using namespace codectest;
using platform::codecs::DecodeHeif;
using platform::codecs::ReadHeifInfo;
using platform::codecs::ThumbnailSource;

namespace {

using testsupport::PrintTo;

// Writes pictures with the command-line encoders and hands back the file's bytes. The fixtures for
// reduced, turned, tagged and damaged files all build on it, so one missing encoder skips every
// test that uses it.
class ToolMadeHeif : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : { "heif-enc", "avifenc" })
            if (!HaveTool(tool))
                GTEST_SKIP() << tool << " is not installed (libheif-examples, libavif-bin)";
    }

    // The picture saved as PNG and encoded by the command (its input and output appended).
    std::string Encode(const QImage& picture, const std::string& command, const std::string& output)
    {
        // A failed command does not stop this function, because a fatal failure only leaves
        // RunTool. Callers therefore check HasFatalFailure before they use the bytes.
        const std::string png = dir.File("input.png"), path = dir.File(output);
        picture.save(QString::fromStdString(png));
        RunTool(command + " '" + png + "' -o '" + path + "'");
        return testsupport::ReadBytes(path);
    }

    // GoogleTest builds a new fixture for every test, so fixed names such as input.png do not
    // clash between tests.
    testsupport::TempDir dir;
};

// One encoding and one request, with the size and source the decode must report.
struct ReducedHeif {
    const char* name;
    const char* encoder; // heif-enc or avifenc, with their options
    const char* output;
    bool alpha;
    // The least size asked for. The result covers both figures in the picture's proportions; 0
    // leaves that side free, and two zeros ask for full size.
    int minWidth, minHeight;
    QSize expected;
    ThumbnailSource source;
};

class HeifReduced : public ToolMadeHeif, public testing::WithParamInterface<ReducedHeif> { };

// The 320 x 240 picture, on request with its left half opaque and its right half at alpha 0x40, a
// quarter. Only the alpha bits are replaced; the colours stay.
QImage Picture(bool alpha)
{
    QImage picture = MarkedCorner(320, 240);
    if (alpha) {
        picture.convertTo(QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(
                    x, y, (picture.pixel(x, y) & 0xFFFFFF) | (x < 160 ? 0xFF000000 : 0x40000000));
    }
    return picture;
}

// Reads the header and decodes the same bytes, so that the two can be checked against each other.
TEST_P(HeifReduced, HasTheSizeAndSourceAsked)
{
    const ReducedHeif& row = GetParam();
    const std::string bytes = Encode(Picture(row.alpha), row.encoder, row.output);
    ASSERT_FALSE(HasFatalFailure());
    const platform::codecs::RasterInfo info = ReadHeifInfo(bytes);
    // The header reports the primary image's size, also in the rows whose file carries a smaller
    // thumbnail.
    EXPECT_EQ(QSize(info.width, info.height), QSize(320, 240));
    EXPECT_EQ(info.hasAlpha, row.alpha);
    const platform::codecs::HeifDecode decoded = DecodeHeif(bytes, row.minWidth, row.minHeight);
    EXPECT_EQ(decoded.image.size(), row.expected);
    EXPECT_EQ(decoded.source, row.source);
    EXPECT_EQ(decoded.image.format(), row.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (!row.alpha) {
        // The mark shows that the reduced picture still stands the right way up, which its size
        // alone would not.
        EXPECT_EQ(MarkedCornerOf(decoded.image), "top-left");
    } else {
        // Sampled in the middle of the opaque half, away from the edge at half width, where
        // scaling mixes the two alphas.
        EXPECT_EQ(qAlpha(decoded.image.pixel(row.expected.width() / 4, row.expected.height() / 2)), 255);
        // A quarter opaque blue, premultiplied.
        const QRgb translucent = decoded.image.pixel(row.expected.width() * 3 / 4, row.expected.height() / 2);
        // The slack allows for lossy encoding and scaling.
        EXPECT_NEAR(qAlpha(translucent), 0x40, 4);
        // Full blue at alpha 64 is stored as 255 * 64 / 255 = 64 when premultiplied; a value near
        // 255 would mean that the multiplication was left out.
        EXPECT_NEAR(qBlue(translucent), 0x40, 6);
    }
}

// For a request of 120 x 120 the height decides: 120 / 240 is one half, so 320 x 240 becomes 160 x
// 120. A request beyond the picture gives its own size, never an enlargement. A thumbnail of 200 x
// 150 serves 120 x 90 and its own size exactly, but one limited to 96 pixels is too small, and a
// full-size request passes over the thumbnail altogether.
INSTANTIATE_TEST_SUITE_P(Codecs, HeifReduced,
    testing::Values(ReducedHeif { "Scaled", "heif-enc -q 90", "x.heic", false, 120, 120, { 160, 120 },
                        ThumbnailSource::ScaledDecode },
        ReducedHeif { "FullSize", "heif-enc -q 90", "x.heic", false, 0, 0, { 320, 240 },
            ThumbnailSource::ScaledDecode },
        ReducedHeif { "LargerThanThePicture", "heif-enc -q 90", "x.heic", false, 640, 100, { 320, 240 },
            ThumbnailSource::ScaledDecode },
        ReducedHeif { "FromThumbnail", "heif-enc -q 90 -t 200", "x.heic", false, 120, 90, { 120, 90 },
            ThumbnailSource::Embedded },
        ReducedHeif { "ThumbnailItsOwnSize", "heif-enc -q 90 -t 200", "x.heic", false, 200, 150, { 200, 150 },
            ThumbnailSource::Embedded },
        ReducedHeif { "ThumbnailTooSmall", "heif-enc -q 90 -t 96", "x.heic", false, 120, 90, { 120, 90 },
            ThumbnailSource::ScaledDecode },
        ReducedHeif { "ThumbnailForFullSize", "heif-enc -q 90 -t 200", "x.heic", false, 0, 0, { 320, 240 },
            ThumbnailSource::ScaledDecode },
        ReducedHeif {
            "Alpha", "heif-enc -q 90", "x.heic", true, 80, 0, { 80, 60 }, ThumbnailSource::ScaledDecode },
        ReducedHeif {
            "Avif", "avifenc -s 10", "x.avif", false, 120, 120, { 160, 120 }, ThumbnailSource::ScaledDecode },
        ReducedHeif { "AvifTenBits", "avifenc -s 10 -d 10", "x.avif", false, 0, 0, { 320, 240 },
            ThumbnailSource::ScaledDecode },
        ReducedHeif { "AvifAlpha", "avifenc -s 10", "x.avif", true, 0, 0, { 320, 240 },
            ThumbnailSource::ScaledDecode }),
    [](const auto& info) { return info.param.name; });

// The size is worked out once, from the primary image: the decode is scaled to it exactly.
TEST_F(ToolMadeHeif, OddSizeIsRoundedOnce)
{
    const std::string bytes = Encode(MarkedCorner(403, 302), "heif-enc -q 90", "x.heic");
    ASSERT_FALSE(HasFatalFailure());
    // The height decides, at 120 / 302, and the width comes to 403 * 120 / 302 = 160.13, which
    // goes up to 161 so that the result is not smaller than the scale demands.
    EXPECT_EQ(DecodeHeif(bytes, 120, 120).image.size(), QSize(161, 120));
}

// Turns pairs of hexadecimal digits into bytes, so "1801" gives 0x18 and 0x01. A last digit
// without a partner is left out.
std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
    return bytes;
}

// Fuzzers' finds: canvases that contradict the ispe (19 x 11) of the primary image. libheif would
// allocate them, 2.9 GB for 1138 bytes; they are refused first.
struct DeclaredCanvas {
    const char* name;
    const char* hex;
};

class HeifDeclaredCanvas : public testing::TestWithParam<DeclaredCanvas> { };

// Reading the header must refuse the file as well as decoding it, since both would otherwise go on
// to work with the contradictory size. Matching the message's words makes sure that this check
// refused it, not some other fault in the file.
TEST_P(HeifDeclaredCanvas, LargerThanItsItemIsRefused)
{
    const std::string bytes = FromHex(GetParam().hex);
    EXPECT_NE(RefusalOf([&] { ReadHeifInfo(bytes); }).find("larger than itself"), std::string::npos);
    EXPECT_NE(RefusalOf([&] { DecodeHeif(bytes, 0, 0); }).find("larger than itself"), std::string::npos);
}

// One file declares its canvas in the primary grid itself, the other in an overlay that the grid
// is built from, so looking at the primary item alone would not be enough for the second.
INSTANTIATE_TEST_SUITE_P(Codecs, HeifDeclaredCanvas,
    testing::Values(
        // The primary grid's canvas is 26725 x 26995.
        DeclaredCanvas { "Grid",
            "000000186674797068656963000000006d69663168656963000002fc6d657461000000000000002168646c7200000000"
            "0000"
            "000070696374000000000000000000000000000000000e7069746d000000000002000000186964617400000000686569"
            "7300"
            "0000000013000b00000060696c6f6301000000444000040001000000000000031c000100000000000001330002000100"
            "0000"
            "000000000100000000000000080003000000000000044f00010000000000000023000400010000000000000001000000"
            "0800"
            "0000080000006269696e6600000000000400000015696e66650200000100010000687663310000000015696e66650200"
            "0000"
            "00020000677269640000000015696e66650200000100030000687663310000000015696e666502000000000400006772"
            "6964"
            "00000001b169707270000001846970636f00000076687663430103700000000000000000001ef000fcfdf8f800000f03"
            "2000"
            "01001840010c01ffff03700000030090000003000003001eba0240210001002a42010103700000030090000003000003"
            "001e"
            "a020810596eaae9ae6e04040c0800000030080000003008422000100064401c173c18900000014697370650000000000"
            "0000"
            "4000000040000000146973706500000000000000130000000b0000001070697869000000000308080800000071687663"
            "4301"
            "04080000000000000000001ef000fcfcf8f800000f03200001001740010c01ffff0408000003009ff800000300001eba"
            "0240"
            "21000100264201010408000003009ff800000300001ec08204165baaba6b9b0200000300020000030002102200010006"
            "4401"
            "c173c1890000001469737065000000000000004000000040000000140073000070656900000000130000000b0000000e"
            "7069"
            "786900000000010800000027617578430000000075726e3a6d7065673a686576633a323031353a61757869643a310000"
            "0000"
            "2569706d6100000000000000040001028102000202038400030285060004030788890000003669726566000000000000"
            "000e"
            "64696d670002000100010000000e64696d670004000100030000000e6175786c0004000100020000015e6d6461740000"
            "012f"
            "2801af13208e62d078dac52c030fd01f75f7a443a0005de8098ef566ad63b17347adfaff181b99b7a1687c4705ae680b"
            "0316"
            "6e1a9677d53710466e42faa9bcb4f9d5e2176d70950ae5fb8aef0c2b8fc4c8a8b528264b6f6680f5f9a6c220f63388a8"
            "7481"
            "d95a7074fca552b3c2b39ffe13fe017a04ed5ae2414e171badfac8f9f9a04eaa3702985e3c57b5723a538fda53940f24"
            "4ae7"
            "0bc90d3333bfe27bde544ada3bb278bf2323fd601af1d18fb7cadfb4b82d3b13db0ee48603444ef75e7ad07de847ebea"
            "016a"
            "5157aa2d06eb7aa31fa70a1df50db54d319baba1e322ee7e969d56ec93abd97777ef9f96c2145fd0f582b604208e1cc1"
            "4590"
            "313b05cba6b3743c2c1af5bd5e7cd7745b1662a9972214eaf9be1e17d388a00d4be74744eac88c4bb962f6741b9640d3"
            "3c3c"
            "fa37800000001f2801ae26424a24e7d70db3fe1bc71761557353b26c20624429128063f5f4ae" },
        // The primary grid is made of an overlay of 25296 x 30938.
        DeclaredCanvas { "Overlay",
            "000000186674797068656900000063006d69663168656963000002fc6d657461000000000000002168646c7200000000"
            "0000"
            "000070696374000000000000000000000000000000000e7069746d000000000002000000186964617400000000001300"
            "0b00"
            "0000000013000b00000060696c6f6301000000444000040001000000000000031c000100000000000001330002000100"
            "0000"
            "000000000100000000000000080003000000000000044f00010000000000000023000400010000000000000001000000"
            "0800"
            "0010080000006269696e6600000000000400000015696e66650200000100010000696f766c0000000015696e66650200"
            "0000"
            "00020000677269640000000015696e66650200000100030000687663310000000015696e666502000000000400006772"
            "6964"
            "00000001b169707270000001846970636f00000076687663430103700000000000000000001ef000fcfdf8f800000f03"
            "2000"
            "01001840010c01ffff03700000030090000003000003001ed80000000001002a42010103700000030090000003000003"
            "001e"
            "a020810596eaae9ae6e04040c0800000030080000003008422000100064401c173c18900000014697370650000000000"
            "0000"
            "4000000040000000146973706500000000000000130000000b0000001070697869000000000308080800000071687663"
            "4301"
            "04080000000000000000001ef000fcfcf8f800000f03200001001740010c01ffff0408000003009ff800000300005dba"
            "0240"
            "21000100264201010408000003009ff800000300001ec08204165baaba6b9b0200000300020000030002102200010006"
            "4401"
            "c173c1890000001469737065000000000000004000000040000000146973706500000000000000130000000b0000000e"
            "7069"
            "786900000000010800000027617578430000000075726e3a6d7065673a686576633a343033303a61757869643a310000"
            "0000"
            "2569706d6100000000000000040001028102000202038400030285060004030788890000003669726566000000000000"
            "000e"
            "64696d670002000100010000000e64696d670004000100030000000e6175786c0004000100020000015e6d6461740000"
            "012f"
            "2801af13208e62d078dac52c030fd01f75f70000000000010000000800000008000500000000000006fb000100000000"
            "0000"
            "005f000600010000000000000001000000100070950ae5fb8aef0c2b8fc4c8a8b528264b6f6680f5f9a6c220f63388a8"
            "7481"
            "d95a7074fca552b3c2b39ffe13fe017a04ed5ae2414e171badfac8f9f9a04eaa3702985e3c57b5723a538fda53940f24"
            "4ae7"
            "0bc90d3333bfe27bde544ada3bb278bf2323fd601af1d18fb7cadfb4b82d3b13db0ee48603444ef75e7ad07de847ebea"
            "016a"
            "5157aa2d06eb7aa31fa70a1df50db54d319baba1e322ee7e969d56ec93abd97777ef9f96c2145fd0f582b604208e1cc1"
            "4590"
            "313b05cba6b3743c2c1af5bd5e7cd7745b1662a9972214eaf9be1e17d388a00d4be74744eac88c4bb962f6741b9640d3"
            "3c3c"
            "fa37800000001f2801ae26424a24e7d70db3fe1bc71761557353b26c20624429128063f5f4ae" }),
    [](const auto& info) { return info.param.name; });

// The ispe property says 32 x 24 of a picture coded at 320 x 240.
TEST_F(ToolMadeHeif, CodedPictureLargerThanItsItemIsRefused)
{
    std::string bytes = Encode(MarkedCorner(320, 240), "heif-enc -q 90", "x.heic");
    ASSERT_FALSE(HasFatalFailure());
    const std::size_t ispe = bytes.find("ispe");
    // Four bytes of type and four of version and flags come first, so the width starts 8 bytes
    // after the start of "ispe" and the height 4 bytes later. Both are big-endian: 0x20 is 32 and
    // 0x18 is 24. The length of 8 is passed because the text contains zero bytes, at which a plain
    // literal would end.
    bytes.replace(ispe + 8, 8, std::string("\0\0\0\x20\0\0\0\x18", 8));
    // Only the decode is checked here: the contradiction lies between the property and the coded
    // picture.
    EXPECT_NE(RefusalOf([&] { DecodeHeif(bytes, 0, 0); }).find("larger than itself"), std::string::npos);
}

// avifenc writes the irot and imir properties; libheif turns the picture as they say.
struct TurnedHeif {
    const char* name;
    const char* options;
    QSize upright;
    const char* corner; // where the stored top-left corner lands
};

class HeifTransformations : public ToolMadeHeif, public testing::WithParamInterface<TurnedHeif> { };

// Checks the header, the full decode and a reduced one against the same row, so that none of them
// can report or return the picture unturned.
TEST_P(HeifTransformations, AreApplied)
{
    const TurnedHeif& row = GetParam();
    const std::string bytes
        = Encode(MarkedCorner(64, 48), std::string("avifenc -s 10 ") + row.options, "x.avif");
    ASSERT_FALSE(HasFatalFailure());
    const platform::codecs::RasterInfo info = ReadHeifInfo(bytes);
    // The header's size is the turned one: a quarter turn makes 64 x 48 into 48 x 64.
    EXPECT_EQ(QSize(info.width, info.height), row.upright);
    const QImage decoded = DecodeHeif(bytes, 0, 0).image;
    EXPECT_EQ(decoded.size(), row.upright);
    EXPECT_EQ(MarkedCornerOf(decoded), row.corner);
    const QImage reduced = DecodeHeif(bytes, 24, 24).image;
    // The shorter side is 48 in every row, so a least size of 24 x 24 halves the picture: to 32 x
    // 24, or to 24 x 32 after a quarter turn.
    EXPECT_EQ(reduced.size(), row.upright / 2);
    EXPECT_EQ(MarkedCornerOf(reduced), row.corner);
}

// The last row fixes the order of the two steps. An anticlockwise quarter turn takes the top-left
// corner to the bottom left, and mirroring left to right then takes it to the bottom right;
// mirrored first, it would end at the top left.
INSTANTIATE_TEST_SUITE_P(Codecs, HeifTransformations,
    testing::Values(TurnedHeif { "None", "", { 64, 48 }, "top-left" },
        TurnedHeif { "QuarterAnticlockwise", "--irot 1", { 48, 64 }, "bottom-left" },
        TurnedHeif { "HalfTurn", "--irot 2", { 64, 48 }, "bottom-right" },
        TurnedHeif { "QuarterClockwise", "--irot 3", { 48, 64 }, "top-right" },
        TurnedHeif { "TopToBottom", "--imir 0", { 64, 48 }, "bottom-left" },
        TurnedHeif { "LeftToRight", "--imir 1", { 64, 48 }, "top-right" },
        TurnedHeif { "TurnedThenMirrored", "--irot 1 --imir 1", { 48, 64 }, "bottom-right" }),
    [](const auto& info) { return info.param.name; });

// A Display P3 picture's colr profile: shown in sRGB it matches tificc's rendering of the same
// pixels; lossless encodings, so that only the colour conversion differs.
struct TaggedHeif {
    const char* name;
    const char* encoder;
    const char* output;
};

// Adds tificc, which renders the reference picture, to the tools that the tests need.
class TaggedHeifFile : public ToolMadeHeif, public testing::WithParamInterface<TaggedHeif> {
protected:
    void SetUp() override
    {
        ToolMadeHeif::SetUp();
        // A skip in the base class only returns from its own SetUp, so IsSkipped is asked here to
        // avoid skipping a second time.
        if (!IsSkipped() && !HaveTool("tificc"))
            GTEST_SKIP() << "tificc is not installed (liblcms2-utils)";
    }
};

// The same pixels take two ways to sRGB, through the codec and Qt's conversion and through tificc,
// and have to meet within the tolerance.
TEST_P(TaggedHeifFile, ShownInSrgbMatchesLcms)
{
    const TaggedHeif& row = GetParam();
    const std::string png = dir.File("tagged.png"), tiff = dir.File("tagged.tif"),
                      path = dir.File(row.output);
    const std::string reference = dir.File("reference.tif");
    const QImage picture = ColourQuadrants(64, 64);
    // Saved twice with the same profile: the PNG feeds the encoder and the TIFF feeds tificc.
    SaveTagged(picture, QColorSpace::DisplayP3, png, "PNG");
    SaveTagged(picture, QColorSpace::DisplayP3, tiff, "TIFF");
    RunTool(std::string(row.encoder) + " '" + png + "' -o '" + path + "'");
    RunTool("tificc '" + tiff + "' '" + reference + "'");
    ASSERT_FALSE(HasFatalFailure());
    // tificc has already converted these pixels, so they are compared as they stand, without
    // InSrgb.
    const QImage expected = QImage(QString::fromStdString(reference)).convertToFormat(QImage::Format_RGB32);
    const QImage decoded = DecodeHeif(testsupport::ReadBytes(path), 0, 0).image;
    // The decode attaches the profile and leaves the pixels alone; the conversion is left to
    // InSrgb.
    EXPECT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    constexpr int kTolerance = 3; // the encodings' conversion to YCbCr and back
    EXPECT_LE(LargestDifference(InSrgb(decoded), expected), kTolerance);
    // The unconverted pixels must be more than 12 away, which proves that the profile matters and
    // that the check above could fail. Pictures of different sizes give -1, which passes the check
    // above but not this one.
    EXPECT_GT(LargestDifference(decoded, expected), 4 * kTolerance);
}

// Chroma is kept at 4:4:4 for HEIC, since halved chroma would blur the quadrants' edges beyond the
// tolerance.
INSTANTIATE_TEST_SUITE_P(Codecs, TaggedHeifFile,
    testing::Values(TaggedHeif { "Heic", "heif-enc -L -p chroma=444", "x.heic" },
        TaggedHeif { "Avif", "avifenc -l", "x.avif" }),
    [](const auto& info) { return info.param.name; });

// No colour space may be made up for a file without a profile: InSrgb takes an untagged picture as
// sRGB already, and an invalid colour space is how it tells.
TEST_F(ToolMadeHeif, UntaggedPictureStaysUntagged)
{
    const std::string bytes = Encode(ColourQuadrants(64, 64), "heif-enc -q 90", "x.heic");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(DecodeHeif(bytes, 0, 0).image.colorSpace().isValid());
}

// Damage of every kind is refused with the format's name, and nothing reaches stderr.
struct BadHeif {
    const char* name;
    std::string (*damage)(std::string file);
    // False for the empty and the garbage file, which hold nothing to tell HEIF from AVIF by.
    bool named; // the message names the format the file is of
    // False only means that the header is not checked, not that it must be accepted.
    bool headerRefused; // reading the header alone already refuses it
    // libde265 conceals damage inside HEVC data and libheif reports none; AV1's decoder does.
    bool avifOnly = false;
};

std::string Empty(std::string)
{
    return "";
}
// No box structure at all, though long enough that its size alone does not give it away.
std::string Garbage(std::string)
{
    return std::string(4096, 'x');
}
std::string CutInHalf(std::string file)
{
    return file.substr(0, file.size() / 2);
}
// Takes just 16 bytes off, so that nearly all of the file is intact and only the loss at its end
// can give it away.
std::string CutNearTheEnd(std::string file)
{
    return file.substr(0, file.size() - 16);
}
// The ispe property claims 20000 x 20000 pixels: within libheif's limits, beyond ours.
std::string Enormous(std::string file)
{
    // The first ispe in the file is the one changed, with the width 8 bytes and the height 12
    // bytes after its start.
    const std::size_t ispe = file.find("ispe");
    for (std::size_t at : { ispe + 8, ispe + 12 })
        file.replace(at, 4, std::string("\x00\x00\x4E\x20", 4));
    return file;
}
// The coded picture's data overwritten halfway through.
std::string Scrambled(std::string file)
{
    // The data starts after the four letters of the box's type.
    const std::size_t data = file.find("mdat") + 4;
    // Every third byte is changed from the middle of the data up to the last 8 bytes: with data at
    // 1000 in a file of 5000, from 3000 to below 4992. The boxes before the data stay whole, so
    // the header remains readable and the decoder has to find the damage.
    for (std::size_t at = data + (file.size() - data) / 2; at < file.size() - 8; at += 3)
        file[at] = static_cast<char>(file[at] ^ 0x5A);
    return file;
}

class DamagedHeif : public ToolMadeHeif, public testing::WithParamInterface<BadHeif> { };

// Each kind of damage is tried on a HEIC and an AVIF file, and output in the failure text tells
// which of the two went wrong.
TEST_P(DamagedHeif, IsRefused)
{
    const BadHeif& row = GetParam();
    for (const char* output : { "x.heic", "x.avif" }) {
        if (row.avifOnly && std::string(output) == "x.heic")
            continue;
        const std::string encoder = std::string(output) == "x.heic" ? "heif-enc -q 90" : "avifenc -s 10";
        // The damage is done before the encoder's success is checked, so the damage functions also
        // run on whatever Encode returned after a failed command.
        const std::string bytes = row.damage(Encode(MarkedCorner(320, 240), encoder, output));
        ASSERT_FALSE(HasFatalFailure());
        const std::string message = RefusalOf([&] { DecodeHeif(bytes, 120, 120); });
        EXPECT_NE(message, "") << output;
        // A header that is already known to be bad has to be refused without the picture being
        // decoded.
        if (row.headerRefused) {
            EXPECT_NE(RefusalOf([&] { ReadHeifInfo(bytes); }), "") << output;
        }
        if (row.named) {
            // The name must follow the file's own format: HEIF for the HEVC file, AVIF for the AV1
            // one.
            EXPECT_NE(message.find(std::string(output) == "x.heic" ? "HEIF" : "AVIF"), std::string::npos)
                << message;
        }
    }
}

// The last row sets avifOnly, so scrambled data is tried on AVIF alone; the other rows leave it
// false and cover both formats.
INSTANTIATE_TEST_SUITE_P(Codecs, DamagedHeif,
    testing::Values(BadHeif { "Empty", Empty, false, true }, BadHeif { "Garbage", Garbage, false, true },
        BadHeif { "CutInHalf", CutInHalf, true, false },
        BadHeif { "CutNearTheEnd", CutNearTheEnd, true, false }, BadHeif { "Enormous", Enormous, true, true },
        BadHeif { "Scrambled", Scrambled, true, false, true }),
    [](const auto& info) { return info.param.name; });

} // namespace
