/*
 * Runs WMF and EMF samples built in memory through ConvertToSvg with the real helper. Valid
 * samples are judged by the size the result claims and by the colours found after Render has drawn
 * the SVG into a small square image. Damaged samples are made by cutting or patching valid ones,
 * and ConversionError turns their exception into text. Two parameter tables divide them by where
 * they are stopped: a bare "Invalid ... file" message for those refused at the header, and the
 * same message followed by a reason for those the helper rejects.
 */
#include "MetafileBuilders.h"
#include "MetafileConverter_p.h"
#include "NamedRows.h"
#include "System.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <ostream>
#include <vector>

namespace {

using namespace metafile_test;
using platform::EInvalidGraphic;
using platform::metafile::ConvertToSvg;
using platform::metafile::MetafileKind;
using platform::metafile::SvgResult;

// The probe coordinates are given for this size, so the two have to change together.
constexpr int kImageSide = 100;

// Stretches the picture to the square whatever its aspect ratio, so one set of probes serves the 2
// to 1 samples as well. The validity check is an EXPECT because a fatal assertion cannot be used
// in a function that returns a value.
QImage Render(const SvgResult& result)
{
    QSvgRenderer renderer(QByteArray::fromStdString(result.svg));
    EXPECT_TRUE(renderer.isValid());
    QImage image(kImageSide, kImageSide, QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the probes outside the shapes expect white.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, kImageSide, kImageSide));
    return image;
}

struct Probe {
    int x;
    int y;
    QColor expected;
    const char* what;
};

// Points well inside each shape of the sample (and outside all of them), at 100x100.
const Probe kSampleProbes[] = {
    { 30, 30, Qt::red, "inside the rectangle" },
    { 85, 15, Qt::blue, "inside the triangle" },
    { 50, 80, Qt::green, "on the line" },
    { 30, 65, Qt::white, "below the rectangle" },
    { 65, 45, Qt::white, "beside the triangle's slope" },
    { 50, 70, Qt::white, "above the line" },
    { 95, 95, Qt::white, "in the corner" },
};

void ExpectSamplePicture(const QImage& image)
{
    for (const Probe& probe : kSampleProbes) {
        const QColor actual = image.pixelColor(probe.x, probe.y);
        // The largest difference in a single channel. The 40 allowed below absorbs blending and
        // rounding, while the probed colours differ from each other and from white by far more in
        // at least one channel.
        const int distance = std::max({ std::abs(actual.red() - probe.expected.red()),
            std::abs(actual.green() - probe.expected.green()),
            std::abs(actual.blue() - probe.expected.blue()) });
        EXPECT_LE(distance, 40) << probe.what << " at (" << probe.x << "," << probe.y << "): got "
                                << actual.name().toStdString() << ", expected "
                                << probe.expected.name().toStdString();
    }
}

// Wants an exact match, so blended edge pixels do not count: at least one pixel has to be covered
// fully by the shape.
bool ContainsColor(const QImage& image, QColor color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                return true;
    return false;
}

std::string ConversionError(std::string_view bytes, MetafileKind kind)
{
    try {
        ConvertToSvg(bytes, kind);
    } catch (const EInvalidGraphic& error) {
        return error.Message();
    }
    // Stands for a conversion that did not throw, so a damaged file that gets through fails the
    // comparison with readable text.
    return "(converted)";
}

// The real helper, found next to this test program.
class MetafileConversion : public ::testing::Test {
protected:
    // A value inherited from the environment would replace the real helper with another program.
    void SetUp() override { unsetenv("MINIATURAS_METAFILE_HELPER"); }
};

TEST_F(MetafileConversion, PlaceableWmfDrawsItsShapesAtItsNaturalSize)
{
    // 1500 units at 1440 per inch: 100 pixels at 96 dpi.
    const SvgResult result = ConvertToSvg(SampleWmf({ 1500, 750, 1440 }), MetafileKind::Wmf);
    EXPECT_DOUBLE_EQ(result.width, 100);
    // 750 units at 1440 per inch are 0.52 inch, which is 50 pixels at 96 dpi.
    EXPECT_DOUBLE_EQ(result.height, 50);
    ExpectSamplePicture(Render(result));
}

