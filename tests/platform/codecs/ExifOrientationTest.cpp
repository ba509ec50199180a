/*
 * Checks which orientation the JPEG reader takes from EXIF data, and that it falls back to 1 when
 * the structure is damaged. Each row of the table changes one thing in a freshly built sound TIFF
 * block, which is then put into a JPEG and read back. Every row runs in both byte orders. A last
 * test covers several APP1 segments in one file.
 */
#include "ExifSegments.h"
#include "ImageCodecs_p.h"
#include "NamedRows.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace codectest;
using platform::codecs::ReadJpegInfo;

namespace {

using testsupport::PrintTo;

// A well-formed EXIF segment saying orientation 6, with a second directory as cameras write
// for their thumbnail, then the damage of the case.
struct ExifCase {
    const char* name;
    std::function<void(Tiff&)> damage;
    int orientation;
};

// The second directory also holds a 6, but under tag 0x0103, which is compression and not
// orientation.
Tiff TurnedTiff(ByteOrder order)
{
    return MakeTiff(order, { OrientationEntry(6) }, { { 0x0103, kShort, 1, 6 } });
}

class ExifOrientation : public testing::TestWithParam<std::tuple<ExifCase, ByteOrder>> { };

TEST_P(ExifOrientation, IsReadOnlyFromASoundStructure)
{
    const auto& [row, order] = GetParam();
    Tiff tiff = TurnedTiff(order);
    row.damage(tiff);
    // Static, so the JPEG is encoded once for the whole table.
    static const std::string picture = SaveWithQt(Noise(40, 20), "JPG");
    const platform::codecs::ImageInfo info = ReadJpegInfo(WithExif(picture, tiff));
    EXPECT_EQ(info.orientation, row.orientation);
    // Orientation 6 is a quarter turn, so the 40 x 20 picture is reported as 20 wide; with
    // orientation 1 it stays 40.
    EXPECT_EQ(info.width, row.orientation == 6 ? 20 : 40);
}

constexpr std::uint32_t kOrientationValue = 8 + 2 + 8; // IFD0 at 8, its count, tag, type and count

// Damage to the second directory also discards the orientation, although the first is intact; a
// link of 0 is a normal end of the list. The offset 0xFFFFFFFE wraps to 0 in 32 bits once the
// 2-byte entry count is added. At 12 bytes an entry, 0x4000 entries need 196608 bytes, more than a
// JPEG segment can hold and 0 if cut to 16 bits.
const ExifCase kExifCases[] = {
    { "Sound", [](Tiff&) {}, 6 },
    { "NoSecondDirectory", [](Tiff& tiff) { tiff.Put32(tiff.ifd0Link, 0); }, 6 },
    { "OrientationZero", [](Tiff& tiff) { tiff.Put16(kOrientationValue, 0); }, 1 },
    { "OrientationNine", [](Tiff& tiff) { tiff.Put16(kOrientationValue, 9); }, 1 },
    { "OrientationAsAscii", [](Tiff& tiff) { tiff.Put16(tiff.ifd0 + 2 + 2, 2); }, 1 },
    { "OrientationCountAbsurd", [](Tiff& tiff) { tiff.Put32(tiff.ifd0 + 2 + 4, 0xFFFFFFFF); }, 1 },
    { "UnknownByteOrder", [](Tiff& tiff) { tiff.bytes[1] = 'X'; }, 1 },
    { "NotTiff", [](Tiff& tiff) { tiff.Put16(2, 43); }, 1 },
    { "HeaderOnly", [](Tiff& tiff) { tiff.bytes.resize(6); }, 1 },
    { "FirstDirectoryOutside",
        [](Tiff& tiff) { tiff.Put32(4, static_cast<std::uint32_t>(tiff.bytes.size())); }, 1 },
    { "FirstDirectoryAtTheTopOfTheOffsets", [](Tiff& tiff) { tiff.Put32(4, 0xFFFFFFFE); }, 1 },
    { "EntryCountRunsPastTheSegment", [](Tiff& tiff) { tiff.Put16(tiff.ifd0, 0xFFFF); }, 1 },
    { "DirectoryCutShort", [](Tiff& tiff) { tiff.bytes.resize(tiff.ifd0Link + 2); }, 1 },
    { "SecondDirectoryOutside", [](Tiff& tiff) { tiff.Put32(tiff.ifd0Link, 0x7FFFFFFF); }, 1 },
    { "SecondDirectoryLoopsToFirst",
        [](Tiff& tiff) { tiff.Put32(tiff.ifd0Link, static_cast<std::uint32_t>(tiff.ifd0)); }, 1 },
    { "SecondDirectoryLinksBackToFirst",
        [](Tiff& tiff) { tiff.Put32(tiff.ifd1Link, static_cast<std::uint32_t>(tiff.ifd0)); }, 1 },
    { "SecondDirectoryLinksToItself",
        [](Tiff& tiff) { tiff.Put32(tiff.ifd1Link, static_cast<std::uint32_t>(tiff.ifd1)); }, 1 },
    { "SecondDirectoryCountRunsPastTheSegment", [](Tiff& tiff) { tiff.Put16(tiff.ifd1, 0x4000); }, 1 },
};

INSTANTIATE_TEST_SUITE_P(Codecs, ExifOrientation,
    testing::Combine(testing::ValuesIn(kExifCases), testing::Values(ByteOrder::Intel, ByteOrder::Motorola)),
    [](const testing::TestParamInfo<std::tuple<ExifCase, ByteOrder>>& info) {
        // The suffix keeps the two runs of a row apart, as in "SoundII" and "SoundMM".
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == ByteOrder::Intel ? "II" : "MM");
    });

// Other APP1 segments (XMP) are passed over; of two EXIF segments the first counts.
TEST(ExifOrientation, ComesFromTheFirstExifSegment)
{
    const std::string picture = SaveWithQt(Noise(40, 20), "JPG");
    const Tiff six = MakeTiff(ByteOrder::Intel, { OrientationEntry(6) });
    const Tiff three = MakeTiff(ByteOrder::Motorola, { OrientationEntry(3) });
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    // The segment added last comes first in the file, so 6 wins over 3.
    EXPECT_EQ(ReadJpegInfo(WithExif(WithExif(picture, three), six)).orientation, 6);
    EXPECT_EQ(ReadJpegInfo(WithExif(WithApp1(picture, xmp), six)).orientation, 6);
    EXPECT_EQ(ReadJpegInfo(WithApp1(picture, xmp)).orientation, 1);
    // The bare word lacks the two zero bytes that complete the EXIF identifier, so it does not
    // count as EXIF.
    EXPECT_EQ(ReadJpegInfo(WithApp1(picture, "Exif")).orientation, 1);
    EXPECT_EQ(ReadJpegInfo(picture).orientation, 1);
}

} // namespace
