/*
 * Runs DecodeJpeg and ReadJpegInfo on small pictures encoded in memory and, for the failure cases,
 * cut, patched or relabelled afterwards. The table-driven suites feed rows through one test body,
 * and a row holds either its bytes or a function that builds them when the test runs. DecodeError
 * turns a refused decode into its message, so errors are compared as text and an accepted file
 * reads as an empty string. The shared noise files are encoded once, because the damage helpers
 * measure offsets in one call and apply them to the bytes returned by another. The last test
 * repeats good and damaged decodes on several threads at once.
 */
#include "ImageCodecs_p.h"
#include "NamedRows.h"
#include "PixelExpectations.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <thread>

using namespace codectest;
using platform::codecs::DecodeJpeg;
using platform::codecs::ReadJpegInfo;

namespace {

using testsupport::PrintTo;

// Gives an empty string when the decode succeeds, which is how JpegScanCount states an accepted
// row. The default minimums of 0 select the 1/8 scale, so a test that wants a full-size decode has
// to pass a size.
std::string DecodeError(const std::string& jpeg, int minWidth = 0, int minHeight = 0)
{
    return InvalidGraphicMessage([&] { DecodeJpeg(jpeg, minWidth, minHeight); });
}

// Encoded on the first call and kept, so offsets found by SegmentsOf stay right for later calls.
// Noise compresses badly, which leaves enough scan data to cut at a quarter or a half.
const std::string& NoiseJpeg()
{
    static const std::string jpeg = SaveWithQt(Noise(64, 64), "JPG");
    return jpeg;
}

// The damage table cuts this file at the scan with index 3, so the encoding must keep at least
// four scans.
const std::string& ProgressiveNoiseJpeg()
{
    static const std::string jpeg = EncodeWithLibjpeg(Samples(Noise(64, 64)), { Progression::Simple });
    return jpeg;
}

// ---- Header

TEST(ReadJpegInfo, ReportsTheFrameSizeAndProgression)
{
    // The sides differ and neither is a multiple of 8, so swapping them or rounding to whole
    // blocks would fail the test.
    const QImage picture = Noise(37, 21);
    const platform::codecs::ImageInfo baseline = ReadJpegInfo(SaveWithQt(picture, "JPG"));
    const platform::codecs::ImageInfo progressive
        = ReadJpegInfo(EncodeWithLibjpeg(Samples(picture), { Progression::Simple }));
    EXPECT_EQ(baseline.width, 37);
    EXPECT_EQ(baseline.height, 21);
    EXPECT_FALSE(baseline.progressive);
    EXPECT_EQ(progressive.width, 37);
    EXPECT_EQ(progressive.height, 21);
    EXPECT_TRUE(progressive.progressive);
}

struct HeaderCase {
    // Becomes the suffix of the GoogleTest name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    // Rows with zero bytes need the s suffix on their literal; a plain literal would end at the
    // first zero.
    std::string bytes;
    const char* message;
};

class BrokenJpegHeader : public testing::TestWithParam<HeaderCase> { };

// Reading the info and decoding must refuse a header with the same words, so both are checked
// against one message.
TEST_P(BrokenJpegHeader, IsRefusedByInfoAndDecoder)
{
    const HeaderCase& row = GetParam();
    EXPECT_EQ(InvalidGraphicMessage([&] { ReadJpegInfo(row.bytes); }), row.message);
    EXPECT_EQ(DecodeError(row.bytes), row.message);
}

using namespace std::string_literals;

// A segment's length counts its own two bytes. 0x0010 therefore promises 14 more bytes where only
// the four of JFIF follow, which is truncation, while a length of 1 cannot even cover itself,
// which is corruption. A frame length of 5 leaves three bytes, enough for the precision and height
// but not for the width.
INSTANTIATE_TEST_SUITE_P(Codecs, BrokenJpegHeader,
    testing::Values(HeaderCase { "Empty", "", "Invalid JPEG image" },
        HeaderCase { "Text", "This is not a picture\n", "Invalid JPEG image" },
        HeaderCase { "StartMarkerOnly", "\xFF\xD8"s, "JPEG header is truncated" },
        HeaderCase { "SegmentLengthCut", "\xFF\xD8\xFF\xE0\x00"s, "JPEG header is truncated" },
        HeaderCase { "SegmentRunsPastTheEnd", "\xFF\xD8\xFF\xE0\x00\x10JFIF"s, "JPEG header is truncated" },
        HeaderCase { "FrameHeaderCut", "\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x10"s, "JPEG header is truncated" },
        HeaderCase { "GarbageInsteadOfMarker", "\xFF\xD8\x12\x34"s, "JPEG header is corrupt" },
        HeaderCase { "ScanBeforeFrame", "\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00"s,
            "JPEG header is corrupt" },
        HeaderCase { "EndBeforeFrame", "\xFF\xD8\xFF\xD9"s, "JPEG header is corrupt" },
        HeaderCase { "SegmentLengthBelowTwo", "\xFF\xD8\xFF\xE0\x00\x01\x00\x00"s, "JPEG header is corrupt" },
        HeaderCase { "FrameLengthTooShort", "\xFF\xD8\xFF\xC0\x00\x05\x08\x00\x10\x00\x10\x01"s,
            "JPEG header is corrupt" }),
    [](const auto& info) { return info.param.name; });

// ---- Scale

struct ScaleCase {
    int sourceWidth;
    int sourceHeight;
    // A minimum of zero or less leaves that side free, as the rows asking for -5 x -5 and 1400 x 0
    // show.
    int minWidth;
    int minHeight;
    // The smallest n/8 of the source that reaches both minimums, rounded up, and never above 8/8.
    // For 100 x 75 asked for 14 x 10, 1/8 gives 13 x 10, which is too narrow, so 2/8 gives 25 x
    // 19.
    int width;
    int height;
};

// GoogleTest finds this overload through the argument's type and prints the row with it when a
// test fails; these rows have no name to show.
void PrintTo(const ScaleCase& row, std::ostream* os)
{
    *os << row.sourceWidth << " x " << row.sourceHeight << " asked for " << row.minWidth << " x "
        << row.minHeight;
}

class JpegScale : public testing::TestWithParam<ScaleCase> {
protected:
    // Keeps one encoded file per source size, so the 1600 x 1200 picture is not encoded again for
    // each row. The returned reference stays valid because a std::map does not move its entries
    // when others are added.
    static const std::string& Source(int width, int height)
    {
        // A new entry starts as an empty string and is filled only when try_emplace reports that
        // it was added.
        static std::map<std::pair<int, int>, std::string> sources;
        auto [entry, added] = sources.try_emplace({ width, height });
        if (added)
            entry->second = SaveWithQt(Bands(width, height, { kRed, kGreen, kBlue }), "JPG");
        return entry->second;
    }
};

TEST_P(JpegScale, DecodesAtTheSmallestScaleCoveringTheRequest)
{
    const ScaleCase& row = GetParam();
    const QImage image = DecodeJpeg(Source(row.sourceWidth, row.sourceHeight), row.minWidth, row.minHeight);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.size(), QSize(row.width, row.height));
}

