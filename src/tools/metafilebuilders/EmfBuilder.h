#pragma once
// An enhanced metafile (EMF) written record by record, in device pixels of a 96 dpi device.

#include "ByteWriter.h"
#include "MetafileGeometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace metafile_builders {

// The picture's physical size, in hundredths of a millimetre.
struct Frame {
    std::int32_t right;
    std::int32_t bottom;
};

// Pixels at 96 dpi as hundredths of a millimetre.
Frame FrameForPixels(Extent pixels);

class EmfBuilder {
public:
    // bounds: the drawing's extent in pixels, as the header states it.
    EmfBuilder(Extent bounds, Frame frame);

    // Each call creates an object and selects it; nothing is deleted.
    EmfBuilder& SolidBrush(ColorRef color);
    // A geometric pen: a cosmetic one is always one pixel wide, whatever width it says.
    EmfBuilder& Pen(ColorRef color, int width);

    EmfBuilder& Rectangle(Point topLeft, Point bottomRight);
    // Coordinates must fit in 16 bits.
    EmfBuilder& Polygon(const std::vector<Point>& points);
    EmfBuilder& MoveTo(Point point);
    EmfBuilder& LineTo(Point point);
    // A font of the given height (logical units; 0: the device's default size).
    EmfBuilder& Font(int height, const std::u16string& face);
    EmfBuilder& TextOut(Point point, const std::u16string& text);

    std::string Bytes() const;

private:
    void Add(std::uint32_t type, const ByteWriter& fields);

    Extent FBounds;
    Frame FFrame;
    ByteWriter FRecords;
    std::uint32_t FRecordCount = 0;
    std::uint32_t FObjectCount = 0;
};

// Layout of the file, for code that inspects or damages one.
constexpr std::size_t kEmfHeaderSize = 108;
constexpr std::size_t kEmfFileSizeFieldOffset = 48;
constexpr std::size_t kEmfEofRecordSize = 20;

} // namespace metafile_builders
