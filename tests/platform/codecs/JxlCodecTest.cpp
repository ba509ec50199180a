// JPEG XL files as cjxl writes them: the size a reduced decode gives, the first frame of an
// animation, the orientation (carried over from a JPEG's EXIF), the profile attached, and bad
// files refused. Skipped where cjxl is not installed.

#include "JxlCodec_p.h"
#include "NamedRows.h"
#include "TestFiles.h"
#include "ToolMadePictures.h"

#include <gtest/gtest.h>

#include <QColorSpace>

#include <string>

using namespace codectest;

namespace {

// Through the raster formats' reader, as the pictures read them.
platform::codecs::RasterInfo ReadJxlInfo(std::string_view bytes)
{
    return platform::codecs::ReadRasterInfo(bytes, platform::codecs::RasterFormat::Jxl);
}

// A minimum of 0 x 0 asks for the full size; a single 0 leaves that side free, so 100 x 0 of a 320
// x 240 picture gives 100 x 75.
QImage DecodeJxlReduced(std::string_view bytes, int minWidth, int minHeight)
{
    return platform::codecs::DecodeReduced(bytes, platform::codecs::RasterFormat::Jxl, minWidth, minHeight);
}

using testsupport::PrintTo;

// Each test writes its input into the fixture's directory, has cjxl encode it and decodes the
// bytes read back, so no encoded file is kept with the tests.
class ToolMadeJxl : public testing::Test {
protected:
    // GTEST_SKIP here keeps the test body from running. A missing tool skips every test built on
    // this fixture, also those that never run convert themselves.
    void SetUp() override
    {
        for (const char* tool : { "cjxl", "convert" })
            if (!HaveTool(tool))
                GTEST_SKIP() << tool << " is not installed (libjxl-tools, imagemagick)";
    }

    // The file at `input` encoded by cjxl with the options.
    std::string Encode(const std::string& input, const std::string& options)
    {
        // The name is fixed, so a second call in one test overwrites the first file; the bytes
        // returned are already in memory by then. Paths go to the tool in single quotes and so
        // must not contain one. Callers check HasFatalFailure() afterwards, because a fatal
        // failure inside a helper ends only that helper and not the test.
        const std::string path = dir.File("x.jxl");
        RunTool("cjxl " + options + " '" + input + "' '" + path + "'");
        return testsupport::ReadBytes(path);
    }

    // Qt picks the file format from the suffix of the name. The check is an EXPECT because gtest's
    // fatal assertions cannot be used in a function that returns a value.
    std::string Save(const QImage& picture, const std::string& name)
    {
        const std::string path = dir.File(name);
        EXPECT_TRUE(picture.save(QString::fromStdString(path)));
        return path;
    }

