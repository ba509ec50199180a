// The demo's sample pictures, as miniaturas-samples writes them: every file there, each one
// decodable by the program's own decoders, each raster picture labelled and unlike the others,
// and the vector drawing's colours where they belong.

#include "EmfToSvg.h"
#include "ImageCodecs_p.h"
#include "MetafileConverter_p.h"
#include "PictureDifference.h"
#include "TestFiles.h"
#include "WmfToSvg.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::metafile::MetafileKind;

// An exitCode of -1 means that the tool gave no exit code of its own; errors then holds a fixed
// text instead of its error output.
struct ToolRun {
    int exitCode;
    std::string errors;
};

ToolRun RunSamplesTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(MINIATURAS_SAMPLES_TOOL, arguments);
    // waitForFinished is also false when the tool could not be started, not only after 60 seconds.
    // A crash is caught by exitStatus. The -1 returned for these cases matches none of the codes
    // the tests expect (0, 1 and 2).
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return { -1, "did not finish" };
    return { tool.exitCode(), tool.readAllStandardError().toStdString() };
}

// One run of the generator for the whole suite: it paints megapixels.
class SampleSet : public ::testing::Test {
protected:
    // GoogleTest calls this once for each suite built on the fixture, so the raster and vector
    // suites below generate a set of their own. The static members are refilled each time, after
    // the previous suite's folder has been removed.
    static void SetUpTestSuite()
    {
        FFolder = std::make_unique<testsupport::TempDir>();
        // The img folder is only named here, not made: creating it is part of the tool's work.
        FOutput = FFolder->Path() + "/img";
        FRun = RunSamplesTool({ QString::fromStdString(FOutput) });
    }
    static void TearDownTestSuite() { FFolder.reset(); }

    // A fatal failure in SetUp keeps the test body from running, so a failed generator shows up
    // with its own error output rather than as missing or undecodable pictures.
    void SetUp() override { ASSERT_EQ(FRun.exitCode, 0) << FRun.errors; }

    static std::string File(const std::string& name) { return FOutput + "/" + name; }

private:
    static inline std::unique_ptr<testsupport::TempDir> FFolder;
    static inline std::string FOutput;
    static inline ToolRun FRun;
};

struct RasterCase {
    const char* file;
    int width;
    int height;
};

// GoogleTest finds this by argument type and prints the file name in failure messages instead of
// the struct's raw bytes.
void PrintTo(const RasterCase& sample, std::ostream* out)
{
    *out << sample.file;
}

// The expected sizes, and with the vector cases the complete list of files. A picture added to the
// tool must be added here too, or HoldsExactlyTheDemosPictures fails.
const RasterCase kRasterCases[] = {
    { "1-landscape.jpg", 1600, 1000 },
    { "2-portrait.jpg", 800, 1200 },
    { "3-square.jpg", 640, 640 },
    { "4-panorama.jpg", 2400, 1350 },
    { "5-classic.jpg", 1200, 900 },
    { "6-small.bmp", 320, 240 },
};

struct VectorCase {
    const char* file;
    MetafileKind kind;
};

void PrintTo(const VectorCase& sample, std::ostream* out)
{
    *out << sample.file;
}

const VectorCase kVectorCases[] = {
    { "7-house.wmf", MetafileKind::Wmf },
    { "8-house.emf", MetafileKind::Emf },
};

// The decoder is chosen by file name: .jpg goes to the JPEG decoder, which is also given the
// expected size, and anything else is taken as BMP.
QImage Decode(const RasterCase& sample, const std::string& bytes)
{
    if (std::string(sample.file).ends_with(".jpg"))
        return platform::codecs::DecodeJpeg(bytes, sample.width, sample.height);
    return platform::codecs::DecodeBmp(bytes);
}

TEST_F(SampleSet, HoldsExactlyTheDemosPictures)
{
    std::set<std::string> expected;
    for (const RasterCase& sample : kRasterCases)
        expected.insert(sample.file);
    for (const VectorCase& sample : kVectorCases)
        expected.insert(sample.file);
    std::set<std::string> written;
    // File("") yields the output folder itself. Comparing whole sets catches a stray file as well
    // as a missing one.
    for (const auto& entry : std::filesystem::directory_iterator(File("")))
        written.insert(entry.path().filename().string());
    EXPECT_EQ(written, expected);
}

