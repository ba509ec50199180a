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
        const std::string png = dir.File("input.png"), path = dir.File(output);
        picture.save(QString::fromStdString(png));
        RunTool(command + " '" + png + "' -o '" + path + "'");
        return testsupport::ReadBytes(path);
    }

    testsupport::TempDir dir;
};

struct ReducedHeif {
    const char* name;
    const char* encoder; // heif-enc or avifenc, with their options
    const char* output;
    bool alpha;
    int minWidth, minHeight;
    QSize expected;
    ThumbnailSource source;
};

class HeifReduced : public ToolMadeHeif, public testing::WithParamInterface<ReducedHeif> { };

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

TEST_P(HeifReduced, HasTheSizeAndSourceAsked)
{
    const ReducedHeif& row = GetParam();
    const std::string bytes = Encode(Picture(row.alpha), row.encoder, row.output);
    ASSERT_FALSE(HasFatalFailure());
    const platform::codecs::RasterInfo info = ReadHeifInfo(bytes);
    EXPECT_EQ(QSize(info.width, info.height), QSize(320, 240));
    EXPECT_EQ(info.hasAlpha, row.alpha);
    const platform::codecs::HeifDecode decoded = DecodeHeif(bytes, row.minWidth, row.minHeight);
    EXPECT_EQ(decoded.image.size(), row.expected);
    EXPECT_EQ(decoded.source, row.source);
    EXPECT_EQ(decoded.image.format(), row.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (!row.alpha) {
        EXPECT_EQ(MarkedCornerOf(decoded.image), "top-left");
    } else {
        EXPECT_EQ(qAlpha(decoded.image.pixel(row.expected.width() / 4, row.expected.height() / 2)), 255);
        // A quarter opaque blue, premultiplied.
        const QRgb translucent = decoded.image.pixel(row.expected.width() * 3 / 4, row.expected.height() / 2);
        EXPECT_NEAR(qAlpha(translucent), 0x40, 4);
        EXPECT_NEAR(qBlue(translucent), 0x40, 6);
    }
}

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
    EXPECT_EQ(DecodeHeif(bytes, 120, 120).image.size(), QSize(161, 120));
}

std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
    return bytes;
}

// A fuzzer's find: an AV1 stream of another size than its item says, with a colour value libheif
// does not know. Refused, and, as libheif's strict decoding would not, without a leak.
TEST(HeifFuzzFinding, IsRefused)
{
    const std::string bytes = FromHex(
        "0000002066747970617669660000ffff617669666d6966316d6961664d413141000000f26d6574610000000000000028"
        "68646c720000000000000000706963740000000000000000000000006c696261766966000000000e7069746d00000000"
        "00010000001e696c6f6300000000440000010001000000010000011a000002260000002869696e660000000000010000"
        "001a696e6665020000000001000061763031436f6c6f72000000006a697072700000004b6970636f0000001469737065"
        "00000000000000a00000000b000000107069786900000000030808080000000c617631438120000000000013636f6c72"
        "6e636c780001000d0006800000001769706d610000000000000001000104010283040000022e6d64617412000a083810"
        "e54c209ca0d232970416400618618400ed3cf681d212e38df491f1c7f7dad5af3ae2d944cd6aaf6a117d579a7aefb0a3"
        "bfa2df220d7223b794538c8a86e954bac00ce2ec914f3a38b3236626ec6c4773a48022398593e013eea635ff9eca22e8"
        "fc7db0d864f1ba51d7f3cd2023c7fee83db762e8e4ddb10dfad8a1d2668fc8ca9ec09b22562e7b75271f3ca5dd7a17e2"
        "91c56069f9d9f9f517bb8bb5bb2cc021bd1d330eaf3b038a4d65dd4962e87e46da045559e10432a74d2a7298b1022086"
        "9f38059b6372a24b810613da9afe893c40031e5ad9fb689e83ff602f93ef83f92377c2cf6d6b801e2125ffd111cdea28"
        "7fa8ca52fe75915c5be3f869eeb46af66b0f4574723df284f28194e8a6c3699c40903ecdf9bf9a3e97a2f6387f2d8aa4"
        "79bdaa4b0aad038655cf56f71aad4fe489dc9ff2fb0040e2a44751b79c61c8a58ab569aeed31c47cf835fbd4f99cd2bd"
        "0f60f8f23ce3172fbd06abd307bb48492cf32d273994c2b489d1fb878499f49ba1e2ce5a8ade411279bc43fb5e583392"
        "5edc50efc04149e27a163145a6c19a7ee5c9b17dc893d76620ac41221d843a9ffaba14151ef47458e72784a2b76ed54b"
        "7964cdf13063ab79b3493927633f68071aa473c7583f9df51bf391b019fa13076cec5572cc5a088dabe9c036fa9bc643"
        "e6edd06d678d250e4ad5b30b375460bca938ee840bf5f47c5ab6c23519b727fff1a2c9c4610a10606612c5eb57a3bd44"
        "5c3d12865d00b93a3402dee2296a1396");
    EXPECT_NE(RefusalOf([&] { DecodeHeif(bytes, 0, 0); }).find("AVIF"), std::string::npos);
}

// avifenc writes the irot and imir properties; libheif turns the picture as they say.
struct TurnedHeif {
    const char* name;
    const char* options;
    QSize upright;
    const char* corner; // where the stored top-left corner lands
};

class HeifTransformations : public ToolMadeHeif, public testing::WithParamInterface<TurnedHeif> { };

