/*
 * Converts sample WMF and EMF files with the real helper and checks the size reported, the pixels
 * drawn and the errors raised. Sample bytes go through ConvertMetafile; drawings are then laid on
 * white and compared at a few probe points, or pixel by pixel with a piece of a larger drawing.
 * Broken files are made by cutting or patching the good samples and fall into two groups: those
 * refused with the bare message, and those whose message must also carry a reason. The fixture
 * first clears the variable that could name another helper.
 */
#include "MetafileBuilders.h"
#include "MetafileConverter_p.h"
#include "NamedRows.h"
#include "System.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <ostream>
#include <vector>

namespace {

using namespace metafile_test;
using platform::EInvalidGraphic;
using platform::metafile::ConvertMetafile;
using platform::metafile::DrawingRequest;
using platform::metafile::MetafileAnswer;
using platform::metafile::MetafileKind;

constexpr int kImageSide = 100;
// The request most tests use: the piece is the entire drawing. The probe points below are pixels
// of this square, so pictures to be probed have to be drawn at this size.
constexpr DrawingRequest kWholeSquare { kImageSide, kImageSide, 0, 0, kImageSide, kImageSide };

// What the helper drew, on white.
QImage OnWhite(const QImage& drawn)
{
    // Laid over an opaque white image, pixels the helper left transparent become white and can be
    // compared with Qt::white.
    QImage image(drawn.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is returned.
    QPainter(&image).drawImage(0, 0, drawn);
    return image;
}

// Checks the size with EXPECT because ASSERT returns without a value and cannot be used in a
// function that returns an image.
QImage Drawn(std::string_view bytes, MetafileKind kind, const DrawingRequest& request = kWholeSquare)
{
    const QImage drawn = ConvertMetafile(bytes, kind, request).pixels;
    EXPECT_EQ(drawn.size(), QSize(request.width, request.height));
    return OnWhite(drawn);
}

// A point, the colour expected there and a phrase that tells in a failure message which part of
// the picture was wrong.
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

// The distance is the largest difference in any one channel, and up to 40 is accepted. For an
// expected green of (0, 255, 0), a pixel of (30, 230, 0) is at distance 30 and passes, while (0,
// 210, 0) is at 45 and fails.
void ExpectSamplePicture(const QImage& image)
{
    for (const Probe& probe : kSampleProbes) {
        const QColor actual = image.pixelColor(probe.x, probe.y);
        const int distance = std::max({ std::abs(actual.red() - probe.expected.red()),
            std::abs(actual.green() - probe.expected.green()),
            std::abs(actual.blue() - probe.expected.blue()) });
        EXPECT_LE(distance, 40) << probe.what << " at (" << probe.x << "," << probe.y << "): got "
                                << actual.name().toStdString() << ", expected "
                                << probe.expected.name().toStdString();
    }
}

// Looks for an exact match, without the tolerance of the probes, so one pixel of the pure colour
// is enough. The comparison includes alpha, which is opaque in images from OnWhite.
bool ContainsColor(const QImage& image, QColor color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                return true;
    return false;
}

// Asks for the size only. The text returned on success equals no error message, so an accepted bad
// file fails its comparison.
std::string ConversionError(std::string_view bytes, MetafileKind kind)
{
    try {
        ConvertMetafile(bytes, kind);
    } catch (const EInvalidGraphic& error) {
        return error.Message();
    }
    return "(converted)";
}

// The real helper, found next to this test program.
class MetafileConversion : public ::testing::Test {
protected:
    // A value inherited from the environment would make these tests run some other helper.
    void SetUp() override { unsetenv("MINIATURAS_METAFILE_HELPER"); }
};

TEST_F(MetafileConversion, PlaceableWmfHasItsNaturalSizeAndDrawsItsShapes)
{
    // 1500 units at 1440 per inch: 100 pixels at 96 dpi.
    const std::string wmf = SampleWmf({ 1500, 750, 1440 });
    const MetafileAnswer answer = ConvertMetafile(wmf, MetafileKind::Wmf);
    EXPECT_DOUBLE_EQ(answer.width, 100);
    EXPECT_DOUBLE_EQ(answer.height, 50);
    EXPECT_TRUE(answer.pixels.isNull()) << "no drawing was asked";
    // The natural size is 100 x 50, but the request is square, so the picture is stretched to 100
    // x 100 and the same probes apply.
    ExpectSamplePicture(Drawn(wmf, MetafileKind::Wmf));
}

TEST_F(MetafileConversion, StandardWmfWithoutPlaceableHeaderConverts)
{
    const std::string wmf = SampleStandardWmf({ 1000, 1000 });
    const MetafileAnswer answer = ConvertMetafile(wmf, MetafileKind::Wmf);
    // Without the placeable header the file does not state its units per inch, so no exact size is
    // expected, only a positive one. For the same reason the colours are looked for anywhere
    // instead of at the probe points.
    EXPECT_GT(answer.width, 0);
    EXPECT_GT(answer.height, 0);
    const QImage image = Drawn(wmf, MetafileKind::Wmf);
    EXPECT_TRUE(ContainsColor(image, Qt::red));
    EXPECT_TRUE(ContainsColor(image, Qt::blue));
    EXPECT_TRUE(ContainsColor(image, Qt::green));
}

TEST_F(MetafileConversion, EmfHasItsFrameSizeAndDrawsItsShapes)
{
    const std::string emf = SampleEmf({ 200, 100 }, FrameForPixels({ 200, 100 }));
    const MetafileAnswer answer = ConvertMetafile(emf, MetafileKind::Emf);
    // An EMF frame is measured in hundredths of a millimetre, so a size in pixels survives the
    // round trip only to within rounding.
    EXPECT_NEAR(answer.width, 200, 1);
    EXPECT_NEAR(answer.height, 100, 1);
    ExpectSamplePicture(Drawn(emf, MetafileKind::Emf));
}

// A drawing comes back at the device size asked, and a piece of it is that piece of the whole.
TEST_F(MetafileConversion, DrawingsComeBackAtTheAskedSizeAndPlace)
{
    const std::string wmf = SampleWmf({ 1500, 750, 1440 });
    const QImage whole = Drawn(wmf, MetafileKind::Wmf, { 300, 200, 0, 0, 300, 200 });
    struct Piece {
        const char* name;
        DrawingRequest request;
    };
    // The third piece is the very last pixel: 299 + 1 = 300 and 199 + 1 = 200 reach the edges
    // exactly and must still be accepted.
    const Piece pieces[] = {
        { "top left", { 300, 200, 0, 0, 120, 90 } },
        { "middle", { 300, 200, 70, 40, 150, 100 } },
        { "bottom right corner", { 300, 200, 299, 199, 1, 1 } },
        { "one column", { 300, 200, 45, 0, 1, 200 } },
    };
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.name);
        const DrawingRequest& r = piece.request;
        const QImage drawn = Drawn(wmf, MetafileKind::Wmf, r);
        // The comparison is exact. A piece scaled or placed by itself, and not as part of the 300
        // x 200 whole, would differ along the edges of the shapes.
        EXPECT_EQ(drawn, whole.copy(r.left, r.top, r.width, r.height));
    }
}

