/*
 * Checks that the 1/8 thumbnail of a progressive JPEG can be made from its early scans and still
 * match a decode that reads them all. Pictures are drawn in memory, encoded with libjpeg under a
 * chosen progression, then decoded by both DecodeJpegThumbnail and DecodeJpeg; the two results are
 * compared by PSNR or for equality, and the reported source tells which path ran. A second group
 * cuts, corrupts or overfills sound files and expects exact error messages from each decoder.
 * Damage in scans the thumbnail does not read must surface only in the large view, while a missing
 * end marker must fail both.
 */
#include "ArenaState.h"
#include "ImageCodecs_p.h"
#include "NamedRows.h"
#include "PictureDifference.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <functional>
#include <limits>

using namespace codectest;
using picture_difference::Psnr;
using platform::codecs::DecodeJpeg;
using platform::codecs::DecodeJpegThumbnail;
using platform::codecs::ThumbnailSource;

namespace {

using testsupport::PrintTo;

// ---- Pictures with what photos have: smooth gradients, hard edges, fine texture

QImage Landscape(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(250, 200, 150));
    painter.fillRect(image.rect(), sky);
    QRadialGradient sun(width * 0.7, height * 0.3, height * 0.15);
    sun.setColorAt(0, Qt::white);
    // Alpha 0 at the rim lets the sun fade into the sky. A gradient pads with its last colour by
    // default, so filling the whole rectangle changes nothing outside the sun's radius.
    sun.setColorAt(1, QColor(255, 220, 120, 0));
    painter.fillRect(image.rect(), sun);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 110, 50));
    painter.drawPolygon(QPolygonF({ QPointF(0, height * 0.6), QPointF(width * 0.4, height * 0.45),
        QPointF(width, height * 0.7), QPointF(width, height), QPointF(0, height) }));
    // Drawing ends here because the loop below reads and writes the image's pixels directly.
    painter.end();
    // Grass: fixed noise over the lower part.
    std::uint32_t state = 7;
    for (int y = height * 2 / 3; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps at 32 bits, so the fixed start value gives the same grass
            // on every run and platform.
            state = state * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, so the factor runs from 80 to 173 percent. Qt
            // darkens for a factor below 100, so the noise goes both ways around the painted
            // colour.
            const QColor pixel = QColor(image.pixel(x, y)).lighter(80 + static_cast<int>(state >> 27) * 3);
            image.setPixel(x, y, pixel.rgb());
        }
    return image;
}

QImage Document(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(width / 10, height / 10, width / 3, height / 4, QColor(200, 30, 30));
    painter.fillRect(width / 2, height / 2, width / 3, height / 3, QColor(20, 60, 180));
    painter.setPen(Qt::black);
    // Text grows from 8 to 30 pixels in height, so strokes of many widths cross the block edges.
    // The baselines follow the height: at 640 the last one is at 20 + 11 * 640 / 13 = 561.
    for (int line = 0; line < 12; ++line) {
        QFont font = painter.font();
        font.setPixelSize(8 + line * 2);
        painter.setFont(font);
        painter.drawText(5, 20 + line * height / 13, "Miniaturas 0123456789 ABCDEF xyz");
    }
    return image;
}

QImage Stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bands three pixels wide that move one pixel left every three rows. In row 0, x = 0
            // to 2 gives 0 and x = 3 to 5 gives 60, so red alternates between 120 and 180. The
            // period of six pixels does not divide the 8-pixel block, so neighbouring blocks cut
            // the stripes differently.
            const int stripe = ((x + y / 3) / 3) % 2 ? 60 : 0;
            image.setPixel(x, y, qRgb(120 + stripe, (x * 255) / width, (y * 255) / height));
        }
    return image;
}

struct PictureCase {
    const char* name;
    std::function<QImage()> picture;
    // Rows that leave this out stay in colour; true encodes a single component, with no chroma
    // scans.
    bool gray = false;
};

// The odd size, 333 x 217, is no multiple of 8 either way, so the last column and row of blocks
// are only partly covered by the picture.
const PictureCase kPictures[] = {
    { "Landscape", [] { return Landscape(640, 480); } },
    { "LandscapeOddSize", [] { return Landscape(333, 217); } },
    { "Document", [] { return Document(480, 640); } },
    { "Stripes", [] { return Stripes(512, 384); } },
    { "GrayLandscape", [] { return Landscape(400, 300); }, true },
};