// The rows sit on both sides of each step: 200 x 150 is exactly 1/8 of 1600 x 1200, and one more
// pixel on either side moves the result to 400 x 300.
INSTANTIATE_TEST_SUITE_P(Codecs, JpegScale,
    testing::Values(ScaleCase { 1600, 1200, 0, 0, 200, 150 }, // 1/8
        ScaleCase { 1600, 1200, 120, 90, 200, 150 }, // 1/8
        ScaleCase { 1600, 1200, -5, -5, 200, 150 }, // 1/8
        ScaleCase { 1600, 1200, 201, 150, 400, 300 }, // 2/8, wider than 1/8
        ScaleCase { 1600, 1200, 200, 151, 400, 300 }, // 2/8, taller than 1/8
        ScaleCase { 1600, 1200, 1000, 700, 1000, 750 }, // 5/8
        ScaleCase { 1600, 1200, 1400, 0, 1400, 1050 }, // 7/8
        ScaleCase { 1600, 1200, 1600, 1200, 1600, 1200 }, // 8/8
        ScaleCase { 1600, 1200, 1601, 1, 1600, 1200 }, // more than full size
        ScaleCase { 1600, 1200, 5000, 5000, 1600, 1200 },
        ScaleCase { 100, 75, 0, 0, 13, 10 }, // scaled sizes round up
        ScaleCase { 100, 75, 13, 10, 13, 10 }, ScaleCase { 100, 75, 14, 10, 25, 19 },
        ScaleCase { 1, 1, 0, 0, 1, 1 }));

