#include "EmfToSvg.h"

#include "EmfRecords.h"
#include "MetafileHeaders.h"
#include "PictureSize.h"
#include "SvgDocument.h"

#include <emf2svg.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace platform::metafile {
namespace {

// rclFrame is in hundredths of a millimetre.
constexpr double kPixelsPerFrameUnit = 96.0 / 2540.0;

struct EmfHeader {
    EmfRect bounds; // device pixels: what libemf2svg maps onto the drawing
    EmfRect frame; // the picture's own size
};

// Whether the header's optional part whose offset is stored at offsetField (0: there is none)
// lies within the header record. libemf2svg reads it from wherever the offset points, and with
// a length of 0 reads a description until it finds a terminating zero.
bool HasPartInHeader(
    std::string_view bytes, std::uint32_t headerSize, std::size_t offsetField, std::uint64_t length)
{
    const std::uint32_t offset = ReadLe32(bytes, offsetField);
    return offset == 0 || (length > 0 && offset >= kEmfHeaderMinSize && offset + length <= headerSize);
}

EmfHeader ReadHeader(std::string_view bytes)
{
    if (!HasEmfHeader(bytes))
        throw std::runtime_error("no EMF header");
    const std::uint32_t headerSize = ReadLe32(bytes, kEmfHeaderSizeOffset);
    if (headerSize < kEmfHeaderMinSize || headerSize > bytes.size())
        throw std::runtime_error("bad header size");
    const std::uint32_t fileSize = ReadLe32(bytes, kEmfFileSizeOffset);
    if (fileSize > bytes.size())
        throw std::runtime_error("truncated data");
    if (fileSize < headerSize)
        throw std::runtime_error("bad file size");
    if (!HasPartInHeader(
            bytes, headerSize, kEmfDescriptionOffset + 4, ReadLe32(bytes, kEmfDescriptionOffset) * 2ull))
        throw std::runtime_error("description outside the header");
    if (headerSize >= kEmfPixelFormatHeaderSize
        && !HasPartInHeader(
            bytes, headerSize, kEmfPixelFormatOffset + 4, ReadLe32(bytes, kEmfPixelFormatOffset)))
        throw std::runtime_error("pixel format outside the header");
    return { ReadEmfRect(bytes, kEmfBoundsOffset), ReadEmfRect(bytes, kEmfFrameOffset) };
}

} // namespace

std::string EmfToSvg(std::string bytes)
{
    const EmfHeader header = ReadHeader(bytes);
    // libemf2svg divides by the bounds' extent.
    if (header.bounds.Width() <= 0 || header.bounds.Height() <= 0)
        throw std::runtime_error("empty bounds");
    const auto size = FitPictureSize(
        header.frame.Width() * kPixelsPerFrameUnit, header.frame.Height() * kPixelsPerFrameUnit);
    if (!size)
        throw std::runtime_error("empty frame");
    CheckEmfRecords(bytes);

    // Given only a width, libemf2svg scales the bounds to it and derives the height from their
    // aspect ratio; the viewBox below repeats that computation.
    generatorOptions options {};
    options.emfplus = true;
    options.svgDelimiter = false;
    options.imgWidth = size->width;
    char* body = nullptr;
    std::size_t bodyLength = 0;
    const int converted = emf2svg(bytes.data(), bytes.size(), &body, &bodyLength, &options);
    const std::unique_ptr<char, decltype(&std::free)> bodyOwner(body, &std::free);
    if (!converted || !body)
        throw std::runtime_error("corrupt records");

    const double viewHeight = size->width * header.bounds.Height() / header.bounds.Width();
    return SvgDocument(*size, size->width, viewHeight, std::string_view(body, bodyLength));
}

} // namespace platform::metafile
