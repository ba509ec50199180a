#include "EmfToSvg.h"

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

EmfHeader ReadHeader(std::string_view bytes)
{
    if (!HasEmfHeader(bytes))
        throw std::runtime_error("no EMF header");
    const std::uint32_t headerSize = ReadLe32(bytes, kEmfHeaderSizeOffset);
    if (headerSize < kEmfHeaderMinSize || headerSize > bytes.size())
        throw std::runtime_error("bad header size");
    if (ReadLe32(bytes, kEmfFileSizeOffset) > bytes.size())
        throw std::runtime_error("truncated data");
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