// ---- Colour

struct ColourCase {
    const char* name;
    // A function rather than the encoded bytes, so the encoding runs in the test body and not
    // while the table is being built.
    std::function<std::string()> encode;
    std::array<QRgb, 3> bands;
};

class JpegColour : public testing::TestWithParam<ColourCase> { };

// Format_RGB32 requires 0xFF in the unused byte; painting code relies on it.
bool EveryPixelOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        // Fetched row by row because the stride belongs to QImage. Its scan lines are aligned to
        // 32 bits, which the cast to quint32 relies on.
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] >> 24 != 0xFF)
                return false;
    }
    return true;
}

TEST_P(JpegColour, BandsKeepTheirColoursAtFullAndEighthScale)
{
    const ColourCase& row = GetParam();
    const std::string jpeg = row.encode();
    // On the 48 x 16 source, 0 gives the 1/8 decode of 6 x 2 and 48 gives the full size. Colour
    // conversion is thus checked on both scaled and unscaled output.
    for (const int minWidth : { 0, 48 }) {
        SCOPED_TRACE(minWidth);
        const QImage image = DecodeJpeg(jpeg, minWidth, 0);
        ASSERT_EQ(image.size(), minWidth == 0 ? QSize(6, 2) : QSize(48, 16));
        EXPECT_TRUE(EveryPixelOpaque(image));
        // Samples well inside each band, away from the edges where compression mixes colours: x is
        // 1, 3 and 5 at width 6, and 8, 24 and 40 at width 48.
        for (int band = 0; band < 3; ++band)
            ExpectNear(image.pixel((2 * band + 1) * image.width() / 6, image.height() / 2), row.bands[band]);
    }
}

// Adobe stores CMYK inverted: 255 is no ink.
constexpr std::array<std::array<unsigned char, 4>, 3> kAdobeRgbInks { { { 255, 0, 0, 255 },
    { 0, 255, 0, 255 }, { 0, 0, 255, 255 } } };
// Here 0 is no ink, so each value is 255 minus its Adobe counterpart. Red is no cyan, full
// magenta, full yellow and no black.
constexpr std::array<std::array<unsigned char, 4>, 3> kPlainRgbInks { { { 0, 255, 255, 0 },
    { 255, 0, 255, 0 }, { 255, 255, 0, 0 } } };

// The CMYK rows expect the same three colours from both ink conventions, so a decoder that inverts
// always, or not at all, fails one of them.
INSTANTIATE_TEST_SUITE_P(Codecs, JpegColour,
    testing::Values(ColourCase { "QtBaseline",
                        [] {
                            return SaveWithQt(Bands(48, 16, { kRed, kGreen, kBlue }), "JPG", 100);
                        },
                        { kRed, kGreen, kBlue } },
        ColourCase { "Progressive",
            [] {
                return EncodeWithLibjpeg(
                    Samples(Bands(48, 16, { kRed, kGreen, kBlue })), { Progression::Simple });
            },
            { kRed, kGreen, kBlue } },
        ColourCase { "Grayscale",
            [] {
                // The three greys have equal red, green and blue, so the conversion to one channel
                // loses nothing and the bands can be expected back as they were.
                const QImage gray = Bands(48, 16, { 0xFF202020, 0xFF808080, 0xFFE0E0E0 })
                                        .convertToFormat(QImage::Format_Grayscale8);
                return EncodeWithLibjpeg(Samples(gray), {});
            },
            { 0xFF202020, 0xFF808080, 0xFFE0E0E0 } },
        ColourCase { "AdobeCmyk", [] { return EncodeWithLibjpeg(CmykBands(48, 16, kAdobeRgbInks), {}); },
            { kRed, kGreen, kBlue } },
        ColourCase { "AdobeYcck",
            [] {
                // Starts from the same inverted inks as AdobeCmyk but is stored as YCCK, so the
                // decoder has one more colour conversion to undo before it handles the ink values.
                return EncodeWithLibjpeg(
                    CmykBands(48, 16, kAdobeRgbInks), { Progression::Sequential, JCS_YCCK });
            },
            { kRed, kGreen, kBlue } },
        ColourCase { "PlainCmyk",
            [] {
                return EncodeWithLibjpeg(
                    CmykBands(48, 16, kPlainRgbInks), { Progression::Sequential, JCS_CMYK, false });
            },
            { kRed, kGreen, kBlue } }),
    [](const auto& info) { return info.param.name; });