RawPicture SamplesOf(const PictureCase& row)
{
    const QImage picture = row.picture();
    return Samples(row.gray ? picture.convertToFormat(QImage::Format_Grayscale8) : picture);
}

// Both tests below run on each row of kPictures, so a new picture must meet the PSNR bound as well
// as the exact match.
class JpegDcScans : public testing::TestWithParam<PictureCase> { };

// libjpeg's usual script sends DC first without its lowest bit; the thumbnail is that coarse.
TEST_P(JpegDcScans, ThumbnailAtAnEighthIsCloseToTheFullDecode)
{
    const std::string jpeg
        = EncodeWithLibjpeg(SamplesOf(GetParam()), { Progression::Simple, JCS_UNKNOWN, true, 85 });
    // "Full" means that every scan is read, not full size: with no minimum asked for, the picture
    // comes out at an eighth, 80 x 60 for 640 x 480. Asking the thumbnail for this very size
    // therefore keeps it within what DC scans can serve.
    const QImage full = DecodeJpeg(jpeg, 0, 0);
    const platform::codecs::JpegThumbnail thumbnail = DecodeJpegThumbnail(jpeg, full.width(), full.height());
    EXPECT_EQ(thumbnail.source, ThumbnailSource::DcScans);
    // Stops the test here on a mismatch, since the PSNR below compares the pictures pixel by
    // pixel.
    ASSERT_EQ(thumbnail.image.size(), full.size());
    EXPECT_EQ(thumbnail.image.format(), QImage::Format_RGB32);
    const double psnr = Psnr(full, thumbnail.image);
    RecordProperty("psnr", std::to_string(psnr));
    EXPECT_GE(psnr, 38.0);
    EXPECT_LT(psnr, std::numeric_limits<double>::infinity()) << "the later DC refinement should show";
}

// When the DC scans carry every bit, the 1/8 decode needs nothing after them.
TEST_P(JpegDcScans, WholeDcScansGiveTheFullDecodeExactly)
{
    const std::string jpeg
        = EncodeWithLibjpeg(SamplesOf(GetParam()), { Progression::SpectralOnly, JCS_UNKNOWN, true, 85 });
    const QImage full = DecodeJpeg(jpeg, 0, 0);
    const platform::codecs::JpegThumbnail thumbnail = DecodeJpegThumbnail(jpeg, 0, 0);
    EXPECT_EQ(thumbnail.source, ThumbnailSource::DcScans);
    EXPECT_TRUE(thumbnail.image == full);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, JpegDcScans, testing::ValuesIn(kPictures), [](const auto& info) { return info.param.name; });

struct SourceCase {
    const char* name;
    Progression progression;
    // The smallest width accepted, which picks the scale. A 320-pixel file gives 40 at an eighth,
    // so 40 is served there, while 41 needs two eighths.
    int minWidth;
    ThumbnailSource source;
};

class JpegThumbnailScale : public testing::TestWithParam<SourceCase> { };

// Beyond 1/8 an output sample depends on AC coefficients, so every scan is decoded.
TEST_P(JpegThumbnailScale, DcScansServeOnlyAnEighthOfAProgressiveFile)
{
    const SourceCase& row = GetParam();
    const std::string jpeg = EncodeWithLibjpeg(Samples(Landscape(320, 240)), { row.progression });
    const platform::codecs::JpegThumbnail thumbnail = DecodeJpegThumbnail(jpeg, row.minWidth, 0);
    EXPECT_EQ(thumbnail.source, row.source);
    // A scaled decode must equal DecodeJpeg at the same minimum, pixel for pixel. The DC-scan
    // branch checks the size alone, because this progression holds back the lowest DC bit and the
    // pixels may differ.
    if (row.source == ThumbnailSource::ScaledDecode)
        EXPECT_TRUE(thumbnail.image == DecodeJpeg(jpeg, row.minWidth, 0));
    else
        EXPECT_EQ(thumbnail.image.size(), QSize(40, 30));
}

