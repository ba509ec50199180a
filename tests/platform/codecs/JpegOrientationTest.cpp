#include "ExifSegments.h"
#include "ImageCodecs_p.h"
#include "PixelExpectations.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <tuple>

using namespace codectest;
using platform::codecs::DecodeJpeg;
using platform::codecs::DecodeJpegThumbnail;
using platform::codecs::ReadJpegInfo;
using platform::codecs::ThumbnailSource;

namespace {

constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kGrey = 0xFF808080;

// Grey with a coloured square in each corner, red, green, blue and yellow from the top left in
// reading order; squares of 16 x 16 stay pure under 4:2:0 chroma and through the 1/8 scale.
QImage Corners(int width, int height, int square)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kGrey);
    QPainter painter(&image);
    painter.fillRect(0, 0, square, square, QColor(kRed));
    painter.fillRect(width - square, 0, square, square, QColor(kGreen));
    painter.fillRect(0, height - square, square, square, QColor(kBlue));
    painter.fillRect(width - square, height - square, square, square, QColor(kYellow));
    return image;
}

// The colours seen at the upright picture's top left, top right, bottom left and bottom right,
// from where each orientation says the stored rows and columns go.
struct OrientationCase {
    int orientation;
    std::array<QRgb, 4> corners;
};

const OrientationCase kOrientations[] = {
    { 1, { kRed, kGreen, kBlue, kYellow } }, // row 0 at the top, column 0 at the left
    { 2, { kGreen, kRed, kYellow, kBlue } }, // top, right
    { 3, { kYellow, kBlue, kGreen, kRed } }, // bottom, right
    { 4, { kBlue, kYellow, kRed, kGreen } }, // bottom, left
    { 5, { kRed, kBlue, kGreen, kYellow } }, // left, top
    { 6, { kBlue, kRed, kYellow, kGreen } }, // right, top
    { 7, { kYellow, kGreen, kBlue, kRed } }, // right, bottom
    { 8, { kGreen, kYellow, kRed, kBlue } }, // left, bottom
};

void PrintTo(const OrientationCase& row, std::ostream* os)
{
    *os << "orientation " << row.orientation;
}

// How the file holds its picture, and so where its thumbnail comes from.
enum class Kind { Baseline, Progressive, Embedded };

constexpr int kStoredWidth = 192;
constexpr int kStoredHeight = 96;

std::string StoredFile(Kind kind, ByteOrder order, int orientation)
{
    const QImage stored = Corners(kStoredWidth, kStoredHeight, 32);
    const std::string jpeg = EncodeWithLibjpeg(
        Samples(stored), { kind == Kind::Progressive ? Progression::Simple : Progression::Sequential });
    const std::string thumbnail = kind == Kind::Embedded
        ? EncodeWithLibjpeg(Samples(Corners(kStoredWidth / 4, kStoredHeight / 4, 8)), {})
        : "";
    return WithExif(jpeg, MakeTiff(order, { OrientationEntry(orientation) }, {}, thumbnail));
}

void ExpectCorners(const QImage& image, QSize size, const std::array<QRgb, 4>& corners)
{
    ASSERT_EQ(image.size(), size);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    ExpectNear(image.pixel(0, 0), corners[0]);
    ExpectNear(image.pixel(right, 0), corners[1]);
    ExpectNear(image.pixel(0, bottom), corners[2]);
    ExpectNear(image.pixel(right, bottom), corners[3]);
}

using OrientationParam = std::tuple<OrientationCase, ByteOrder, Kind>;

class JpegOrientation : public testing::TestWithParam<OrientationParam> { };

// A request names the upright size, so a turned picture's 1/8 scale is asked for with its
// sides swapped; read unswapped it would need the 2/8 scale.
TEST_P(JpegOrientation, EveryDecodeIsUpright)
{
    const auto& [row, order, kind] = GetParam();
    const std::string jpeg = StoredFile(kind, order, row.orientation);
    const bool turned = row.orientation >= 5;
    const QSize upright = turned ? QSize(kStoredHeight, kStoredWidth) : QSize(kStoredWidth, kStoredHeight);
    const QSize eighth = upright / 8;

    const platform::codecs::ImageInfo info = ReadJpegInfo(jpeg);
    EXPECT_EQ(info.orientation, row.orientation);
    EXPECT_EQ(QSize(info.width, info.height), upright);
    {
        SCOPED_TRACE("full size");
        ExpectCorners(DecodeJpeg(jpeg, upright.width(), upright.height()), upright, row.corners);
    }
    {
        SCOPED_TRACE("large view at 1/8");
        ExpectCorners(DecodeJpeg(jpeg, eighth.width(), eighth.height()), eighth, row.corners);
    }
    SCOPED_TRACE("thumbnail");
    const platform::codecs::JpegThumbnail thumbnail
        = DecodeJpegThumbnail(jpeg, eighth.width(), eighth.height());
    const ThumbnailSource expected = kind == Kind::Embedded ? ThumbnailSource::Embedded
        : kind == Kind::Progressive                         ? ThumbnailSource::DcScans
                                                            : ThumbnailSource::ScaledDecode;
    EXPECT_EQ(thumbnail.source, expected);
    ExpectCorners(thumbnail.image, eighth, row.corners);
}

std::string OrientationName(const testing::TestParamInfo<OrientationParam>& info)
{
    constexpr const char* kKinds[] = { "Baseline", "Progressive", "Embedded" };
    const OrientationCase& row = std::get<0>(info.param);
    return "Orientation" + std::to_string(row.orientation)
        + (std::get<1>(info.param) == ByteOrder::Intel ? "II" : "MM")
        + kKinds[static_cast<int>(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Codecs, JpegOrientation,
    testing::Combine(testing::ValuesIn(kOrientations), testing::Values(ByteOrder::Intel, ByteOrder::Motorola),
        testing::Values(Kind::Baseline, Kind::Progressive, Kind::Embedded)),
    OrientationName);

} // namespace