// ---- Damaged data

struct DamageCase {
    const char* name;
    std::function<std::string()> damage;
    const char* message;
};

class DamagedJpeg : public testing::TestWithParam<DamageCase> { };

// The 64 x 64 source is decoded at 1/8 and at full size, since damage must be reported even when
// the small output could be made without the damaged part.
TEST_P(DamagedJpeg, RaisesAtEveryScale)
{
    const DamageCase& row = GetParam();
    const std::string jpeg = row.damage();
    EXPECT_EQ(DecodeError(jpeg, 0, 0), row.message);
    EXPECT_EQ(DecodeError(jpeg, 64, 64), row.message);
}

// Keeps the first size bytes. A size past the end would return the whole file, undamaged, so
// callers compute it from the same file.
std::string Cut(const std::string& jpeg, std::size_t size)
{
    return jpeg.substr(0, size);
}

// A copy taken once; at() throws if the file has no scan, rather than letting bad offsets into the
// tests.
const JpegSegment& NoiseScan()
{
    static const JpegSegment scan = SegmentsOf(NoiseJpeg(), kSOS).at(0);
    return scan;
}

// Maps 0 to the first byte after the scan header and 1 to the scan's end. With entropy data from
// 600 to 4600, a fraction of 0.25 gives 1600.
std::size_t IntoNoiseScan(double fraction)
{
    const JpegSegment& scan = NoiseScan();
    return scan.headerEnd
        + static_cast<std::size_t>(static_cast<double>(scan.end - scan.headerEnd) * fraction);
}

// A byte one bit away from 0xFF, followed by one that then reads as a marker code.
std::string NoiseWithBitFlippedIntoMarker()
{
    const std::string& jpeg = NoiseJpeg();
    std::string damaged = jpeg;
    // Begins halfway in, so good data comes first, and stops one short of the end so that the
    // following byte still belongs to the scan.
    for (std::size_t at = IntoNoiseScan(0.5); at + 1 < NoiseScan().end; ++at) {
        const auto byte = static_cast<unsigned char>(jpeg[at]);
        const auto next = static_cast<unsigned char>(jpeg[at + 1]);
        // Seven set bits mean that writing 0xFF changes exactly one. The next byte may not be
        // 0x00, which would make the pair a stuffed data byte, nor 0xFF, which would read as fill
        // before a marker. For example, FB 3C becomes FF 3C.
        if (std::popcount(byte) == 7 && next != 0x00 && next != 0xFF) {
            damaged[at] = static_cast<char>(0xFF);
            return damaged;
        }
    }
    // Fails loudly, since returning the file unchanged would test no damage at all.
    throw std::runtime_error("no byte to flip in the scan");
}

// libjpeg treats a file that ends early as a warning and carries on; the tests require it to
// surface as an error.
constexpr const char* kPrematureEnd = "JPEG error: Premature end of JPEG file";
// The entropy data ran into a marker before the frame was complete.
constexpr const char* kDataSegmentEnd = "JPEG error: Corrupt JPEG data: premature end of data segment";

