/*
 * Builds a metafile in memory: each drawing call encodes one or two records and appends them to a
 * shared buffer, while Append tracks the largest record and SelectNewObject counts the objects.
 * The constructor writes the window and background records first, so they precede all drawing.
 * Standard and Placeable wrap the buffer in headers that depend on those totals; they change
 * nothing, so drawing may go on after either.
 */
#include "WmfBuilder.h"

#include <algorithm>

namespace metafile_builders {
namespace {

// Records are a size in 16-bit words, a function number and 16-bit parameters; coordinates
// are given y before x.
constexpr std::uint16_t kMetaSetBkMode = 0x0102;
constexpr std::uint16_t kMetaSetWindowOrg = 0x020B;
constexpr std::uint16_t kMetaSetWindowExt = 0x020C;
constexpr std::uint16_t kMetaSelectObject = 0x012D;
constexpr std::uint16_t kMetaCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kMetaCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kMetaRectangle = 0x041B;
constexpr std::uint16_t kMetaPolygon = 0x0324;
constexpr std::uint16_t kMetaPolyline = 0x0325;
constexpr std::uint16_t kMetaMoveTo = 0x0214;
constexpr std::uint16_t kMetaLineTo = 0x0213;
constexpr std::uint16_t kMetaCreateFontIndirect = 0x02FB;
constexpr std::uint16_t kMetaTextOut = 0x0521;
constexpr std::uint16_t kMetaSetTextAlign = 0x012E;
constexpr std::uint16_t kMetaSetTextColor = 0x0209;
constexpr std::uint16_t kMetaSaveDc = 0x001E;
constexpr std::uint16_t kMetaStretchDib = 0x0F43;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint16_t kMetaRestoreDc = 0x0127;
constexpr std::size_t kFaceNameSize = 32;
constexpr std::uint16_t kOpaque = 2;
constexpr std::uint16_t kSolid = 0;

// The size (two words) and the function number (one word); a record's stated size includes them.
constexpr std::uint32_t kRecordHeaderWords = 3;
constexpr std::uint32_t kHeaderWords = kWmfHeaderSize / 2;
constexpr std::uint32_t kEofWords = 3;
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

// Only the low 16 bits survive, so callers must stay within -32768..32767: 40000 would be stored
// as -25536.
std::int16_t Coordinate(int value)
{
    return static_cast<std::int16_t>(value);
}

} // namespace

WmfBuilder::WmfBuilder(Extent extent)
    : FExtent(extent)
{
    Add(kMetaSetWindowOrg, { 0, 0 });
    Add(kMetaSetWindowExt, { extent.height, extent.width });
    Add(kMetaSetBkMode, { kOpaque });
}

WmfBuilder& WmfBuilder::SolidBrush(ColorRef color)
{
    // Built as bytes because the colour takes 32 bits, while the list form of Add stores 16 bits
    // per parameter.
    Add(kMetaCreateBrushIndirect, ByteWriter().U16(kSolid).U32(color).U16(0));
    SelectNewObject();
    return *this;
}

WmfBuilder& WmfBuilder::Pen(ColorRef color, int width)
{
    // The width is stored as a point, of which x holds the width and y is 0.
    Add(kMetaCreatePenIndirect, ByteWriter().U16(kSolid).I16(Coordinate(width)).I16(0).U32(color));
    SelectNewObject();
    return *this;
}

WmfBuilder& WmfBuilder::Font(int height, const std::string& face)
{
    ByteWriter font;
    font.I16(Coordinate(height)).I16(0).I16(0).I16(0).I16(400); // width, angles, normal weight
    font.Bytes(std::string(8, '\0')); // not italic, underlined or struck out; ANSI; defaults
    // Cut to 31 bytes so that the fixed 32-byte field always ends in a zero, even for a long name.
    std::string name = face.substr(0, kFaceNameSize - 1);
    name.resize(kFaceNameSize, '\0');
    Add(kMetaCreateFontIndirect, font.Bytes(name));
    SelectNewObject();
    return *this;
}

WmfBuilder& WmfBuilder::TextOut(Point point, const std::string& text)
{
    ByteWriter record;
    record.U16(static_cast<std::uint16_t>(text.size())).Bytes(text);
    // Record sizes count whole words, so an odd text gets a padding byte. The count written before
    // it stays the true length: "abc" is stored as count 3 and four bytes.
    if (text.size() % 2 != 0)
        record.Bytes(std::string(1, '\0'));
    // Unlike in the other records with a position, the coordinates come last, after the text.
    Add(kMetaTextOut, record.I16(Coordinate(point.y)).I16(Coordinate(point.x)));
    return *this;
}

WmfBuilder& WmfBuilder::TextAlign(std::uint16_t align)
{
    Add(kMetaSetTextAlign, { align });
    return *this;
}

WmfBuilder& WmfBuilder::TextColor(ColorRef color)
{
    Add(kMetaSetTextColor, ByteWriter().U32(color));
    return *this;
}

WmfBuilder& WmfBuilder::Bitmap(Point topLeft, Point bottomRight, ColorRef color, int width, int height)
{
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) / 4 *
    // 4 = 16.
    const std::uint32_t rowSize = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    ByteWriter record;
    record.U32(kSrcCopy).U16(0); // DIB_RGB_COLORS
    // The source size and origin come first, then the destination size and origin, each pair with
    // y before x. The destination is given as a size, hence the subtractions.
    record.I16(Coordinate(height)).I16(Coordinate(width)).I16(0).I16(0);
    record.I16(Coordinate(bottomRight.y - topLeft.y)).I16(Coordinate(bottomRight.x - topLeft.x));
    record.I16(Coordinate(topLeft.y)).I16(Coordinate(topLeft.x));
    // The 40-byte bitmap header: one plane, 24 bits per pixel, uncompressed. At that depth no
    // colour table follows, so the pixel rows start right after it.
    record.U32(40).I32(width).I32(height).U16(1).U16(24).U32(0).U32(
        rowSize * static_cast<std::uint32_t>(height));
    record.I32(2835).I32(2835).U32(0).U32(0);
    std::string row;
    // Pixels are stored blue, green, red, while a ColorRef keeps red in its lowest byte, so the
    // highest of its three colour bytes goes first.
    for (int x = 0; x < width; ++x)
        row += std::string { static_cast<char>(color >> 16 & 0xFF), static_cast<char>(color >> 8 & 0xFF),
            static_cast<char>(color & 0xFF) };
    row.resize(rowSize, '\0');
    for (int y = 0; y < height; ++y)
        record.Bytes(row);
    Add(kMetaStretchDib, record);
    return *this;
}

