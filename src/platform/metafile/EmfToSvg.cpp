#include "EmfToSvg.h"

#include "EmfRecords.h"
#include "MetafileHeaders.h"
#include "PictureSize.h"
#include "SvgDocument.h"
#include "SvgText.h"

#include <emf2svg.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace platform::metafile {
namespace {

// rclFrame is in hundredths of a millimetre.
constexpr double kPixelsPerFrameUnit = 96.0 / 2540.0;
// The height of the device's default font, in device pixels.
constexpr double kDefaultFontHeight = 16.0;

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

// How far the header's fixed fields go. Its size counts the description and the pixel format
// too, and a writer of the base header alone puts the description right after it, where the
// extensions' fields would be: the fields end where the first of those parts starts.
std::uint32_t FixedFieldsEnd(std::string_view bytes, std::uint32_t headerSize)
{
    std::uint32_t end = headerSize;
    const std::uint32_t description = ReadLe32(bytes, kEmfDescriptionOffset + 4);
    if (ReadLe32(bytes, kEmfDescriptionOffset) > 0 && description >= kEmfHeaderMinSize)
        end = std::min(end, description);
    return end;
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
    if (FixedFieldsEnd(bytes, headerSize) >= kEmfPixelFormatHeaderSize
        && !HasPartInHeader(
            bytes, headerSize, kEmfPixelFormatOffset + 4, ReadLe32(bytes, kEmfPixelFormatOffset)))
        throw std::runtime_error("pixel format outside the header");
    return { ReadEmfRect(bytes, kEmfBoundsOffset), ReadEmfRect(bytes, kEmfFrameOffset) };
}

} // namespace

ConvertedPicture EmfToSvg(std::string bytes)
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
    // A font of height 0 is the device's default font; libemf2svg draws it at size 0.
    const double defaultFontSize = kDefaultFontHeight * size->width / header.bounds.Width();
    return { WithPositiveFontSizes(WithValidCharacters(SvgDocument(
                                       *size, size->width, viewHeight, std::string_view(body, bodyLength))),
                 defaultFontSize),
        *size };
}

} // namespace platform::metafile
