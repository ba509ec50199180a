#include "ExifSegments.h"
#include "ImageCodecs_p.h"
#include "NamedRows.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace codectest;
using platform::codecs::DecodeJpeg;
using platform::codecs::DecodeJpegThumbnail;
using platform::codecs::ThumbnailSource;

namespace {

using testsupport::PrintTo;

// A strip's thumbnail box.
constexpr int kMinWidth = 116;
// With this box a 160 x 120 thumbnail is decoded at 6/8, 120 x 90, and the 640 x 480 main image at
// 2/8, 160 x 120. The two sources therefore differ in size as well.
constexpr int kMinHeight = 83;

// Its 4:3 shape is what the aspect rows are measured against.
const QImage& Picture()
{
    static const QImage picture = Noise(640, 480);
    return picture;
}

const std::string& MainImage()
{
    static const std::string jpeg = SaveWithQt(Picture(), "JPG");
    return jpeg;
}

// Stretches to exactly the size given, ignoring the aspect, so that rows can ask for a thumbnail
// of the wrong shape.
std::string Thumbnail(int width, int height, Progression progression = Progression::Sequential)
{
    return EncodeWithLibjpeg(
        Samples(Picture().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
        { progression });
}

// Its DC scan repeated: a flat picture's is a few bytes, so a thousand fit in one segment.
std::string FlatThumbnailOfAThousandScans()
{
    QImage flat(116, 87, QImage::Format_Grayscale8);
    flat.fill(Qt::gray);
    // The two scans of a grayscale spectral encoding plus 999 repeats make 1001, one more than the
    // decoder accepts.
    return WithScanRepeated(EncodeWithLibjpeg(Samples(flat), { Progression::SpectralOnly }), 0, 999);
}

std::string Camera160()
{
    return Thumbnail(160, 120);
}

// Ones throughout are no Huffman code at all; stuffed, they stay inside the scan's data.
std::string WithInvalidCodes(const std::string& jpeg)
{
    // Takes the first scan, which in a sequential file with interleaved components is the whole
    // picture.
    const JpegSegment scan = SegmentsOf(jpeg, kSOS).front();
    std::string ones;
    for (int i = 0; i < 16; ++i)
        ones += std::string("\xFF\x00", 2);
    // Puts 32 bytes in place of 4 from the middle of the entropy data, which must therefore be at
    // least 8 bytes long.
    return std::string(jpeg).replace((scan.headerEnd + scan.end) / 2, 4, ones);
}

std::string WithExifThumbnail(
    const std::string& main, const std::string& thumbnail,
    const std::function<void(Tiff&)>& damage = [](Tiff&) {})
{
    // Orientation 1 means upright in EXIF, so the expected pictures need no turning.
    Tiff tiff = MakeTiff(ByteOrder::Intel, { OrientationEntry(1) }, {}, thumbnail);
    // Runs once the offsets are written but before the block is wrapped into the JPEG, so a row
    // can overwrite a field in place.
    damage(tiff);
    return WithExif(main, tiff);
}

struct EmbeddedCase {
    const char* name;
    std::function<std::string()> thumbnail;
    std::function<void(Tiff&)> damage;
    // False means that the thumbnail is passed over without an error, whatever is wrong with it.
    bool used;
};

class EmbeddedThumbnail : public testing::TestWithParam<EmbeddedCase> { };

// Used, the thumbnail is the embedded one decoded at the scale the request needs; passed over,
// it is the main image's scaled decode, as for a file without one.
TEST_P(EmbeddedThumbnail, IsUsedOnlyWhenLargeEnoughOfTheSameAspectAndSound)
{
    // Both branches compare with a decode of bytes that carry no EXIF wrapper: the embedded JPEG
    // alone, or the main image alone.
    const EmbeddedCase& row = GetParam();
    const std::string embedded = row.thumbnail();
    const std::string jpeg = WithExifThumbnail(MainImage(), embedded, row.damage);
    const platform::codecs::JpegThumbnail thumbnail = DecodeJpegThumbnail(jpeg, kMinWidth, kMinHeight);
    if (row.used) {
        EXPECT_EQ(thumbnail.source, ThumbnailSource::Embedded);
        EXPECT_TRUE(thumbnail.image == DecodeJpeg(embedded, kMinWidth, kMinHeight));
    } else {
        EXPECT_EQ(thumbnail.source, ThumbnailSource::ScaledDecode);
        EXPECT_TRUE(thumbnail.image == DecodeJpeg(MainImage(), kMinWidth, kMinHeight));
    }
}

const auto kIntact = [](Tiff&) {};

// The aspect rows sit on both sides of the tolerance. 160 x 122 has a ratio of 1.311, 1.6 percent
// from 4:3, and 160 x 123 has 1.301, 2.4 percent away. An offset of 0xFFFFFFF0 would wrap if the
// length were added in 32 bits, giving a small end position that looks valid.
INSTANTIATE_TEST_SUITE_P(Codecs, EmbeddedThumbnail,
    testing::Values(EmbeddedCase { "Camera160", Camera160, kIntact, true },
        EmbeddedCase { "JustTheRequest", [] { return Thumbnail(116, 87); }, kIntact, true },
        EmbeddedCase { "AspectWithinTwoPercent", [] { return Thumbnail(160, 122); }, kIntact, true },
        EmbeddedCase {
            "Progressive", [] { return Thumbnail(160, 120, Progression::Simple); }, kIntact, true },
        EmbeddedCase { "NarrowerThanTheRequest", [] { return Thumbnail(115, 87); }, kIntact, false },
        EmbeddedCase { "AspectBeyondTwoPercent", [] { return Thumbnail(160, 123); }, kIntact, false },
        EmbeddedCase { "AnotherAspect", [] { return Thumbnail(160, 160); }, kIntact, false },
        EmbeddedCase { "OneByOne", [] { return Thumbnail(1, 1); }, kIntact, false },
        EmbeddedCase {
            "NotAJpeg", [] { return SaveWithQt(Picture().scaled(160, 120), "PNG"); }, kIntact, false },
        EmbeddedCase {
            "Truncated", [] { return Camera160().substr(0, Camera160().size() / 2); }, kIntact, false },
        EmbeddedCase { "InvalidCodes", [] { return WithInvalidCodes(Camera160()); }, kIntact, false },
        EmbeddedCase {
            "ClaimsAHugeFrame", [] { return WithFrameSize(Camera160(), 64000, 48000); }, kIntact, false },
        EmbeddedCase { "TooManyScans", FlatThumbnailOfAThousandScans, kIntact, false },
        EmbeddedCase { "OffsetOutsideTheSegment", Camera160,
            [](Tiff& tiff) {
                // The size of the block is the first offset outside it, the closest value that
                // must be refused.
                tiff.Put32(tiff.thumbnailOffsetValue, static_cast<std::uint32_t>(tiff.bytes.size()));
            },
            false },
        EmbeddedCase { "OffsetAtTheTopOfTheOffsets", Camera160,
            [](Tiff& tiff) { tiff.Put32(tiff.thumbnailOffsetValue, 0xFFFFFFF0); }, false },
        EmbeddedCase { "LengthRunsPastTheSegment", Camera160,
            [](Tiff& tiff) {
                // One byte more than the thumbnail has, the smallest overrun.
                tiff.Put32(tiff.thumbnailLengthValue, static_cast<std::uint32_t>(Camera160().size() + 1));
            },
            false },
        EmbeddedCase { "LengthCutShort", Camera160,
            [](Tiff& tiff) {
                // The bytes stay in the file but the stated length leaves out the last 100, so the
                // thumbnail must be judged by its length field and found cut.
                tiff.Put32(tiff.thumbnailLengthValue, static_cast<std::uint32_t>(Camera160().size() - 100));
            },
            false },
        EmbeddedCase {
            "LengthZero", Camera160, [](Tiff& tiff) { tiff.Put32(tiff.thumbnailLengthValue, 0); }, false },
        EmbeddedCase { "DirectoryLinkOutside", Camera160,
            [](Tiff& tiff) { tiff.Put32(tiff.ifd0Link, 0x10000); }, false }),
    [](const auto& info) { return info.param.name; });

struct MainDamageCase {
    const char* name;
    std::function<std::string()> main;
    const char* thumbnailMessage; // "" when the embedded thumbnail is shown
    const char* largeViewMessage;
};

class DamagedMainImage : public testing::TestWithParam<MainDamageCase> { };

// The main image is not decoded for its thumbnail, but its tables are checked and its last two
// bytes must be its end marker, as for a DC-scan thumbnail; damage inside its scans, and a number
// of them beyond the limit, wait for the large view, which reads them.
TEST_P(DamagedMainImage, IsReportedByTheThumbnailOrTheLargeView)
{
    // The embedded picture is sound in each row, so any thumbnail message comes from checking the
    // main image. DecodeJpeg decodes the main image and so reports damage inside its scan as well.
    const MainDamageCase& row = GetParam();
    const std::string jpeg = WithExifThumbnail(row.main(), Camera160());
    platform::codecs::JpegThumbnail thumbnail;
    const std::string message
        = InvalidGraphicMessage([&] { thumbnail = DecodeJpegThumbnail(jpeg, kMinWidth, kMinHeight); });
    EXPECT_EQ(message, row.thumbnailMessage);
    if (message.empty()) {
        EXPECT_EQ(thumbnail.source, ThumbnailSource::Embedded);
    }
    EXPECT_EQ(InvalidGraphicMessage([&] { DecodeJpeg(jpeg, kMinWidth, kMinHeight); }), row.largeViewMessage);
}

constexpr const char* kPrematureEnd = "JPEG error: Premature end of JPEG file";
// libjpeg's sequential decoder reads past invalid codes and finds the scan's data too long.
constexpr const char* kScanTooLong = "JPEG error: Corrupt JPEG data: 310 extraneous bytes before marker 0xd9";

// What a phone puts after a photo's end marker: the video of a motion photo.
std::string MotionPhotoTrailer()
{
    std::string video("\0\0\0\x18"
                      "ftypmp42\0\0\0\0isommp42",
        24);
    for (int i = 0; video.size() < 64 * 1024; ++i)
        video += static_cast<char>(i * 37 % 251);
    return video;
}

// Sampling factors of 0 for the frame's first component: libjpeg refuses them with the header.
std::string WithBogusSampling(std::string jpeg)
{
    // Before the first component's sampling byte come the marker (2 bytes), length (2), precision
    // (1), height (2), width (2), component count (1) and component id (1), 11 in all. The search
    // is for a baseline frame, so the input must not be progressive.
    jpeg[SegmentsOf(jpeg, kSOF0).front().begin + 11] = '\0';
    return jpeg;
}

INSTANTIATE_TEST_SUITE_P(Codecs, DamagedMainImage,
    testing::Values(MainDamageCase { "Sound", MainImage, "", "" },
        MainDamageCase { "InvalidCodes", [] { return WithInvalidCodes(MainImage()); }, "", kScanTooLong },
        MainDamageCase { "Truncated", [] { return MainImage().substr(0, MainImage().size() / 2); },
            kPrematureEnd, kPrematureEnd },
        MainDamageCase { "NoEndMarker", [] { return MainImage().substr(0, MainImage().size() - 2); },
            kPrematureEnd, kPrematureEnd },
        MainDamageCase { "DataAfterTheEndMarker", [] { return MainImage() + MotionPhotoTrailer(); }, "", "" },
        MainDamageCase { "TruncatedWithDataAfterIt",
            [] { return MainImage().substr(0, MainImage().size() / 2) + MotionPhotoTrailer(); },
            kPrematureEnd, kPrematureEnd },
        MainDamageCase { "BogusSampling", [] { return WithBogusSampling(MainImage()); },
            "JPEG error: Bogus sampling factors", "JPEG error: Bogus sampling factors" },
        MainDamageCase { "TooManyScans",
            [] {
                return WithScanRepeated(
                    EncodeWithLibjpeg(Samples(Picture()), { Progression::SpectralOnly }), 0, 1000);
            },
            "", "JPEG image has too many scans (more than 1000)" }),
    [](const auto& info) { return info.param.name; });

// With data after its end marker a progressive file is still whole: its thumbnail comes from its
// first scans, as without it.
TEST(DataAfterTheEndMarker, LeavesAProgressiveThumbnailToItsFirstScans)
{
    const std::string progressive = EncodeWithLibjpeg(Samples(Picture()), { Progression::Simple });
    for (const std::string& jpeg : { progressive, progressive + MotionPhotoTrailer() }) {
        const platform::codecs::JpegThumbnail thumbnail = DecodeJpegThumbnail(jpeg, 80, 60);
        EXPECT_EQ(thumbnail.source, ThumbnailSource::DcScans) << jpeg.size() << " bytes";
    }
}

} // namespace