// Scaled down to a few pixels, any two pictures still differ clearly.
TEST_F(SampleSet, RasterPicturesLookDifferent)
{
    // Proportions are ignored so that all thumbnails are 16 x 16 and can be compared pixel by
    // pixel.
    std::vector<QImage> thumbnails;
    for (const RasterCase& sample : kRasterCases)
        thumbnails.push_back(Decode(sample, testsupport::ReadBytes(File(sample.file)))
                                 .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Starting b after a compares each pair once and no picture with itself: 15 pairs for six
    // pictures.
    for (std::size_t a = 0; a < thumbnails.size(); ++a)
        for (std::size_t b = a + 1; b < thumbnails.size(); ++b) {
            long difference = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const QRgb p = thumbnails[a].pixel(x, y), q = thumbnails[b].pixel(x, y);
                    difference += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                        + std::abs(qBlue(p) - qBlue(q));
                }
            // The mean difference per colour channel over 16 * 16 * 3 = 768 values. The division
            // drops the fraction, so passing needs a mean of at least 21, a sum of 16128 or more.
            EXPECT_GT(difference / (16 * 16 * 3), 20)
                << kRasterCases[a].file << " vs " << kRasterCases[b].file;
        }
}

class SampleRasterPicture : public SampleSet, public ::testing::WithParamInterface<RasterCase> { };

TEST_P(SampleRasterPicture, DecodesAtItsSize)
{
    const RasterCase& sample = GetParam();
    const QImage image = Decode(sample, testsupport::ReadBytes(File(sample.file)));
    EXPECT_EQ(image.width(), sample.width);
    EXPECT_EQ(image.height(), sample.height);
}

// Smooth gradients and shapes under a little grain: many colours, as in a photograph.
TEST_P(SampleRasterPicture, HasPhotoLikeVariety)
{
    const RasterCase& sample = GetParam();
    const QImage image = Decode(sample, testsupport::ReadBytes(File(sample.file)));
    // Every fourth pixel both ways is enough: the smallest picture, 320 x 240, still gives 80 * 60
    // = 4800 samples, of which more than 2000 must differ in colour.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2000u);
}

// The number sits white on a dark disc in the middle; without a usable font the disc is empty.
TEST_P(SampleRasterPicture, ShowsItsLabelInTheMiddle)
{
    const RasterCase& sample = GetParam();
    const QImage image = Decode(sample, testsupport::ReadBytes(File(sample.file)));
    // The disc searched scales with the shorter side: for 1600 x 1000 the radius is 1000 / 6 = 166
    // around (800, 500).
    const int radius = std::min(image.width(), image.height()) / 6;
    const int cx = image.width() / 2, cy = image.height() / 2;
    int inside = 0, white = 0;
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            // Skips the corners of the square, so that the share is taken of the disc alone.
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius)
                continue;
            ++inside;
            const QRgb p = image.pixel(x, y);
            // Adds 1 when all three channels are above 220. The margin below 255 lets softened
            // edges and JPEG losses still count as white.
            white += qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220;
        }
    // A whole-number percentage, so at least 9 percent must be white. The centre pixel always
    // counts as inside, which keeps the divisor above zero.
    EXPECT_GT(white * 100 / inside, 8) << white << " white pixels of " << inside;
}

// Names each case by the leading digit of its file, such as 1 for 1-landscape.jpg. GoogleTest
// needs these names to be unique, so two files must not share a digit.
INSTANTIATE_TEST_SUITE_P(Pictures, SampleRasterPicture, ::testing::ValuesIn(kRasterCases),
    [](const auto& info) { return std::string(info.param.file).substr(0, 1); });

struct Probe {
    double x; // fractions of the picture
    double y;
    QColor expected;
    const char* what;
};

// Points given as fractions hold at any drawing size: the sky probe falls on pixel (40, 30) of a
// 400 x 300 image.
const Probe kHouseProbes[] = {
    { 0.10, 0.10, QColor(135, 206, 250), "sky" },
    { 0.82, 0.20, QColor(255, 215, 0), "sun" },
    { 0.40, 0.42, QColor(178, 34, 34), "roof" },
    { 0.31, 0.60, QColor(210, 105, 30), "wall" },
    { 0.40, 0.75, QColor(139, 69, 19), "door" },
    { 0.71, 0.56, QColor(34, 139, 34), "tree top" },
    { 0.41, 0.95, QColor(222, 184, 135), "path" },
    { 0.10, 0.90, QColor(154, 205, 50), "meadow" },
};

class SampleVectorPicture : public SampleSet, public ::testing::WithParamInterface<VectorCase> { };

