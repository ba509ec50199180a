// Camera raw files, as our DNG builder and exiftool write them, shown by their JPEG preview as
// the helper process takes it out: the size, the camera's orientation, the preview's own
// profile, and files without a usable preview refused.

#include "DngBuilder.h"
#include "ExifSegments.h"
#include "NamedRows.h"
#include "RasterDecoders_p.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "ToolMadePictures.h"

#include <gtest/gtest.h>

#include <QColorSpace>

#include <string>

using namespace codectest;
namespace {

QImage DecodeRawReduced(std::string_view bytes, int minWidth, int minHeight)
{
    platform::codecs::MemorySource source(bytes);
    return platform::DecodersOf(platform::cfRaw).decode(source, minWidth, minHeight);
}

QSize ReadRawSize(std::string_view bytes)
{
    platform::codecs::MemorySource source(bytes);
    return platform::DecodersOf(platform::cfRaw).size(source);
}

using testsupport::PrintTo;

std::string Preview(int width, int height)
{
    return SaveWithQt(MarkedCorner(width, height), "JPG", 95);
}

struct PreviewSize {
    const char* name;
    QSize preview;
    int minWidth, minHeight;
    QSize expected;
};

class RawPreviewSize : public testing::TestWithParam<PreviewSize> { };

TEST_P(RawPreviewSize, IsTheRequestCovered)
{
    const PreviewSize& row = GetParam();
    const std::string dng = MakeDng({ .preview = Preview(row.preview.width(), row.preview.height()) });
    EXPECT_EQ(ReadRawSize(dng), row.preview);
    const QImage decoded = DecodeRawReduced(dng, row.minWidth, row.minHeight);
    EXPECT_EQ(decoded.size(), row.expected);
    EXPECT_EQ(decoded.format(), QImage::Format_RGB32);
    EXPECT_EQ(MarkedCornerOf(decoded), "top-left");
}

INSTANTIATE_TEST_SUITE_P(Codecs, RawPreviewSize,
    testing::Values(PreviewSize { "Thumbnail", { 1600, 1200 }, 120, 120, { 160, 120 } },
        PreviewSize { "OddSize", { 1603, 1202 }, 120, 120, { 161, 120 } },
        PreviewSize { "FullSize", { 640, 480 }, 0, 0, { 640, 480 } },
        PreviewSize { "LargerThanThePreview", { 640, 480 }, 1000, 0, { 640, 480 } }),
    [](const auto& info) { return info.param.name; });

// The camera's orientation, as IFD0 of the raw file states it, turns the preview; a preview
// that has an EXIF orientation of its own is turned by that one alone.
struct TurnedRaw {
    const char* name;
    int orientation; // of the raw file
    int previewOrientation; // of the preview's EXIF, 0: the preview has none
    const char* corner; // where the stored top-left corner lands
    bool turned;
};

class RawOrientation : public testing::TestWithParam<TurnedRaw> { };

TEST_P(RawOrientation, IsApplied)
{
    const TurnedRaw& row = GetParam();
    std::string preview = Preview(320, 240);
    if (row.previewOrientation)
        preview = WithExif(preview, MakeTiff(ByteOrder::Intel, { OrientationEntry(row.previewOrientation) }));
    const std::string dng = MakeDng({ .orientation = row.orientation, .preview = preview });
    const QSize upright = row.turned ? QSize(240, 320) : QSize(320, 240);
    EXPECT_EQ(ReadRawSize(dng), upright);
    for (const QSize request : { QSize(0, 0), upright / 4 }) {
        const QImage decoded = DecodeRawReduced(dng, request.width(), request.height());
        EXPECT_EQ(decoded.size(), request.isEmpty() ? upright : request);
        EXPECT_EQ(MarkedCornerOf(decoded), row.corner) << request.width();
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, RawOrientation,
    testing::Values(TurnedRaw { "AsStored", 1, 0, "top-left", false },
        TurnedRaw { "Mirrored", 2, 0, "top-right", false },
        TurnedRaw { "HalfTurn", 3, 0, "bottom-right", false },
        TurnedRaw { "Flipped", 4, 0, "bottom-left", false },
        TurnedRaw { "Transposed", 5, 0, "top-left", true },
        TurnedRaw { "QuarterClockwise", 6, 0, "top-right", true },
        TurnedRaw { "Transversed", 7, 0, "bottom-right", true },
        TurnedRaw { "QuarterAnticlockwise", 8, 0, "bottom-left", true },
        TurnedRaw { "PreviewTurnsItself", 1, 6, "top-right", true },
        TurnedRaw { "BothSayTheSame", 6, 6, "top-right", true },
        TurnedRaw { "PreviewSaysAsStored", 6, 1, "top-right", true }),
    [](const auto& info) { return info.param.name; });

TEST(RawOrientationByExiftool, IsApplied)
{
    if (!HaveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    testsupport::TempDir dir;
    const std::string path = dir.File("turned.dng");
    testsupport::WriteBytes(path, MakeDng({ .preview = Preview(320, 240) }));
    RunTool("exiftool -overwrite_original -Orientation#=8 '" + path + "'");
    ASSERT_FALSE(HasFatalFailure());
    const QImage decoded = DecodeRawReduced(testsupport::ReadBytes(path), 60, 80);
    EXPECT_EQ(decoded.size(), QSize(60, 80));
    EXPECT_EQ(MarkedCornerOf(decoded), "bottom-left");
}

TEST(RawPreviewColour, PreviewsProfileIsAttached)
{
    QImage preview = MarkedCorner(320, 240);
    preview.setColorSpace(QColorSpace::DisplayP3);
    const std::string dng = MakeDng({ .orientation = 6, .preview = SaveWithQt(preview, "JPG") });
    EXPECT_EQ(DecodeRawReduced(dng, 60, 80).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

// Refused with a message that names the kind of file, and nothing on stderr.
struct BadRaw {
    const char* name;
    std::string bytes;
    const char* says;
    bool headerRefused = true; // reading the header alone already refuses it
};

std::string DngWithPreview()
{
    return MakeDng({ .preview = Preview(320, 240) });
}

class DamagedRaw : public testing::TestWithParam<BadRaw> { };

TEST_P(DamagedRaw, IsRefused)
{
    const BadRaw& row = GetParam();
    const std::string message = RefusalOf([&] { DecodeRawReduced(row.bytes, 120, 120); });
    EXPECT_NE(message.find(row.says), std::string::npos) << message;
    if (row.headerRefused) {
        EXPECT_NE(RefusalOf([&] { ReadRawSize(row.bytes); }), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, DamagedRaw,
    testing::Values(BadRaw { "Empty", "", "Camera raw" },
        BadRaw { "Garbage", std::string(4096, 'x'), "Camera raw" },
        BadRaw { "NoPreview", MakeDng({}), "no embedded preview" },
        BadRaw { "CutInTheHeader", DngWithPreview().substr(0, 100), "Camera raw" },
        BadRaw { "CutInThePreview", DngWithPreview().substr(0, DngWithPreview().size() - 600), "cut short" },
        BadRaw { "PreviewCutShort", MakeDng({ .preview = Preview(320, 240).substr(0, 600) }),
            "preview is damaged", false },
        // libjpeg, as LibRaw would run it on the preview, prints a warning for it.
        BadRaw { "PreviewWithJunkBeforeAMarker",
            MakeDng({ .preview = Preview(320, 240).insert(20, 1, '\0') }), "preview is damaged" },
        BadRaw { "PreviewIsNotJpeg", MakeDng({ .preview = std::string(2000, '\x55') }), "preview" }),
    [](const auto& info) { return info.param.name; });

} // namespace
