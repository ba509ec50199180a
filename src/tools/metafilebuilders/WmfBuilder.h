#pragma once
// A Windows metafile (WMF) written record by record, in logical units from (0,0) to its
// extent, which must fit in 16 bits.

#include "ByteWriter.h"
#include "MetafileGeometry.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace metafile_builders {

class WmfBuilder {
public:
    explicit WmfBuilder(Extent extent);

    // Each call creates an object and selects it. Nothing is ever deleted, so the file's object
    // table has one slot per call; that keeps a small drawing's records simple.
    WmfBuilder& SolidBrush(ColorRef color);
    WmfBuilder& Pen(ColorRef color, int width);

    WmfBuilder& Rectangle(Point topLeft, Point bottomRight);
    WmfBuilder& Polygon(const std::vector<Point>& points);
    WmfBuilder& Polyline(const std::vector<Point>& points);
    WmfBuilder& MoveTo(Point point);
    WmfBuilder& LineTo(Point point);
    // A font of the given height (logical units; negative: the characters' height) and face.
    WmfBuilder& Font(int height, const std::string& face);
    // The text's bytes as the file stores them, in the font's 8-bit character set.
    WmfBuilder& TextOut(Point point, const std::string& text);
    WmfBuilder& TextAlign(std::uint16_t align);
    WmfBuilder& TextColor(ColorRef color);
    // A bitmap of one colour, width x height pixels, stretched over the rectangle.
    WmfBuilder& Bitmap(Point topLeft, Point bottomRight, ColorRef color, int width, int height);
    WmfBuilder& SaveDc();
    // Back to the context saved last.
    WmfBuilder& RestoreDc();

    // Without the placeable header the file has no physical size; readers guess one.
    std::string Standard() const;
    // Headed by the placeable header: bounding box (0,0)..extent at the given resolution.
    std::string Placeable(std::uint16_t unitsPerInch) const;

private:
    void Add(std::uint16_t function, std::initializer_list<std::int32_t> params);
    void Add(std::uint16_t function, const ByteWriter& params);
    void Append(const ByteWriter& record);
    void SelectNewObject();

    Extent FExtent;
    ByteWriter FRecords;
    std::uint32_t FMaxRecordWords = 0;
    std::uint16_t FObjectCount = 0;
};

// Layout of a placeable file, for code that inspects or damages one.
constexpr std::size_t kPlaceableHeaderSize = 22;
constexpr std::size_t kWmfHeaderSize = 18;
// The standard header's file size, in 16-bit words, counted from the standard header.
constexpr std::size_t kWmfFileSizeFieldOffset = 6;

} // namespace metafile_builders