// On black, as the program composes a drawing over its ground.
QImage OnBlack(const QImage& drawn)
{
    // A format without alpha: whatever the drawing leaves transparent turns black, so both ways of
    // drawing are compared on the same ground.
    QImage image(drawn.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter(&image).drawImage(0, 0, drawn);
    return image;
}

QImage DrawnByTheHelper(const std::string& bytes, MetafileKind kind, int width, int height)
{
    return OnBlack(platform::metafile::ConvertMetafile(
        bytes, kind, platform::metafile::DrawingRequest { width, height, 0, 0, width, height })
                       .pixels);
}

// How the program drew a metafile before its helper drew it: the helper's document, drawn by
// QtSvg in this process.
QImage DrawnInThisProcess(const std::string& bytes, MetafileKind kind, int width, int height)
{
    const std::string svg = (kind == MetafileKind::Wmf ? platform::metafile::WmfToSvg(bytes)
                                                       : platform::metafile::EmfToSvg(bytes))
                                .svg;
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    // Lets the drawing fill the target even when its shape differs, as for the 300 x 120 case
    // below.
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QImage drawn(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the renderer paints over it.
    drawn.fill(Qt::transparent);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&drawn);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    return OnBlack(drawn);
}

// Converted and drawn by the metafile helper (libwmf, libemf2svg, QtSvg).
TEST_P(SampleVectorPicture, ConvertsWithItsColoursInPlace)
{
    const VectorCase& sample = GetParam();
    const std::string bytes = testsupport::ReadBytes(File(sample.file));
    // Asked without a drawing size, for the picture's own measures; one unit either way is allowed
    // for rounding.
    const auto answer = platform::metafile::ConvertMetafile(bytes, sample.kind);
    EXPECT_NEAR(answer.width, 400, 1);
    EXPECT_NEAR(answer.height, 300, 1);

    const QImage image = DrawnByTheHelper(bytes, sample.kind, 400, 300);
    for (const Probe& probe : kHouseProbes) {
        const QColor actual = image.pixelColor(
            static_cast<int>(probe.x * image.width()), static_cast<int>(probe.y * image.height()));
        // The largest difference of the three channels decides. Against the sky's (135, 206, 250),
        // a pixel of (139, 204, 250) is at distance 4 and passes; (140, 206, 250) is at 5 and
        // fails.
        const int distance = std::max({ std::abs(actual.red() - probe.expected.red()),
            std::abs(actual.green() - probe.expected.green()),
            std::abs(actual.blue() - probe.expected.blue()) });
        EXPECT_LE(distance, 4) << probe.what << ": got " << actual.name().toStdString() << ", expected "
                               << probe.expected.name().toStdString();
    }
}

// A thumbnail, the picture at its own size and a large view, stretched too.
TEST_P(SampleVectorPicture, IsDrawnAsTheProgramDrewItItself)
{
    const VectorCase& sample = GetParam();
    const std::string bytes = testsupport::ReadBytes(File(sample.file));
    for (const QSize size : { QSize(160, 120), QSize(400, 300), QSize(618, 464), QSize(300, 120) }) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QImage helper = DrawnByTheHelper(bytes, sample.kind, size.width(), size.height());
        // Stops the test on a wrong size, since comparing pixels only makes sense between images
        // of equal size.
        ASSERT_EQ(helper.size(), size);
        // A threshold rather than equality, so slight differences in edge smoothing pass. By the
        // usual definition with a peak of 255, 45 dB is a root mean square error of about 1.4
        // levels.
        EXPECT_GE(picture_difference::Psnr(
                      DrawnInThisProcess(bytes, sample.kind, size.width(), size.height()), helper),
            45);
    }
}

INSTANTIATE_TEST_SUITE_P(Drawings, SampleVectorPicture, ::testing::ValuesIn(kVectorCases),
    [](const auto& info) { return info.param.kind == MetafileKind::Wmf ? "Wmf" : "Emf"; });

TEST(SamplesTool, ReportsAFolderItCannotCreate)
{
    const testsupport::TempDir folder;
    // A regular file stands where the parent folder should be, so creating img below it fails
    // whatever the user's permissions, even for root.
    testsupport::WriteBytes(folder.File("file"), "not a folder");
    // The /img is appended outside File, which would otherwise try to make the sub-folder itself.
    const ToolRun run = RunSamplesTool({ QString::fromStdString(folder.File("file") + "/img") });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("cannot create"), std::string::npos) << run.errors;
}

TEST(SamplesTool, RefusesToRunWithoutAFolder)
{
    // A missing argument has an exit code of its own, 2, apart from the 1 for a folder that cannot
    // be created.
    EXPECT_EQ(RunSamplesTool({}).exitCode, 2);
}

} // namespace