// Six bytes into the frame segment lies between the two bytes of the height, so the header check
// refuses it. From the end of that segment on the header is complete, and the message comes from
// libjpeg instead. Losing one or both bytes of the end marker counts as a cut too, although the
// picture data is whole.
INSTANTIATE_TEST_SUITE_P(Codecs, DamagedJpeg,
    testing::Values(DamageCase { "CutInsideFrameHeader",
                        [] { return Cut(NoiseJpeg(), SegmentsOf(NoiseJpeg(), kSOF0)[0].begin + 6); },
                        "JPEG header is truncated" },
        DamageCase { "CutAfterFrameHeader",
            [] { return Cut(NoiseJpeg(), SegmentsOf(NoiseJpeg(), kSOF0)[0].end); }, kPrematureEnd },
        DamageCase { "CutAtImageData", [] { return Cut(NoiseJpeg(), IntoNoiseScan(0)); }, kPrematureEnd },
        DamageCase { "CutAQuarterIn", [] { return Cut(NoiseJpeg(), IntoNoiseScan(0.25)); }, kPrematureEnd },
        DamageCase { "CutHalfway", [] { return Cut(NoiseJpeg(), IntoNoiseScan(0.5)); }, kPrematureEnd },
        DamageCase {
            "CutBeforeEndMarker", [] { return Cut(NoiseJpeg(), NoiseJpeg().size() - 2); }, kPrematureEnd },
        DamageCase {
            "CutInsideEndMarker", [] { return Cut(NoiseJpeg(), NoiseJpeg().size() - 1); }, kPrematureEnd },
        DamageCase { "ProgressiveCutBetweenScans",
            [] { return Cut(ProgressiveNoiseJpeg(), SegmentsOf(ProgressiveNoiseJpeg(), kSOS).at(3).begin); },
            kPrematureEnd },
        DamageCase { "ProgressiveCutInLastScan",
            [] {
                // Earlier scans are complete here, so a picture could be shown; only the last
                // refinement is cut.
                const JpegSegment last = SegmentsOf(ProgressiveNoiseJpeg(), kSOS).back();
                return Cut(ProgressiveNoiseJpeg(), (last.headerEnd + last.end) / 2);
            },
            kPrematureEnd },
        DamageCase { "BitFlippedIntoMarker", NoiseWithBitFlippedIntoMarker, kDataSegmentEnd },
        DamageCase { "StartMarkerInsteadOfEnd",
            [] {
                std::string jpeg = NoiseJpeg();
                // The file ends in FF D9. Changing the last byte to D8 turns the end marker into a
                // second start marker.
                jpeg.back() = '\xD8';
                return jpeg;
            },
            "JPEG error: Invalid JPEG file structure: two SOI markers" },
        DamageCase { "GarbageBeforeScan",
            [] {
                std::string jpeg = NoiseJpeg();
                // The offset was measured in NoiseJpeg and fits this copy because nothing before
                // it has changed. The three bytes land just ahead of the scan marker 0xDA, which
                // is what the message counts and names.
                return jpeg.insert(NoiseScan().begin, "\x01\x02\x03");
            },
            "JPEG error: Corrupt JPEG data: 3 extraneous bytes before marker 0xda" }),
    [](const auto& info) { return info.param.name; });

// ---- Limits

struct LimitCase {
    const char* name;
    bool progressive;
    int width;
    int height;
    // Picks the output scale, so a frame within the source limit can still be refused for its
    // output size.
    int minWidth;
    const char* message;
};

class JpegLimits : public testing::TestWithParam<LimitCase> { };

// A 16 x 16 file whose frame header claims another size: a claim beyond the limits is refused
// before anything is allocated for it; one within them fails on the missing data.
TEST_P(JpegLimits, RefusesClaimedSizesBeyondTheLimits)
{
    const LimitCase& row = GetParam();
    static const std::string baseline = SaveWithQt(Noise(16, 16), "JPG");
    // Grayscale, so the memory needed follows from a single component: width times height
    // coefficients.
    static const std::string progressive = EncodeWithLibjpeg(
        Samples(Noise(16, 16).convertToFormat(QImage::Format_Grayscale8)), { Progression::Simple });
    const std::string jpeg = WithFrameSize(row.progressive ? progressive : baseline, row.width, row.height);
    EXPECT_EQ(DecodeError(jpeg, row.minWidth, 0), row.message);
}