TEST_F(MetafileConversion, StandardWmfWithoutPlaceableHeaderConverts)
{
    const SvgResult result = ConvertToSvg(SampleStandardWmf({ 1000, 1000 }), MetafileKind::Wmf);
    // A standard header holds no units per inch and no bounds, so just a positive size is asked
    // for, and the colours are searched for instead of probed at fixed points.
    EXPECT_GT(result.width, 0);
    EXPECT_GT(result.height, 0);
    const QImage image = Render(result);
    EXPECT_TRUE(ContainsColor(image, Qt::red));
    EXPECT_TRUE(ContainsColor(image, Qt::blue));
    EXPECT_TRUE(ContainsColor(image, Qt::green));
}

TEST_F(MetafileConversion, EmfDrawsItsShapesAtItsFrameSize)
{
    const SvgResult result
        = ConvertToSvg(SampleEmf({ 200, 100 }, FrameForPixels({ 200, 100 })), MetafileKind::Emf);
    // An EMF frame is given in hundredths of a millimetre, so converting pixels to it and back can
    // be off by a fraction.
    EXPECT_NEAR(result.width, 200, 1);
    EXPECT_NEAR(result.height, 100, 1);
    ExpectSamplePicture(Render(result));
}

// A header may claim any size; the result stays drawable and never claims more than 16384.
TEST_F(MetafileConversion, HugeClaimedSizeIsClampedKeepingTheAspectRatio)
{
    struct Case {
        const char* name;
        std::string bytes;
        MetafileKind kind;
    };
    // Both claims are 2 to 1, so a width cut to 16384 has to come with a height of 8192. The EMF
    // frame values stay below 2^31, the limit of the signed 32-bit fields that hold them.
    const Case cases[] = {
        // 3000 x 1500 units at one unit per inch: 288000 x 144000 pixels.
        { "wmf", SampleWmf({ 3000, 1500, 1 }), MetafileKind::Wmf },
        // A frame of 20 x 10 kilometres.
        { "emf", SampleEmf({ 200, 100 }, { 2'000'000'000, 1'000'000'000 }), MetafileKind::Emf },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SvgResult result = ConvertToSvg(c.bytes, c.kind);
        EXPECT_DOUBLE_EQ(result.width, 16384);
        EXPECT_NEAR(result.height, 8192, 1);
        EXPECT_LT(result.svg.size(), 64u * 1024) << "nothing is rasterised at the claimed size";
        ExpectSamplePicture(Render(result));
    }
}

TEST_F(MetafileConversion, WorksFromManyThreadsAtOnce)
{
    const std::string wmf = SampleWmf({ 1500, 1500, 1440 });
    const std::string emf = SampleEmf({ 100, 100 }, FrameForPixels({ 100, 100 }));
    // Declared after the samples the tasks refer to. A future from std::async waits for its task
    // when destroyed, so the samples outlive the tasks even if the test leaves early.
    std::vector<std::future<SvgResult>> results;
    for (int i = 0; i < 16; ++i)
        results.push_back(std::async(std::launch::async, [&, i] {
            // The index is captured by value because the loop changes it while tasks run. Odd
            // tasks convert the WMF and even ones the EMF, eight of each, so both kinds overlap.
            return i % 2 ? ConvertToSvg(wmf, MetafileKind::Wmf) : ConvertToSvg(emf, MetafileKind::Emf);
        }));
    for (auto& result : results) {
        // get() rethrows what the task threw, so a failed conversion fails the test here.
        const SvgResult svg = result.get();
        EXPECT_NEAR(svg.width, 100, 1);
        EXPECT_NEAR(svg.height, 100, 1);
    }
}

struct BadInput {
    const char* name;
    // A function and not a string, so that a sample is built when its test runs and not while the
    // tests are being registered.
    std::function<std::string()> bytes;
    MetafileKind kind;
};

