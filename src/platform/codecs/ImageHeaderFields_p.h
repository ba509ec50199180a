/*
 * Turns bytes at an offset of an encoded picture into integers of either byte order, and refuses
 * picture sizes outside the limits by throwing EInvalidGraphic. The wider readers are built from
 * the narrower ones down to ByteAt, which indexes unchecked: the offset plus the field's width
 * must lie within the view.
 */
#pragma once
// Field readers and size checks shared by the decoders. Callers check the bounds first.

#include "ImageCodecs_p.h"
#include "System.h"
#include "Translation_p.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::codecs {

inline std::uint8_t ByteAt(std::string_view bytes, std::size_t at)
{
    // The unsigned type keeps 0xFF at 255 where char is signed, so the shifts and ors built on it
    // take in no sign bits.
    return static_cast<std::uint8_t>(bytes[at]);
}

inline std::uint32_t ReadBigEndian16(std::string_view bytes, std::size_t at)
{
    return std::uint32_t { ByteAt(bytes, at) } << 8 | ByteAt(bytes, at + 1);
}

inline std::uint32_t ReadBigEndian32(std::string_view bytes, std::size_t at)
{
    return ReadBigEndian16(bytes, at) << 16 | ReadBigEndian16(bytes, at + 2);
}

inline std::uint32_t ReadLittleEndian16(std::string_view bytes, std::size_t at)
{
    return std::uint32_t { ByteAt(bytes, at + 1) } << 8 | ByteAt(bytes, at);
}

inline std::uint32_t ReadLittleEndian32(std::string_view bytes, std::size_t at)
{
    return ReadLittleEndian16(bytes, at + 2) << 16 | ReadLittleEndian16(bytes, at);
}

inline std::int32_t ReadLittleEndianSigned32(std::string_view bytes, std::size_t at)
{
    return static_cast<std::int32_t>(ReadLittleEndian32(bytes, at));
}

inline String SizeText(long long width, long long height)
{
    return "(" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// Refuses an empty picture and one larger than the limits, naming the format in the message.
inline void CheckImageSize(std::string_view format, long long width, long long height, long long maxPixels)
{
    if (width <= 0 || height <= 0)
        throw EInvalidGraphic(Filled(TranslatedText("Pictures", "Invalid %1 image size %2"),
            { String(format), SizeText(width, height) }));
    // The sides are tested first, so the product is at most 65500 x 65500 = 4,290,250,000, which a
    // 32-bit int could not hold.
    if (width > kMaxImageDimension || height > kMaxImageDimension || width * height > maxPixels)
        throw EInvalidGraphic(Filled(TranslatedText("Pictures", "%1 image too large %2"),
            { String(format), SizeText(width, height) }));
}

} // namespace platform::codecs