// Asked before any helper starts: no piece outside its drawing, none empty, none too large.
TEST_F(MetafileConversion, DrawingsThatCannotBeAnsweredAreRefused)
{
    const std::string wmf = SampleWmf({ 1500, 750, 1440 });
    // Each row breaks one rule or more: no width, a negative height, a right edge at 95 + 10 = 105
    // of 100, a top above the drawing, and a whole without width. The sixth asks for a small piece
    // of a whole 2097152 pixels wide. The last piece lies within its drawing but would need 9000 x
    // 9000 x 4 bytes, about 324 MB.
    const DrawingRequest requests[] = {
        { 100, 100, 0, 0, 0, 10 },
        { 100, 100, 0, 0, 10, -1 },
        { 100, 100, 95, 0, 10, 10 },
        { 100, 100, 0, -1, 10, 10 },
        { 0, 100, 0, 0, 0, 10 },
        { 1 << 21, 100, 0, 0, 10, 10 },
        { 9000, 9000, 0, 0, 9000, 9000 },
    };
    // The exception differs from EInvalidGraphic because the file is valid and it is the request
    // that cannot be met.
    for (const DrawingRequest& r : requests)
        EXPECT_THROW(ConvertMetafile(wmf, MetafileKind::Wmf, r), platform::EOutOfResources)
            << r.wholeWidth << "x" << r.wholeHeight << " at " << r.left << "," << r.top << ": " << r.width
            << "x" << r.height;
}

// A header may claim any size; the result stays drawable and never claims more than 16384.
TEST_F(MetafileConversion, HugeClaimedSizeIsClampedKeepingTheAspectRatio)
{
    struct Case {
        const char* name;
        std::string bytes;
        MetafileKind kind;
    };
    // Both cases have sides of 2 to 1, so a width clamped to 16384 must come with a height of
    // 8192. For the WMF, 3000 units at one per inch and 96 dpi make 288000 pixels.
    const Case cases[] = {
        // 3000 x 1500 units at one unit per inch: 288000 x 144000 pixels.
        { "wmf", SampleWmf({ 3000, 1500, 1 }), MetafileKind::Wmf },
        // A frame of 20 x 10 kilometres.
        { "emf", SampleEmf({ 200, 100 }, { 2'000'000'000, 1'000'000'000 }), MetafileKind::Emf },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MetafileAnswer answer = ConvertMetafile(c.bytes, c.kind);
        EXPECT_DOUBLE_EQ(answer.width, 16384);
        EXPECT_NEAR(answer.height, 8192, 1);
        // The clamped size does not affect the drawing: at 100 x 100 the shapes are still where
        // the probes expect them.
        ExpectSamplePicture(Drawn(c.bytes, c.kind));
    }
}