using testsupport::PrintTo;

std::string InvalidFileMessage(MetafileKind kind)
{
    return kind == MetafileKind::Wmf ? "Invalid WMF file" : "Invalid EMF file";
}

// The length must not exceed the size of the input, because resize would then pad with zeros
// instead of cutting.
std::string Truncated(std::string bytes, std::size_t length)
{
    bytes.resize(length);
    return bytes;
}

std::string WithoutTail(std::string bytes, std::size_t count)
{
    // The count must not exceed the size: the unsigned subtraction would wrap to a huge length.
    bytes.resize(bytes.size() - count);
    return bytes;
}

std::string WithU32(std::string bytes, std::size_t offset, std::uint32_t value)
{
    // Goes through a ByteWriter to reuse its patching of a 32-bit value at a given offset.
    ByteWriter writer;
    writer.Bytes(bytes);
    writer.PatchU32(offset, value);
    return writer.Data();
}

// Cut off the EOF record and make the header agree, so only the converter can notice.
std::string WmfWithoutEofRecordSizedToMatch()
{
    // The closing record of a WMF is 6 bytes: a 4-byte size and a 2-byte function number.
    const std::string wmf = WithoutTail(SampleWmf({ 1500, 1500, 1440 }), 6);
    // The size field of the standard header counts 16-bit words and leaves out the placeable
    // header before it, hence the subtraction and the division by 2.
    return WithU32(
        wmf, kWmfFileSizeOffset, static_cast<std::uint32_t>((wmf.size() - kPlaceableHeaderSize) / 2));
}

std::string EmfWithoutEofRecordSizedToMatch()
{
    // The closing record of an EMF is 20 bytes. Its header counts the whole file in bytes, so the
    // new length goes in as it is.
    const std::string emf = WithoutTail(SampleEmf({ 100, 100 }, FrameForPixels({ 100, 100 })), 20);
    return WithU32(emf, kEmfFileSizeOffset, static_cast<std::uint32_t>(emf.size()));
}

// This and Emf() are the undamaged files that the tables below start from; each entry spoils one
// of them in a single way.
std::string Wmf()
{
    return SampleWmf({ 1500, 1500, 1440 });
}
std::string Emf()
{
    return SampleEmf({ 100, 100 }, FrameForPixels({ 100, 100 }));
}

const std::string kText = "This is plain text, long enough to pass any length check a reader "
                          "might make before it looks at the signature of the file.";

class MetafileWithoutHeader : public MetafileConversion, public ::testing::WithParamInterface<BadInput> { };

// Refused before any helper starts.
TEST_P(MetafileWithoutHeader, IsRefusedAsInvalidFile)
{
    const BadInput& input = GetParam();
    // Equality also shows that no reason was added, which sets these cases apart from those the
    // helper rejects.
    EXPECT_EQ(ConversionError(input.bytes(), input.kind), InvalidFileMessage(input.kind));
}

class MetafileWithDamagedRecords : public MetafileConversion,
                                   public ::testing::WithParamInterface<BadInput> { };

// The headers pass the first look; the helper rejects the rest and says why.
TEST_P(MetafileWithDamagedRecords, IsRejectedWithTheHelpersReason)
{
    const BadInput& input = GetParam();
    const std::string message = ConversionError(input.bytes(), input.kind);
    const std::string prefix = InvalidFileMessage(input.kind) + ": ";
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with the prefix.
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    // Something has to follow the colon. The wording is the helper's own and is left open.
    EXPECT_GT(message.size(), prefix.size()) << message;
}