WmfBuilder& WmfBuilder::SaveDc()
{
    Add(kMetaSaveDc, ByteWriter());
    return *this;
}

WmfBuilder& WmfBuilder::RestoreDc()
{
    // A negative number counts back from the current context; -1 is stored as 0xFFFF.
    Add(kMetaRestoreDc, { -1 });
    return *this;
}

WmfBuilder& WmfBuilder::Rectangle(Point topLeft, Point bottomRight)
{
    // The parameters run backwards: bottom, right, top, left.
    Add(kMetaRectangle, { bottomRight.y, bottomRight.x, topLeft.y, topLeft.x });
    return *this;
}

namespace {

// Shared by Polygon and Polyline. Points in these arrays are stored x before y, the reverse of
// single coordinates.
ByteWriter PointsParams(const std::vector<Point>& points)
{
    ByteWriter params;
    params.U16(static_cast<std::uint16_t>(points.size()));
    for (const Point& p : points)
        params.I16(Coordinate(p.x)).I16(Coordinate(p.y));
    return params;
}

} // namespace

WmfBuilder& WmfBuilder::Polygon(const std::vector<Point>& points)
{
    Add(kMetaPolygon, PointsParams(points));
    return *this;
}

WmfBuilder& WmfBuilder::Polyline(const std::vector<Point>& points)
{
    Add(kMetaPolyline, PointsParams(points));
    return *this;
}

WmfBuilder& WmfBuilder::MoveTo(Point point)
{
    Add(kMetaMoveTo, { point.y, point.x });
    return *this;
}

WmfBuilder& WmfBuilder::LineTo(Point point)
{
    Add(kMetaLineTo, { point.y, point.x });
    return *this;
}

std::string WmfBuilder::Standard() const
{
    ByteWriter file;
    // The file size covers this header, the records and the end record, in words. A builder with
    // nothing drawn holds records of 5, 5 and 4 words, so it states 9 + 14 + 3 = 26.
    file.U16(1) // in memory
        .U16(kHeaderWords)
        .U16(0x0300)
        .U32(kHeaderWords + static_cast<std::uint32_t>(FRecords.Size() / 2) + kEofWords)
        .U16(FObjectCount)
        .U32(std::max(FMaxRecordWords, kEofWords))
        .U16(0)
        .Bytes(FRecords.Data())
        .U32(kEofWords)
        .U16(0);
    return file.Data();
}

// The sizes inside the standard part do not count the header put before it here, so Standard's
// output is used unchanged.
std::string WmfBuilder::Placeable(std::uint16_t unitsPerInch) const
{
    ByteWriter header;
    header.U32(kPlaceableKey)
        .U16(0)
        .I16(0)
        .I16(0)
        .I16(Coordinate(FExtent.width))
        .I16(Coordinate(FExtent.height))
        .U16(unitsPerInch)
        .U32(0);
    std::uint16_t checksum = 0;
    // The checksum is the XOR of the ten little-endian words before it. It must be computed before
    // it is appended, and the 20 bytes written so far make i + 1 a valid index.
    for (std::size_t i = 0; i < header.Size(); i += 2)
        checksum ^= static_cast<std::uint16_t>(static_cast<unsigned char>(header.Data()[i])
            | static_cast<unsigned char>(header.Data()[i + 1]) << 8);
    header.U16(checksum);
    return header.Data() + Standard();
}

void WmfBuilder::Add(std::uint16_t function, std::initializer_list<std::int32_t> params)
{
    ByteWriter record;
    record.U32(static_cast<std::uint32_t>(kRecordHeaderWords + params.size())).U16(function);
    // Negative values keep their low 16 bits, which is their two's complement form.
    for (const std::int32_t param : params)
        record.U16(static_cast<std::uint16_t>(param));
    Append(record);
}

void WmfBuilder::Add(std::uint16_t function, const ByteWriter& params)
{
    ByteWriter record;
    // The parameters must have an even number of bytes, since the halving would drop an odd one
    // from the stated size.
    record.U32(static_cast<std::uint32_t>(kRecordHeaderWords + params.Size() / 2))
        .U16(function)
        .Bytes(params.Data());
    Append(record);
}

void WmfBuilder::Append(const ByteWriter& record)
{
    FMaxRecordWords = std::max(FMaxRecordWords, static_cast<std::uint32_t>(record.Size() / 2));
    FRecords.Bytes(record.Data());
}

void WmfBuilder::SelectNewObject()
{
    // A new object takes the lowest free slot, and as none is ever freed, that is the number
    // created before it: 0 for the first, 1 for the second. Call this once, right after each
    // create record, or later indexes would name the wrong object.
    Add(kMetaSelectObject, { FObjectCount });
    ++FObjectCount;
}

} // namespace metafile_builders