INSTANTIATE_TEST_SUITE_P(Codecs, JpegThumbnailScale,
    testing::Values(SourceCase { "ProgressiveAtAnEighth", Progression::Simple, 40, ThumbnailSource::DcScans },
        SourceCase { "ProgressiveAtTwoEighths", Progression::Simple, 41, ThumbnailSource::ScaledDecode },
        SourceCase { "ProgressiveAtFullSize", Progression::Simple, 320, ThumbnailSource::ScaledDecode },
        SourceCase { "BaselineAtAnEighth", Progression::Sequential, 40, ThumbnailSource::ScaledDecode }),
    [](const auto& info) { return info.param.name; });

// ---- Damage

const std::string& ProgressiveLandscape()
{
    // Encoded once, on first use, then shared by the cases; damage works on copies and leaves this
    // string as it is.
    static const std::string jpeg = EncodeWithLibjpeg(Samples(Landscape(320, 240)), { Progression::Simple });
    return jpeg;
}

// Every scan a first one with no successive approximation: any of them repeated keeps the
// progression consistent, so only the number of scans can fail the file.
const std::string& SpectralLandscape()
{
    static const std::string jpeg
        = EncodeWithLibjpeg(Samples(Landscape(320, 240)), { Progression::SpectralOnly });
    return jpeg;
}

// With one component the first scan holds all the DCs, so an eighth needs nothing from scan 1 on.
const std::string& ProgressiveGrayLandscape()
{
    static const std::string jpeg = EncodeWithLibjpeg(
        Samples(Landscape(320, 240).convertToFormat(QImage::Format_Grayscale8)), { Progression::Simple });
    return jpeg;
}

// Scans count from 0 in file order. In the colour script 0 is the DC scan, 1 the first luma band,
// 2 and 3 the chroma bands, and 4 the first scan the thumbnail can do without.
JpegSegment ScanOf(const std::string& jpeg, std::size_t index)
{
    return SegmentsOf(jpeg, kSOS).at(index);
}

// Needs a file with at least one scan: for none, the unsigned subtraction would wrap around.
std::size_t LastScan(const std::string& jpeg)
{
    return SegmentsOf(jpeg, kSOS).size() - 1;
}

// Ones throughout are no Huffman code at all; stuffed, they stay inside the scan's data.
std::string WithInvalidCodesInScan(const std::string& jpeg, std::size_t index)
{
    const JpegSegment scan = ScanOf(jpeg, index);
    std::string ones;
    // Sixteen stuffed pairs decode to 128 one bits, far more than the 16 bits a Huffman code may
    // have. The explicit length keeps the zero byte, at which a plain literal would end.
    for (int i = 0; i < 16; ++i)
        ones += std::string("\xFF\x00", 2);
    // Eight bytes in the middle of the scan's data give way to 32, so the file grows by 24 and
    // later offsets move. The data must be at least 16 bytes long, or the replacement would reach
    // into the next marker.
    return std::string(jpeg).replace((scan.headerEnd + scan.end) / 2, 8, ones);
}

struct DamageCase {
    const char* name;
    // A function rather than a string, so the file is encoded when a test runs and not while the
    // table is built.
    const std::string& (*sound)();
    std::function<std::string(const std::string&)> damage;
    const char* thumbnailMessage; // "" when the thumbnail is made
    const char* largeViewMessage;
};

class DamagedProgressiveJpeg : public testing::TestWithParam<DamageCase> { };

TEST_P(DamagedProgressiveJpeg, IsReportedByTheThumbnailOrTheLargeView)
{
    const DamageCase& row = GetParam();
    const std::string& sound = row.sound();
    const std::string jpeg = row.damage(sound);
    // The decoder's reused memory holds another file's coefficients, which must not stand in
    // for data the damage left out.
    LeaveDataInTheArena();
    // Must stay outside the lambda, because the picture is examined after the message has been
    // checked.
    platform::codecs::JpegThumbnail thumbnail;
    const std::string message = InvalidGraphicMessage([&] { thumbnail = DecodeJpegThumbnail(jpeg, 40, 30); });
    EXPECT_EQ(message, row.thumbnailMessage);
    if (message.empty()) {
        EXPECT_EQ(thumbnail.source, ThumbnailSource::DcScans);
        // The reference is the undamaged file, since the damaged one may not decode in full. The
        // bound is the one the sound pictures meet above.
        EXPECT_GE(Psnr(DecodeJpeg(sound, 40, 30), thumbnail.image), 38.0);
    }
    // Runs whether or not the thumbnail failed, so each row states what both decoders report.
    EXPECT_EQ(InvalidGraphicMessage([&] { DecodeJpeg(jpeg, 40, 30); }), row.largeViewMessage);
}