// The lengths fall just inside each header. A placeable header is 22 bytes and the standard one
// after it 18, so 12 ends in the first and 30 in the second. The EMF signature starts at offset
// 40, so 40 bytes stop right before it, and 80 is short of the 88 bytes of the basic header.
INSTANTIATE_TEST_SUITE_P(Samples, MetafileWithoutHeader,
    ::testing::Values(BadInput { "EmptyWmf", [] { return std::string(); }, MetafileKind::Wmf },
        BadInput { "EmptyEmf", [] { return std::string(); }, MetafileKind::Emf },
        BadInput { "TextAsWmf", [] { return kText; }, MetafileKind::Wmf },
        BadInput { "TextAsEmf", [] { return kText; }, MetafileKind::Emf },
        BadInput { "EmfAsWmf", Emf, MetafileKind::Wmf }, BadInput { "WmfAsEmf", Wmf, MetafileKind::Emf },
        BadInput { "WmfInsidePlaceableHeader", [] { return Truncated(Wmf(), 12); }, MetafileKind::Wmf },
        BadInput { "WmfInsideStandardHeader", [] { return Truncated(Wmf(), 30); }, MetafileKind::Wmf },
        BadInput { "EmfBeforeSignature", [] { return Truncated(Emf(), 40); }, MetafileKind::Emf },
        BadInput { "EmfInsideHeader", [] { return Truncated(Emf(), 80); }, MetafileKind::Emf }),
    [](const auto& info) { return info.param.name; });

// Here the headers are complete enough to get through: 100 bytes pass the 88 of the basic EMF
// header but end inside the longer form. In a WMF record the size comes first and counts words, so
// 0x7FFFFFFF claims nearly 4 GiB. In an EMF record it follows the 4-byte type, hence the + 4, and
// counts bytes, so 0x7FFFFFF0 claims nearly 2 GiB.
INSTANTIATE_TEST_SUITE_P(Samples, MetafileWithDamagedRecords,
    ::testing::Values(
        BadInput { "WmfHeadersOnly", [] { return Truncated(Wmf(), kPlaceableWmfFirstRecordOffset); },
            MetafileKind::Wmf },
        BadInput { "WmfInsideFirstRecord",
            [] { return Truncated(Wmf(), kPlaceableWmfFirstRecordOffset + 5); }, MetafileKind::Wmf },
        BadInput { "WmfWithoutEofRecord", [] { return WithoutTail(Wmf(), 6); }, MetafileKind::Wmf },
        BadInput { "WmfWithoutEofRecordSizedToMatch", WmfWithoutEofRecordSizedToMatch, MetafileKind::Wmf },
        BadInput { "WmfLastByteMissing", [] { return WithoutTail(Wmf(), 1); }, MetafileKind::Wmf },
        BadInput { "WmfRecordClaimingGigabytes",
            [] { return WithU32(Wmf(), kPlaceableWmfFirstRecordOffset, 0x7FFFFFFF); }, MetafileKind::Wmf },
        BadInput { "EmfInsideLongHeader", [] { return Truncated(Emf(), 100); }, MetafileKind::Emf },
        BadInput {
            "EmfHeaderOnly", [] { return Truncated(Emf(), kEmfFirstRecordOffset); }, MetafileKind::Emf },
        BadInput { "EmfInsideFirstRecord", [] { return Truncated(Emf(), kEmfFirstRecordOffset + 10); },
            MetafileKind::Emf },
        BadInput { "EmfWithoutEofRecord", [] { return WithoutTail(Emf(), 20); }, MetafileKind::Emf },
        BadInput { "EmfWithoutEofRecordSizedToMatch", EmfWithoutEofRecordSizedToMatch, MetafileKind::Emf },
        BadInput { "EmfLastByteMissing", [] { return WithoutTail(Emf(), 1); }, MetafileKind::Emf },
        BadInput { "EmfRecordClaimingGigabytes",
            [] { return WithU32(Emf(), kEmfFirstRecordOffset + 4, 0x7FFFFFF0); }, MetafileKind::Emf },
        BadInput { "EmfEmptyBounds",
            [] {
                // The frame is sound, 26.46 mm or about 100 pixels at 96 dpi, so the empty bounds
                // alone have to cause the rejection.
                return SampleEmf({ 0, 0 }, { 2646, 2646 });
            },
            MetafileKind::Emf }),
    [](const auto& info) { return info.param.name; });

} // namespace