// Sides may reach 65500 and the area 150 million pixels: 15000 x 10000 passes and 15000 x 10001
// does not. A 10000 x 10000 frame is fine at 1/8, where the output is 1250 x 1250, but not at full
// size. Progressive decoding holds two bytes per coefficient, so 12000 x 12000 takes 288 million
// bytes, over the 192 MB limit, while 4000 x 4000 takes 32 million.
INSTANTIATE_TEST_SUITE_P(Codecs, JpegLimits,
    testing::Values(LimitCase { "Huge", false, 65000, 65000, 0, "JPEG image too large (65000 x 65000)" },
        LimitCase { "HugeProgressive", true, 65000, 65000, 0, "JPEG image too large (65000 x 65000)" },
        LimitCase { "TooWide", false, 65501, 8, 0, "JPEG image too large (65501 x 8)" },
        LimitCase { "TooTall", true, 8, 65501, 0, "JPEG image too large (8 x 65501)" },
        LimitCase { "OverPixelLimit", false, 15000, 10001, 0, "JPEG image too large (15000 x 10001)" },
        LimitCase { "NoWidth", false, 0, 16, 0, "Invalid JPEG image size (0 x 16)" },
        LimitCase { "NoHeight", true, 16, 0, 0, "Invalid JPEG image size (16 x 0)" },
        LimitCase { "AtPixelLimit", false, 15000, 10000, 0, kDataSegmentEnd },
        LimitCase { "WidestAllowed", false, 65500, 2290, 0, kDataSegmentEnd },
        LimitCase {
            "OutputOverLimit", false, 10000, 10000, 10000, "Decoded JPEG image too large (10000 x 10000)" },
        LimitCase { "OutputUnderLimit", false, 10000, 10000, 0, kDataSegmentEnd },
        LimitCase { "ProgressiveOverMemoryLimit", true, 12000, 12000, 0,
            "JPEG image needs more than 192 MB to decode" },
        LimitCase { "ProgressiveUnderMemoryLimit", true, 4000, 4000, 0, kDataSegmentEnd }),
    [](const auto& info) { return info.param.name; });

struct ScanCountCase {
    int scans;
    bool accepted;
};

void PrintTo(const ScanCountCase& row, std::ostream* os)
{
    *os << row.scans << " scans";
}

class JpegScanCount : public testing::TestWithParam<ScanCountCase> { };

// Repeating the first DC scan keeps the file valid, so only the number of scans can fail it.
TEST_P(JpegScanCount, AllowsAThousandScans)
{
    const ScanCountCase& row = GetParam();
    // Grayscale with spectral selection alone gives two scans, DC and then AC, the smallest base
    // to count up from.
    const std::string twoScans = EncodeWithLibjpeg(
        Samples(Noise(8, 8).convertToFormat(QImage::Format_Grayscale8)), { Progression::SpectralOnly });
    // The repeat count below assumes exactly two scans, so an encoder that wrote another number
    // must stop the test here.
    ASSERT_EQ(SegmentsOf(twoScans, kSOS).size(), 2u);
    // Two scans exist already: 1000 needs 998 repeats, and a row of 2 needs none.
    const std::string jpeg = WithScanRepeated(twoScans, 0, row.scans - 2);
    ASSERT_EQ(SegmentsOf(jpeg, kSOS).size(), static_cast<std::size_t>(row.scans));
    EXPECT_EQ(DecodeError(jpeg), row.accepted ? "" : "JPEG image has too many scans (more than 1000)");
}

// 1000 and 1001 pin the limit itself; 5000 shows that a file far beyond it gets the same answer.
INSTANTIATE_TEST_SUITE_P(Codecs, JpegScanCount,
    testing::Values(ScanCountCase { 2, true }, ScanCountCase { 1000, true }, ScanCountCase { 1001, false },
        ScanCountCase { 5000, false }));

// ---- Threads

// Decoders share nothing: concurrent decodes, good and damaged, give what one alone gives.
TEST(JpegThreads, ConcurrentDecodesMatchASingleDecode)
{
    // Inputs and the expected image are made before any thread starts, and the threads only read
    // them.
    const std::string good = ProgressiveNoiseJpeg();
    const std::string truncated = Cut(NoiseJpeg(), IntoNoiseScan(0.5));
    const QImage expected = DecodeJpeg(good, 0, 0);
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    // One counter per thread, so no lock is needed and a failure shows which threads disagreed.
    std::array<int, kThreads> mismatches {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Even threads decode the good file and odd ones the cut file, so successes and
                // errors overlap in time.
                if (t % 2 == 0 ? DecodeJpeg(good, 0, 0) != expected : DecodeError(truncated) != kPrematureEnd)
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    // Joining comes before the counters are read, and before the locals that the threads hold by
    // reference go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, (std::array<int, kThreads> {}));
}

} // namespace