TEST_P(HeifTransformations, AreApplied)
{
    const TurnedHeif& row = GetParam();
    const std::string bytes
        = Encode(MarkedCorner(64, 48), std::string("avifenc -s 10 ") + row.options, "x.avif");
    ASSERT_FALSE(HasFatalFailure());
    const platform::codecs::RasterInfo info = ReadHeifInfo(bytes);
    EXPECT_EQ(QSize(info.width, info.height), row.upright);
    const QImage decoded = DecodeHeif(bytes, 0, 0).image;
    EXPECT_EQ(decoded.size(), row.upright);
    EXPECT_EQ(MarkedCornerOf(decoded), row.corner);
    const QImage reduced = DecodeHeif(bytes, 24, 24).image;
    EXPECT_EQ(reduced.size(), row.upright / 2);
    EXPECT_EQ(MarkedCornerOf(reduced), row.corner);
}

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

class TaggedHeifFile : public ToolMadeHeif, public testing::WithParamInterface<TaggedHeif> {
protected:
    void SetUp() override
    {
        ToolMadeHeif::SetUp();
        if (!IsSkipped() && !HaveTool("tificc"))
            GTEST_SKIP() << "tificc is not installed (liblcms2-utils)";
    }
};

TEST_P(TaggedHeifFile, ShownInSrgbMatchesLcms)
{
    const TaggedHeif& row = GetParam();
    const std::string png = dir.File("tagged.png"), tiff = dir.File("tagged.tif"),
                      path = dir.File(row.output);
    const std::string reference = dir.File("reference.tif");
    const QImage picture = ColourQuadrants(64, 64);
    SaveTagged(picture, QColorSpace::DisplayP3, png, "PNG");
    SaveTagged(picture, QColorSpace::DisplayP3, tiff, "TIFF");
    RunTool(std::string(row.encoder) + " '" + png + "' -o '" + path + "'");
    RunTool("tificc '" + tiff + "' '" + reference + "'");
    ASSERT_FALSE(HasFatalFailure());
    const QImage expected = QImage(QString::fromStdString(reference)).convertToFormat(QImage::Format_RGB32);
    const QImage decoded = DecodeHeif(testsupport::ReadBytes(path), 0, 0).image;
    EXPECT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    constexpr int kTolerance = 3; // the encodings' conversion to YCbCr and back
    EXPECT_LE(LargestDifference(InSrgb(decoded), expected), kTolerance);
    EXPECT_GT(LargestDifference(decoded, expected), 4 * kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Codecs, TaggedHeifFile,
    testing::Values(TaggedHeif { "Heic", "heif-enc -L -p chroma=444", "x.heic" },
        TaggedHeif { "Avif", "avifenc -l", "x.avif" }),
    [](const auto& info) { return info.param.name; });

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
    bool named; // the message names the format the file is of
    bool headerRefused; // reading the header alone already refuses it
    // libde265 conceals damage inside HEVC data and libheif reports none; AV1's decoder does.
    bool avifOnly = false;
};

std::string Empty(std::string)
{
    return "";
}
std::string Garbage(std::string)
{
    return std::string(4096, 'x');
}
std::string CutInHalf(std::string file)
{
    return file.substr(0, file.size() / 2);
}
std::string CutNearTheEnd(std::string file)
{
    return file.substr(0, file.size() - 16);
}
// The ispe property claims 20000 x 20000 pixels: within libheif's limits, beyond ours.
std::string Enormous(std::string file)
{
    const std::size_t ispe = file.find("ispe");
    for (std::size_t at : { ispe + 8, ispe + 12 })
        file.replace(at, 4, std::string("\x00\x00\x4E\x20", 4));
    return file;
}
// The coded picture's data overwritten halfway through.
std::string Scrambled(std::string file)
{
    const std::size_t data = file.find("mdat") + 4;
    for (std::size_t at = data + (file.size() - data) / 2; at < file.size() - 8; at += 3)
        file[at] = static_cast<char>(file[at] ^ 0x5A);
    return file;
}

class DamagedHeif : public ToolMadeHeif, public testing::WithParamInterface<BadHeif> { };

TEST_P(DamagedHeif, IsRefused)
{
    const BadHeif& row = GetParam();
    for (const char* output : { "x.heic", "x.avif" }) {
        if (row.avifOnly && std::string(output) == "x.heic")
            continue;
        const std::string encoder = std::string(output) == "x.heic" ? "heif-enc -q 90" : "avifenc -s 10";
        const std::string bytes = row.damage(Encode(MarkedCorner(320, 240), encoder, output));
        ASSERT_FALSE(HasFatalFailure());
        const std::string message = RefusalOf([&] { DecodeHeif(bytes, 120, 120); });
        EXPECT_NE(message, "") << output;
        if (row.headerRefused) {
            EXPECT_NE(RefusalOf([&] { ReadHeifInfo(bytes); }), "") << output;
        }
        if (row.named) {
            EXPECT_NE(message.find(std::string(output) == "x.heic" ? "HEIF" : "AVIF"), std::string::npos)
                << message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, DamagedHeif,
    testing::Values(BadHeif { "Empty", Empty, false, true }, BadHeif { "Garbage", Garbage, false, true },
        BadHeif { "CutInHalf", CutInHalf, true, false },
        BadHeif { "CutNearTheEnd", CutNearTheEnd, true, false }, BadHeif { "Enormous", Enormous, true, true },
        BadHeif { "Scrambled", Scrambled, true, false, true }),
    [](const auto& info) { return info.param.name; });

} // namespace