constexpr const char* kPrematureEnd = "JPEG error: Premature end of JPEG file";
constexpr const char* kBadCode = "JPEG error: Corrupt JPEG data: bad Huffman code";
// The rows that expect this repeat one scan 1000 times; with the file's other scans that exceeds
// the limit.
constexpr const char* kTooManyScans = "JPEG image has too many scans (more than 1000)";

// libjpeg's script for YCbCr: DC of all three components; luma AC 1-5; the two chroma AC
// bands, which the 4:2:0 thumbnail reads; then the rest of luma and the refinements. For
// gray: DC, then AC.
INSTANTIATE_TEST_SUITE_P(Codecs, DamagedProgressiveJpeg,
    testing::Values(
        DamageCase { "Sound", ProgressiveLandscape, [](const std::string& jpeg) { return jpeg; }, "", "" },
        DamageCase { "InvalidCodesInTheDcScan", ProgressiveLandscape,
            [](const std::string& jpeg) { return WithInvalidCodesInScan(jpeg, 0); }, kBadCode, kBadCode },
        DamageCase { "InvalidCodesInAScanBeforeTheChromaBands", ProgressiveLandscape,
            [](const std::string& jpeg) { return WithInvalidCodesInScan(jpeg, 1); }, kBadCode, kBadCode },
        DamageCase { "InvalidCodesAfterTheChromaBands", ProgressiveLandscape,
            [](const std::string& jpeg) { return WithInvalidCodesInScan(jpeg, 4); }, "", kBadCode },
        DamageCase { "InvalidCodesInTheLastScan", ProgressiveLandscape,
            [](const std::string& jpeg) { return WithInvalidCodesInScan(jpeg, LastScan(jpeg)); }, "",
            kBadCode },
        DamageCase { "GrayInvalidCodesAfterTheDcScan", ProgressiveGrayLandscape,
            [](const std::string& jpeg) { return WithInvalidCodesInScan(jpeg, 1); }, "", kBadCode },
        DamageCase { "CutAfterTheDcScan", ProgressiveGrayLandscape,
            [](const std::string& jpeg) { return jpeg.substr(0, ScanOf(jpeg, 1).begin); }, kPrematureEnd,
            kPrematureEnd },
        DamageCase { "CutInTheLastScan", ProgressiveLandscape,
            [](const std::string& jpeg) {
                // The cut falls in data the thumbnail does not read, yet it must fail too: the
                // file has lost its end marker, as in the NoEndMarker row.
                const JpegSegment last = ScanOf(jpeg, LastScan(jpeg));
                return jpeg.substr(0, (last.headerEnd + last.end) / 2);
            },
            kPrematureEnd, kPrematureEnd },
        DamageCase { "NoEndMarker", ProgressiveLandscape,
            [](const std::string& jpeg) { return jpeg.substr(0, jpeg.size() - 2); }, kPrematureEnd,
            kPrematureEnd },
        // Repeated DC scans before the chroma bands: the thumbnail's reading stops at the limit.
        DamageCase { "TooManyScansBeforeTheChromaBands", SpectralLandscape,
            [](const std::string& jpeg) { return WithScanRepeated(jpeg, 0, 1000); }, kTooManyScans,
            kTooManyScans },
        // Repeated after the last scan the thumbnail reads: only the large view reaches them.
        DamageCase { "TooManyScansAfterTheChromaBands", SpectralLandscape,
            [](const std::string& jpeg) { return WithScanRepeated(jpeg, LastScan(jpeg), 1000); }, "",
            kTooManyScans }),
    [](const auto& info) { return info.param.name; });

} // namespace