TEST_F(MetafileConversion, WorksFromManyThreadsAtOnce)
{
    const std::string wmf = SampleWmf({ 1500, 1500, 1440 });
    const std::string emf = SampleEmf({ 100, 100 }, FrameForPixels({ 100, 100 }));
    // Declared after the two samples and so destroyed before them. Futures from std::async wait
    // for their task when destroyed, so no thread can outlive the strings it reads by reference.
    std::vector<std::future<MetafileAnswer>> results;
    for (int i = 0; i < 16; ++i)
        results.push_back(std::async(std::launch::async, [&, i] {
            // Odd tasks convert the WMF and even ones the EMF, so both kinds overlap.
            return i % 2 ? ConvertMetafile(wmf, MetafileKind::Wmf, kWholeSquare)
                         : ConvertMetafile(emf, MetafileKind::Emf, kWholeSquare);
        }));
    for (auto& result : results) {
        // An exception thrown in a task is rethrown here, in the test's own thread, where it fails
        // the test.
        const MetafileAnswer answer = result.get();
        EXPECT_NEAR(answer.width, 100, 1);
        EXPECT_NEAR(answer.height, 100, 1);
        ExpectSamplePicture(OnWhite(answer.pixels));
    }
}

// The bytes come from a function, so a case builds its input when its test runs and the table
// holds no file contents.
struct BadInput {
    const char* name;
    std::function<std::string()> bytes;
    MetafileKind kind;
};

using testsupport::PrintTo;

std::string InvalidFileMessage(MetafileKind kind)
{
    return kind == MetafileKind::Wmf ? "Invalid WMF file" : "Invalid EMF file";
}

// The length must lie within the input: a larger one would make resize append zero bytes instead
// of cutting.
std::string Truncated(std::string bytes, std::size_t length)
{
    bytes.resize(length);
    return bytes;
}

// The count may not exceed the size, or the unsigned subtraction would wrap to a huge length.
std::string WithoutTail(std::string bytes, std::size_t count)
{
    bytes.resize(bytes.size() - count);
    return bytes;
}

std::string WithU32(std::string bytes, std::size_t offset, std::uint32_t value)
{
    ByteWriter writer;
    writer.Bytes(bytes);
    writer.PatchU32(offset, value);
    return writer.Data();
}

// Cut off the EOF record and make the header agree, so only the converter can notice.
std::string WmfWithoutEofRecordSizedToMatch()
{
    // The EOF record of a WMF is three 16-bit words, hence 6 bytes.
    const std::string wmf = WithoutTail(SampleWmf({ 1500, 1500, 1440 }), 6);
    // The header counts the file in 16-bit words and leaves out the placeable header. With that
    // header at 22 bytes, a file of 142 bytes is recorded as (142 - 22) / 2 = 60.
    return WithU32(
        wmf, kWmfFileSizeOffset, static_cast<std::uint32_t>((wmf.size() - kPlaceableHeaderSize) / 2));
}

std::string EmfWithoutEofRecordSizedToMatch()
{
    // The EOF record of an EMF takes 20 bytes. Its header counts the whole file in bytes, so the
    // new size is stored without conversion.
    const std::string emf = WithoutTail(SampleEmf({ 100, 100 }, FrameForPixels({ 100, 100 })), 20);
    return WithU32(emf, kEmfFileSizeOffset, static_cast<std::uint32_t>(emf.size()));
}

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
    // Full equality matters: a message with a reason after it would mean that the file had got as
    // far as the helper.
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
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    // The next check demands text after it, without fixing the helper's wording.
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_GT(message.size(), prefix.size()) << message;
}

// Complete samples offered as the wrong kind must fail as well. The cut lengths follow the
// formats: 12 bytes end inside the 22-byte placeable header and 30 inside the 18-byte header after
// it; the EMF signature starts at byte 40, and 80 bytes fall short of the 88-byte basic header.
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

// An EMF cut at 100 bytes gets past the first look that stops one of 80. For the oversized
// records, a WMF record begins with its size, while an EMF record has its type first, hence the
// extra 4. The EMF value 0x7FFFFFF0 stays a multiple of four, as record sizes must be, so only its
// length is wrong.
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
                // The frame is a sound one, 26.46 mm or about 100 pixels at 96 dpi, so only the
                // empty bounds can be the cause of the rejection.
                return SampleEmf({ 0, 0 }, { 2646, 2646 });
            },
            MetafileKind::Emf }),
    [](const auto& info) { return info.param.name; });

} // namespace
