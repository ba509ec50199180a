// A JPEG's ICC profile, carried in APP2 segments that may split it, is attached to what the
// decoder hands back; shown in sRGB the picture matches lcms2's own rendering of the file.

#include "ExifSegments.h"
#include "ImageCodecs_p.h"
#include "NamedRows.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "ToolMadePictures.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QTransform>

#include <string>
#include <vector>

using namespace codectest;
using platform::codecs::DecodeJpeg;
using platform::codecs::DecodeJpegThumbnail;
using platform::codecs::ThumbnailSource;

namespace {

using testsupport::PrintTo;

constexpr unsigned char kApp2 = 0xE2;

const std::string& DisplayP3Profile()
{
    static const std::string profile = QColorSpace(QColorSpace::DisplayP3).iccProfile().toStdString();
    return profile;
}

// An APP2 segment's data: part `sequence` of `count`.
std::string IccPart(int sequence, int count, const std::string& part)
{
    return std::string("ICC_PROFILE\0", 12) + static_cast<char>(sequence) + static_cast<char>(count) + part;
}

struct SplitProfile {
    const char* name;
    // The parts' numbers in file order, each naming a third of the profile, and the count each
    // segment states.
    std::vector<int> sequence;
    int count;
    bool tagged;
};

class JpegSplitProfile : public testing::TestWithParam<SplitProfile> { };

TEST_P(JpegSplitProfile, IsJoinedByItsNumbersOrLeftOut)
{
    const SplitProfile& row = GetParam();
    const std::string& profile = DisplayP3Profile();
    const std::size_t third = profile.size() / 3;
    const std::string parts[]
        = { profile.substr(0, third), profile.substr(third, third), profile.substr(2 * third) };
    std::string jpeg = SaveWithQt(ColourQuadrants(64, 64), "JPG", 95);
    // Each segment goes in right after the start marker: the last one inserted comes first.
    for (auto it = row.sequence.rbegin(); it != row.sequence.rend(); ++it)
        jpeg = WithSegment(jpeg, kApp2, IccPart(*it, row.count, parts[(*it + 2) % 3]));
    const QImage decoded = DecodeJpeg(jpeg, 0, 0);
    const QColorSpace expected = row.tagged ? QColorSpace(QColorSpace::DisplayP3) : QColorSpace();
    EXPECT_EQ(decoded.colorSpace(), expected);
}

INSTANTIATE_TEST_SUITE_P(Codecs, JpegSplitProfile,
    testing::Values(SplitProfile { "InOrder", { 1, 2, 3 }, 3, true },
        SplitProfile { "OutOfOrder", { 2, 3, 1 }, 3, true },
        SplitProfile { "PartMissing", { 1, 3 }, 3, false },
        SplitProfile { "PartRepeated", { 1, 2, 2, 3 }, 3, false },
        SplitProfile { "CountsDisagree", { 1, 2, 3 }, 4, false },
        SplitProfile { "NumberedFromZero", { 0, 1, 2 }, 3, false }),
    [](const auto& info) { return info.param.name; });

TEST(JpegColourProfile, UntaggedPictureStaysUntagged)
{
    const std::string jpeg = SaveWithQt(ColourQuadrants(64, 64), "JPG", 95);
    EXPECT_FALSE(DecodeJpeg(jpeg, 0, 0).colorSpace().isValid());
}

// The EXIF thumbnail is shown in the colours of the picture it stands for.
TEST(JpegColourProfile, EmbeddedThumbnailTakesThePicturesProfile)
{
    QImage picture = ColourQuadrants(640, 480);
    picture.setColorSpace(QColorSpace::DisplayP3);
    const std::string thumbnail = SaveWithQt(ColourQuadrants(160, 120), "JPG");
    const std::string jpeg = WithExif(
        SaveWithQt(picture, "JPG"), MakeTiff(ByteOrder::Intel, { OrientationEntry(6) }, {}, thumbnail));
    const platform::codecs::JpegThumbnail shown = DecodeJpegThumbnail(jpeg, 90, 120);
    ASSERT_EQ(shown.source, ThumbnailSource::Embedded);
    EXPECT_EQ(shown.image.size(), QSize(90, 120)); // the thumbnail at 6/8, turned
    EXPECT_EQ(shown.image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

// Tagged files as Qt and ImageMagick write them, turned by exiftool or not, against jpgicc's
// rendering of the same pixels into sRGB.
struct TaggedJpeg {
    const char* name;
    const char* profile; // "p3" (Qt's Display P3) or "adobe" (colord's Adobe RGB)
    int orientation; // 1 or 6
};

class TaggedJpegFile : public testing::TestWithParam<TaggedJpeg> {
protected:
    void SetUp() override
    {
        for (const char* tool : { "jpgicc", "exiftool", "convert" })
            if (!HaveTool(tool))
                GTEST_SKIP() << tool << " is not installed";
        if (IsAdobe() && !AdobeRgb().isValid())
            GTEST_SKIP() << kAdobeRgbProfile << " is not installed (colord-data)";
    }

    bool IsAdobe() const { return std::string(GetParam().profile) == "adobe"; }

    void WriteTagged(const std::string& path)
    {
        QImage picture = ColourQuadrants(64, 64);
        if (!IsAdobe()) {
            picture.setColorSpace(QColorSpace::DisplayP3);
            ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG", 95));
            return;
        }
        const std::string plain = dir.File("plain.png");
        ASSERT_TRUE(picture.save(QString::fromStdString(plain)));
        RunTool("convert '" + plain + "' -quality 95 -profile '" + kAdobeRgbProfile + "' '" + path + "'");
    }

    testsupport::TempDir dir;
};

TEST_P(TaggedJpegFile, ShownInSrgbMatchesLcms)
{
    const int orientation = GetParam().orientation;
    const std::string path = dir.File("tagged.jpg"), reference = dir.File("reference.jpg");
    WriteTagged(path);
    ASSERT_FALSE(HasFatalFailure());
    RunTool("jpgicc -q 100 '" + path + "' '" + reference + "'");
    if (orientation != 1)
        RunTool(
            "exiftool -overwrite_original -Orientation#=" + std::to_string(orientation) + " '" + path + "'");
    ASSERT_FALSE(HasFatalFailure());
    QImage expected = DecodeJpeg(testsupport::ReadBytes(reference), 64, 64);
    if (orientation == 6)
        expected = expected.transformed(QTransform().rotate(90));
    const QImage decoded = DecodeJpeg(testsupport::ReadBytes(path), 64, 64);
    ASSERT_TRUE(decoded.colorSpace().isValid());
    constexpr int kTolerance = 4; // the encodings' rounding
    EXPECT_LE(LargestDifference(InSrgb(decoded), expected), kTolerance);
    // Drawn as if sRGB, the picture would be off by far more.
    EXPECT_GT(LargestDifference(decoded, expected), 4 * kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Codecs, TaggedJpegFile,
    testing::Values(TaggedJpeg { "DisplayP3", "p3", 1 }, TaggedJpeg { "DisplayP3Turned", "p3", 6 },
        TaggedJpeg { "AdobeRgb", "adobe", 1 }),
    [](const auto& info) { return info.param.name; });

} // namespace
