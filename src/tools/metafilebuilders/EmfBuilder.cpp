/*
 * Builds an EMF in memory: each drawing call turns its arguments into fields and passes them to
 * Add, which frames them as a record and appends it to one shared buffer. Objects are numbered as
 * they are created and stay selected until the next of their kind, so a brush, pen or font must be
 * set before the shapes or text that use it. Bytes puts a header before the records and an end
 * record after them; the header states the totals, so it is made only then.
 */
#include "EmfBuilder.h"

#include <algorithm>

namespace metafile_builders {
namespace {

// Records are a type, a size in bytes and 32-bit fields.
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmrMoveToEx = 27;
constexpr std::uint32_t kEmrSelectObject = 37;
constexpr std::uint32_t kEmrCreatePen = 38;
constexpr std::uint32_t kEmrCreateBrushIndirect = 39;
constexpr std::uint32_t kEmrRectangle = 43;
constexpr std::uint32_t kEmrLineTo = 54;
constexpr std::uint32_t kEmrPolygon16 = 86;
constexpr std::uint32_t kEmrExtCreateFontIndirectW = 82;
constexpr std::uint32_t kEmrExtTextOutW = 84;
constexpr std::size_t kFaceNameChars = 32;
constexpr std::uint32_t kGmCompatible = 1;
// 16 bytes of bounds, 4 of mode and 8 of scales, then 40 for the text's point, count, offsets,
// options and rectangle: 68 in all.
constexpr std::uint32_t kTextFieldsSize = 68; // bounds, mode, scales, then the text's own fields

constexpr std::uint32_t kRecordHeaderSize = 8;
constexpr std::uint32_t kBsSolid = 0;
constexpr std::uint32_t kPsGeometric = 0x00010000;

ByteWriter& Rect(ByteWriter& writer, int left, int top, int right, int bottom)
{
    return writer.I32(left).I32(top).I32(right).I32(bottom);
}

ByteWriter& Utf16(ByteWriter& writer, const std::u16string& text)
{
    for (const char16_t c : text)
        writer.U16(c);
    return writer;
}

} // namespace

Frame FrameForPixels(Extent pixels)
{
    // An inch is 2540 hundredths of a millimetre. Multiplying before dividing keeps the precision:
    // 100 pixels give 254000 / 96 = 2645, with the fraction dropped.
    return { pixels.width * 2540 / 96, pixels.height * 2540 / 96 };
}

EmfBuilder::EmfBuilder(Extent bounds, Frame frame)
    : FBounds(bounds)
    , FFrame(frame)
{
}

// Object handles start at 1: handle 0 is reserved.
EmfBuilder& EmfBuilder::SolidBrush(ColorRef color)
{
    const std::uint32_t handle = ++FObjectCount;
    Add(kEmrCreateBrushIndirect, ByteWriter().U32(handle).U32(kBsSolid).U32(color).U32(0));
    Add(kEmrSelectObject, ByteWriter().U32(handle));
    return *this;
}

EmfBuilder& EmfBuilder::Pen(ColorRef color, int width)
{
    const std::uint32_t handle = ++FObjectCount;
    // The width is stored as a point of which only x counts, hence the 0 after it.
    Add(kEmrCreatePen, ByteWriter().U32(handle).U32(kPsGeometric).I32(width).I32(0).U32(color));
    Add(kEmrSelectObject, ByteWriter().U32(handle));
    return *this;
}

EmfBuilder& EmfBuilder::Rectangle(Point topLeft, Point bottomRight)
{
    ByteWriter fields;
    Add(kEmrRectangle, Rect(fields, topLeft.x, topLeft.y, bottomRight.x, bottomRight.y));
    return *this;
}

EmfBuilder& EmfBuilder::Polygon(const std::vector<Point>& points)
{
    // For an empty list these are end iterators, so they may be read only after the check below.
    const auto [minX, maxX] = std::minmax_element(
        points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(
        points.begin(), points.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
    ByteWriter fields;
    if (points.empty())
        Rect(fields, 0, 0, 0, 0);
    else
        Rect(fields, minX->x, minY->y, maxX->x, maxY->y);
    fields.U32(static_cast<std::uint32_t>(points.size()));
    for (const Point& p : points)
        fields.I16(static_cast<std::int16_t>(p.x)).I16(static_cast<std::int16_t>(p.y));
    Add(kEmrPolygon16, fields);
    return *this;
}

EmfBuilder& EmfBuilder::MoveTo(Point point)
{
    Add(kEmrMoveToEx, ByteWriter().I32(point.x).I32(point.y));
    return *this;
}

EmfBuilder& EmfBuilder::LineTo(Point point)
{
    Add(kEmrLineTo, ByteWriter().I32(point.x).I32(point.y));
    return *this;
}

EmfBuilder& EmfBuilder::Font(int height, const std::u16string& face)
{
    const std::uint32_t handle = ++FObjectCount;
    ByteWriter font;
    font.U32(handle).I32(height).I32(0).I32(0).I32(0).I32(400); // width, angles, normal weight
    font.U32(0).U32(0); // not italic, underlined or struck out; ANSI; defaults
    // Cut to 31 characters so that the fixed 32-character field keeps at least one terminating
    // zero.
    std::u16string name = face.substr(0, kFaceNameChars - 1);
    name.resize(kFaceNameChars, u'\0');
    Add(kEmrExtCreateFontIndirectW, Utf16(font, name));
    Add(kEmrSelectObject, ByteWriter().U32(handle));
    return *this;
}

EmfBuilder& EmfBuilder::TextOut(Point point, const std::u16string& text)
{
    const auto chars = static_cast<std::uint32_t>(text.size());
    const std::uint32_t stringOffset = kRecordHeaderSize + kTextFieldsSize;
    // The text's bytes rounded up to a multiple of 4, because the advances follow there: 3
    // characters take 6 bytes, padded to 8, which puts the advances at 76 + 8 = 84.
    const std::uint32_t stringSize = (chars * 2 + 3) / 4 * 4;
    ByteWriter fields;
    Rect(fields, 0, 0, -1, -1).U32(kGmCompatible).U32(0).U32(0); // no bounds; scales unused
    fields.I32(point.x).I32(point.y).U32(chars).U32(stringOffset).U32(0);
    Rect(fields, 0, 0, 0, 0).U32(stringOffset + stringSize);
    Utf16(fields, text);
    // An odd count leaves the text 2 bytes short of that boundary.
    if (chars % 2 != 0)
        fields.U16(0);
    for (std::uint32_t i = 0; i < chars; ++i)
        fields.U32(10); // advance of each character
    Add(kEmrExtTextOutW, fields);
    return *this;
}

std::string EmfBuilder::Bytes() const
{
    const auto fileSize = static_cast<std::uint32_t>(kEmfHeaderSize + FRecords.Size() + kEmfEofRecordSize);
    ByteWriter header;
    header.U32(kEmrHeader).U32(kEmfHeaderSize);
    Rect(header, 0, 0, FBounds.width, FBounds.height);
    Rect(header, 0, 0, FFrame.right, FFrame.bottom);
    // The fields from here on must fill the header to exactly kEmfHeaderSize bytes, since both the
    // record size written above and the file size count on it.
    header
        .U32(0x464D4520) // " EMF"
        .U32(0x10000)
        .U32(fileSize)
        .U32(FRecordCount + 2) // with the header and the end
        .U16(static_cast<std::uint16_t>(FObjectCount + 1)) // handles, the reserved zero included
        .U16(0)
        .U32(0) // no description
        .U32(0)
        .U32(0) // no palette
        .I32(960)
        .I32(480) // device: 96 dpi
        .I32(254)
        .I32(127)
        .U32(0) // no pixel format
        .U32(0)
        .U32(0) // not OpenGL
        .I32(254000)
        .I32(127000);
    ByteWriter eof;
    // There are no palette entries, so the record is just these five fields, the last of which
    // repeats its size.
    eof.U32(kEmrEof).U32(kEmfEofRecordSize).U32(0).U32(16).U32(kEmfEofRecordSize);
    return header.Data() + FRecords.Data() + eof.Data();
}

void EmfBuilder::Add(std::uint32_t type, const ByteWriter& fields)
{
    // The size counts the 8 header bytes too: a MoveTo with two 4-byte fields is 16.
    FRecords.U32(type)
        .U32(static_cast<std::uint32_t>(kRecordHeaderSize + fields.Size()))
        .Bytes(fields.Data());
    ++FRecordCount;
}

} // namespace metafile_builders