    // gtest builds a new fixture object for each test, so fixed names such as input.png do not
    // meet between tests.
    testsupport::TempDir dir;
};

// Half the picture opaque, the right half a quarter opaque.
QImage HalfTranslucent(QImage picture)
{
    // An opaque 32-bit format would not keep the alpha written below. In ARGB32 the colour stays
    // unmultiplied, so only the top byte has to change.
    picture.convertTo(QImage::Format_ARGB32);
    // With a width of 320 this covers columns 160 to 319. The alpha of 0x40 is 64 of 255, about a
    // quarter.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = picture.width() / 2; x < picture.width(); ++x)
            picture.setPixel(x, y, (picture.pixel(x, y) & 0xFFFFFF) | 0x40000000);
    return picture;
}

// The expected size is the smallest one in the picture's proportions that covers both minimums,
// and it never exceeds the picture itself.
struct ReducedJxl {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in its table.
    const char* name;
    const char* options;
    QSize picture;
    bool alpha;
    int minWidth, minHeight;
    // Sides are rounded up: 403 x 302 asked to cover 120 x 120 is scaled by 120 / 302, which makes
    // the width 160.1 and so 161.
    QSize expected;
};

// ToolMadeJxl already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class JxlReduced : public ToolMadeJxl, public testing::WithParamInterface<ReducedJxl> { };

TEST_P(JxlReduced, HasTheSizeAsked)
{
    const ReducedJxl& row = GetParam();
    QImage picture = MarkedCorner(row.picture.width(), row.picture.height());
    if (row.alpha)
        picture = HalfTranslucent(picture);
    const std::string bytes = Encode(Save(picture, "input.png"), row.options);
    // Stops here if the encoder step failed, so that the decoder is not blamed for missing bytes.
    ASSERT_FALSE(HasFatalFailure());
    const platform::codecs::RasterInfo info = ReadJxlInfo(bytes);
    // The header reports the picture's own size, whatever reduction is asked for afterwards.
    EXPECT_EQ(QSize(info.width, info.height), row.picture);
    EXPECT_EQ(info.hasAlpha, row.alpha);
    const QImage decoded = DecodeJxlReduced(bytes, row.minWidth, row.minHeight);
    EXPECT_EQ(decoded.size(), row.expected);
    EXPECT_EQ(decoded.format(), row.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (!row.alpha) {
        EXPECT_EQ(MarkedCornerOf(decoded), "top-left");
    } else {
        // A quarter and three quarters of the width lie well inside the two halves: at 160 x 120
        // the samples are at x = 40 and x = 120, with the seam at 80, so the blending of the
        // reduction does not reach them.
        EXPECT_EQ(qAlpha(decoded.pixel(row.expected.width() / 4, row.expected.height() / 2)), 255);
        // A quarter opaque blue, premultiplied.
        const QRgb translucent = decoded.pixel(row.expected.width() * 3 / 4, row.expected.height() / 2);
        EXPECT_NEAR(qAlpha(translucent), 0x40, 4);
        // Full blue at alpha 64 is stored as 255 * 64 / 255 = 64, so blue equals alpha.
        // Unmultiplied pixels would show 255 here.
        EXPECT_NEAR(qBlue(translucent), 0x40, 6);
    }
}

// In the rows asking for 120 x 120 the height decides: 240 halves to 120 and the width follows to
// 160. Asking for 400 x 400 gives the picture unscaled.
INSTANTIATE_TEST_SUITE_P(Codecs, JxlReduced,
    testing::Values(ReducedJxl { "Lossy", "-d 1", { 320, 240 }, false, 120, 120, { 160, 120 } },
        ReducedJxl { "Lossless", "-d 0", { 320, 240 }, false, 0, 0, { 320, 240 } },
        ReducedJxl { "Progressive", "-d 1 -p", { 320, 240 }, false, 100, 0, { 100, 75 } },
        ReducedJxl { "OddSize", "-d 1", { 403, 302 }, false, 120, 120, { 161, 120 } },
        ReducedJxl { "LargerThanThePicture", "-d 1", { 320, 240 }, false, 400, 400, { 320, 240 } },
        ReducedJxl { "LosslessAlpha", "-d 0", { 320, 240 }, true, 120, 120, { 160, 120 } },
        ReducedJxl { "LossyAlpha", "-d 1", { 320, 240 }, true, 0, 0, { 320, 240 } }),
    [](const auto& info) { return info.param.name; });

// The second frame is the first one mirrored both ways, which moves the mark to the bottom right,
// so showing the wrong frame changes the corner found.
TEST_F(ToolMadeJxl, AnimationShowsItsFirstFrame)
{
    const std::string first = Save(MarkedCorner(64, 48), "first.png");
    const std::string second = Save(MarkedCorner(64, 48).mirrored(true, true), "second.png");
    const std::string gif = dir.File("animation.gif");
    RunTool("convert -delay 50 '" + first + "' '" + second + "' '" + gif + "'");
    const std::string bytes = Encode(gif, "-d 0");
    ASSERT_FALSE(HasFatalFailure());
    const QImage decoded = DecodeJxlReduced(bytes, 0, 0);
    EXPECT_EQ(decoded.size(), QSize(64, 48));
    EXPECT_EQ(MarkedCornerOf(decoded), "top-left");
}

// A JPEG turned by exiftool keeps its orientation when cjxl recompresses it.
struct TurnedJxl {
    const char* name;
    // The EXIF value, 1 to 8; from 5 on the stored rows become columns and the sides swap.
    int orientation;
    const char* corner; // where the stored top-left corner lands
};

class JxlOrientation : public ToolMadeJxl, public testing::WithParamInterface<TurnedJxl> {
protected:
    void SetUp() override
    {
        // The override replaces the base's check for cjxl and convert, so it has to be called by
        // hand.
        ToolMadeJxl::SetUp();
        // A skip in the base returns only from the base's SetUp, and control comes back here;
        // IsSkipped() prevents a second reason being added.
        if (!IsSkipped() && !HaveTool("exiftool"))
            GTEST_SKIP() << "exiftool is not installed";
    }
};

TEST_P(JxlOrientation, IsApplied)
{
    const TurnedJxl& row = GetParam();
    const std::string jpeg = dir.File("turned.jpg");
    ASSERT_TRUE(MarkedCorner(64, 48).save(QString::fromStdString(jpeg), "JPG", 95));
    // The # makes exiftool take the value as a number instead of its descriptive text.
    RunTool(
        "exiftool -overwrite_original -Orientation#=" + std::to_string(row.orientation) + " '" + jpeg + "'");
    const std::string bytes = Encode(jpeg, "");
    ASSERT_FALSE(HasFatalFailure());
    const QSize upright = row.orientation >= 5 ? QSize(48, 64) : QSize(64, 48);
    const platform::codecs::RasterInfo info = ReadJxlInfo(bytes);
    EXPECT_EQ(QSize(info.width, info.height), upright);
    // The half-size request is in upright terms, 24 x 32 for a turned picture. Measured against
    // the stored 64 x 48 it would need a scale of 2/3 instead of 1/2, and the size would not
    // match.
    for (const QSize request : { QSize(0, 0), upright / 2 }) {
        const QImage decoded = DecodeJxlReduced(bytes, request.width(), request.height());
        EXPECT_EQ(decoded.size(), request.isEmpty() ? upright : request);
        EXPECT_EQ(MarkedCornerOf(decoded), row.corner) << request.width();
    }
}

// Orientation 6 puts stored row 0 at the right and column 0 at the top, so the stored top-left
// corner lands top right. Orientations 1 and 5, 2 and 6, 3 and 7, 4 and 8 share a corner; the
// swapped size tells each pair apart.
INSTANTIATE_TEST_SUITE_P(Codecs, JxlOrientation,
    testing::Values(TurnedJxl { "AsStored", 1, "top-left" }, TurnedJxl { "Mirrored", 2, "top-right" },
        TurnedJxl { "HalfTurn", 3, "bottom-right" }, TurnedJxl { "Flipped", 4, "bottom-left" },
        TurnedJxl { "Transposed", 5, "top-left" }, TurnedJxl { "QuarterClockwise", 6, "top-right" },
        TurnedJxl { "Transversed", 7, "bottom-right" },
        TurnedJxl { "QuarterAnticlockwise", 8, "bottom-left" }),
    [](const auto& info) { return info.param.name; });

// A Display P3 picture, shown in sRGB, matches tificc's rendering of the same pixels.
struct TaggedJxl {
    const char* name;
    const char* options;
    int tolerance; // lossy XYB is converted back by libjxl, with its own rounding
    int margin; // and rings where the colours meet
};

class TaggedJxlFile : public ToolMadeJxl, public testing::WithParamInterface<TaggedJxl> {
protected:
    void SetUp() override
    {
        ToolMadeJxl::SetUp();
        if (!IsSkipped() && !HaveTool("tificc"))
            GTEST_SKIP() << "tificc is not installed (liblcms2-utils)";
    }
};

TEST_P(TaggedJxlFile, ShownInSrgbMatchesLcms)
{
    const TaggedJxl& row = GetParam();
    // The same tagged pixels are saved twice, as the PNG that cjxl encodes and as the TIFF that
    // tificc reads.
    const std::string png = dir.File("tagged.png"), tiff = dir.File("tagged.tif");
    const std::string reference = dir.File("reference.tif");
    const QImage picture = ColourQuadrants(64, 64);
    SaveTagged(picture, QColorSpace::DisplayP3, png, "PNG");
    SaveTagged(picture, QColorSpace::DisplayP3, tiff, "TIFF");
    RunTool("tificc '" + tiff + "' '" + reference + "'");
    const std::string bytes = Encode(png, row.options);
    ASSERT_FALSE(HasFatalFailure());
    const QImage expected = QImage(QString::fromStdString(reference)).convertToFormat(QImage::Format_RGB32);
    const QImage decoded = DecodeJxlReduced(bytes, 0, 0);
    // The decoder leaves the pixels in their own colours and attaches the profile; the conversion
    // to sRGB happens afterwards, in InSrgb.
    ASSERT_TRUE(decoded.colorSpace().isValid());
    EXPECT_LE(LargestDifference(InSrgb(decoded), expected, row.margin), row.tolerance);
    // The unconverted pixels must be clearly off, by more than 4 for the lossless row and 24 for
    // the lossy one. Otherwise the comparison above could pass without any conversion having taken
    // place.
    EXPECT_GT(LargestDifference(decoded, expected, row.margin), 4 * row.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Codecs, TaggedJxlFile,
    testing::Values(TaggedJxl { "Lossless", "-d 0", 1, 0 }, TaggedJxl { "Lossy", "-d 0.5", 6, 8 }),
    [](const auto& info) { return info.param.name; });

TEST_F(ToolMadeJxl, UntaggedPictureIsShownAsSrgb)
{
    const std::string bytes = Encode(Save(ColourQuadrants(64, 64), "plain.png"), "-d 0");
    ASSERT_FALSE(HasFatalFailure());
    const QImage decoded = DecodeJxlReduced(bytes, 0, 0);
    // The coding is lossless, so a difference of 1 leaves room only for rounding.
    EXPECT_LE(LargestDifference(InSrgb(decoded), ColourQuadrants(64, 64)), 1);
}

// Damage of every kind, and a picture beyond the limits, refused; nothing reaches stderr.
struct BadJxl {
    const char* name;
    // Takes the encoded file by value and returns what the decoder is given.
    std::string (*damage)(std::string file);
    // Encoded for every row, also for those whose damage then ignores the file.
    QSize picture;
    bool headerRefused; // reading the header alone already refuses it
};

std::string Empty(std::string)
{
    return "";
}
std::string Garbage(std::string)
{
    return std::string(4096, 'x');
}
// The header at the front survives, so the cut is left for the decode to find.
std::string CutInHalf(std::string file)
{
    return file.substr(0, file.size() / 2);
}
std::string CutNearTheEnd(std::string file)
{
    // If the encoder failed and the file is empty, the subtraction wraps to a huge count and
    // substr returns the empty string without throwing, so the test still reaches its
    // HasFatalFailure() check.
    return file.substr(0, file.size() - 16);
}
// For a picture whose size alone is the reason for the refusal.
std::string AsWritten(std::string file)
{
    return file;
}

class DamagedJxl : public ToolMadeJxl, public testing::WithParamInterface<BadJxl> { };

TEST_P(DamagedJxl, IsRefused)
{
    const BadJxl& row = GetParam();
    const QImage picture = ColourQuadrants(row.picture.width(), row.picture.height());
    const std::string bytes = row.damage(Encode(Save(picture, "input.png"), "-d 1"));
    ASSERT_FALSE(HasFatalFailure());
    const std::string message = RefusalOf([&] { DecodeJxlReduced(bytes, 120, 120); });
    // This also fails when nothing was refused, since an empty message does not contain the
    // format's name.
    EXPECT_NE(message.find("JPEG XL"), std::string::npos) << message;
    // Rows with false make no claim about the header; they do not require that reading it
    // succeeds.
    if (row.headerRefused) {
        EXPECT_NE(RefusalOf([&] { ReadJxlInfo(bytes); }), "");
    }
}

// A picture of 70000 x 2 has only 140000 pixels, so its width is what goes beyond the limits, not
// its area.
INSTANTIATE_TEST_SUITE_P(Codecs, DamagedJxl,
    testing::Values(BadJxl { "Empty", Empty, { 320, 240 }, true },
        BadJxl { "Garbage", Garbage, { 320, 240 }, true },
        BadJxl { "CutInHalf", CutInHalf, { 320, 240 }, false },
        BadJxl { "CutNearTheEnd", CutNearTheEnd, { 320, 240 }, false },
        BadJxl { "WiderThanTheLimit", AsWritten, { 70000, 2 }, true }),
    [](const auto& info) { return info.param.name; });

} // namespace
