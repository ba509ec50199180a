/*
 * Puts together a small DNG file in a string, with the layout fixed before a byte is written. The
 * tags of both directories are first gathered as entries whose values are already little-endian,
 * with placeholders for the offsets. The directory sizes then give the place of each part, the
 * placeholders are replaced, and the parts are appended in the order header, raw directory,
 * preview directory, raw samples, preview JPEG. The size helpers and the directory writer have to
 * agree to the byte, as the offsets rest on it.
 */
#include "DngBuilder.h"

#include <cstdint>
#include <vector>

namespace codectest {

namespace {

constexpr std::uint16_t kAscii = 2, kShort = 3, kLong = 4, kSignedRational = 10, kByte = 1;

void Put16(std::string& bytes, std::uint32_t value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& bytes, std::uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    // Counts values and not bytes: three shorts have a count of 3 and a value of 6 bytes.
    std::uint32_t count;
    std::string value; // little-endian, as stored
};

Entry Shorts(std::uint16_t tag, const std::vector<std::uint32_t>& values)
{
    Entry entry { tag, kShort, static_cast<std::uint32_t>(values.size()), "" };
    for (const std::uint32_t value : values)
        Put16(entry.value, value);
    return entry;
}

Entry Longs(std::uint16_t tag, const std::vector<std::uint32_t>& values)
{
    Entry entry { tag, kLong, static_cast<std::uint32_t>(values.size()), "" };
    for (const std::uint32_t value : values)
        Put32(entry.value, value);
    return entry;
}

Entry Bytes(std::uint16_t tag, const std::string& values)
{
    return { tag, kByte, static_cast<std::uint32_t>(values.size()), values };
}

Entry Text(std::uint16_t tag, const std::string& text)
{
    // TIFF counts the closing NUL as part of the text, so the 11 characters of "Test camera" give
    // a count of 12.
    return { tag, kAscii, static_cast<std::uint32_t>(text.size() + 1), text + '\0' };
}

Entry SignedRationals(std::uint16_t tag, const std::vector<int>& numerators, int denominator)
{
    Entry entry { tag, kSignedRational, static_cast<std::uint32_t>(numerators.size()), "" };
    for (const int numerator : numerators) {
        // A negative numerator is stored in two's complement: -3000 becomes 0xFFFFF448.
        Put32(entry.value, static_cast<std::uint32_t>(numerator));
        Put32(entry.value, static_cast<std::uint32_t>(denominator));
    }
    return entry;
}

std::size_t OutOfLineSize(const std::vector<Entry>& entries)
{
    // Values of up to four bytes stay inside their entry and add nothing; a longer one is rounded
    // up to an even size, 11 bytes to 12, just as Ifd pads it.
    std::size_t size = 0;
    for (const Entry& entry : entries)
        if (entry.value.size() > 4)
            size += (entry.value.size() + 1) & ~std::size_t { 1 };
    return size;
}

std::size_t IfdSize(const std::vector<Entry>& entries)
{
    return 2 + 12 * entries.size() + 4 + OutOfLineSize(entries);
}

// The IFD at `at` (entries in tag order), its longer values right after it.
std::string Ifd(const std::vector<Entry>& entries, std::uint32_t at, std::uint32_t next)
{
    std::string ifd, values;
    Put16(ifd, static_cast<std::uint32_t>(entries.size()));
    // File offset of the first longer value, right behind the link: for a directory of 2 entries
    // at 8 it is 8 + 30 = 38.
    std::uint32_t valueAt = at + static_cast<std::uint32_t>(2 + 12 * entries.size() + 4);
    for (const Entry& entry : entries) {
        Put16(ifd, entry.tag);
        Put16(ifd, entry.type);
        Put32(ifd, entry.count);
        if (entry.value.size() <= 4) {
            // The field is four bytes wide whatever the type, so a shorter value is filled up with
            // zeros behind it.
            ifd += entry.value + std::string(4 - entry.value.size(), '\0');
            continue;
        }
        Put32(ifd, valueAt + static_cast<std::uint32_t>(values.size()));
        values += entry.value;
        if (values.size() % 2)
            values += '\0';
    }
    Put32(ifd, next);
    return ifd + values;
}

// The width and height in a JPEG's frame header, found by its marker so that a preview damaged
// elsewhere still gets its size; none for what is no JPEG.
std::pair<std::uint32_t, std::uint32_t> JpegSize(const std::string& jpeg)
{
    for (const char* marker : { "\xFF\xC0", "\xFF\xC2" }) {
        const std::size_t at = jpeg.find(marker, 2);
        // The furthest byte read is at + 8, hence the room for nine from the marker on.
        if (jpeg.starts_with("\xFF\xD8") && at != std::string::npos && at + 9 <= jpeg.size()) {
            const auto byte = [&](std::size_t offset) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(jpeg[at + offset]));
            };
            // After marker, length and precision the height comes at 5 and the width at 7, so they
            // are swapped here to give the width first.
            return { byte(7) << 8 | byte(8), byte(5) << 8 | byte(6) };
        }
    }
    return { 0, 0 };
}

} // namespace

std::string MakeDng(const DngLayout& layout)
{
    // Two bytes per sample: the default 64 x 48 gives 6144.
    const std::uint32_t rawBytes = static_cast<std::uint32_t>(layout.rawWidth * layout.rawHeight * 2);
    const bool hasPreview = !layout.preview.empty();
    // Offsets are filled in once the sizes, which they do not change, are known.
    std::vector<Entry> raw {
        Longs(254, { 0 }), // NewSubFileType: the main image
        Longs(256, { static_cast<std::uint32_t>(layout.rawWidth) }),
        Longs(257, { static_cast<std::uint32_t>(layout.rawHeight) }), Shorts(258, { 16 }),
        Shorts(259, { 1 }), // uncompressed
        Shorts(262, { 32803 }), // colour filter array
        Text(271, "Miniaturas"), Text(272, "Test camera"), Longs(273, { 0 }), // StripOffsets
        Shorts(274, { static_cast<std::uint32_t>(layout.orientation) }), Shorts(277, { 1 }),
        Longs(278, { static_cast<std::uint32_t>(layout.rawHeight) }), Longs(279, { rawBytes }),
        Shorts(284, { 1 }), Shorts(33421, { 2, 2 }), // CFARepeatPatternDim
        Bytes(33422, std::string("\0\1\1\2", 4)), // CFAPattern: RGGB
        Bytes(50706, std::string("\1\4\0\0", 4)), // DNGVersion 1.4
        Text(50708, "Miniaturas Test camera"),
        SignedRationals(50721, { 10000, -3000, -1000, -4000, 12000, 2000, -1000, 2000, 6000 }, 10000),
        Shorts(50778, { 21 }), // CalibrationIlluminant1: D65
    };
    if (hasPreview)
        raw.insert(raw.begin() + 15, Longs(330, { 0 })); // SubIFDs, after CFAPattern
    const auto [previewWidth, previewHeight] = JpegSize(layout.preview);
    std::vector<Entry> preview {
        Longs(254, { 1 }), // a reduced-resolution copy
        Longs(256, { previewWidth }),
        Longs(257, { previewHeight }),
        Shorts(258, { 8, 8, 8 }),
        Shorts(259, { 7 }), // JPEG
        Shorts(262, { 6 }), // YCbCr
        Longs(273, { 0 }),
        Shorts(277, { 3 }),
        Longs(278, { previewHeight }),
        Longs(279, { static_cast<std::uint32_t>(layout.preview.size()) }),
        Shorts(284, { 1 }),
    };
    const std::uint32_t rawIfdAt = 8;
    // Without a preview its directory takes no room, and the raw samples start here instead.
    const std::uint32_t previewIfdAt = rawIfdAt + static_cast<std::uint32_t>(IfdSize(raw));
    const std::uint32_t rawDataAt
        = previewIfdAt + (hasPreview ? static_cast<std::uint32_t>(IfdSize(preview)) : 0);
    const std::uint32_t previewDataAt = rawDataAt + rawBytes;
    // A tag that is not in the list changes nothing, which is the case for 330 without a preview.
    // The new value must be as long as the placeholder, here one LONG for one LONG, or the offsets
    // above no longer hold.
    const auto set = [](std::vector<Entry>& entries, std::uint16_t tag, Entry value) {
        for (Entry& entry : entries)
            if (entry.tag == tag)
                entry = value;
    };
    set(raw, 273, Longs(273, { rawDataAt }));
    set(raw, 330, Longs(330, { previewIfdAt }));
    set(preview, 273, Longs(273, { previewDataAt }));

    std::string dng = "II";
    Put16(dng, 42);
    Put32(dng, rawIfdAt);
    dng += Ifd(raw, rawIfdAt, 0);
    if (hasPreview)
        dng += Ifd(preview, previewIfdAt, 0);
    // A dim, even raw image: the decoders read only its header.
    for (std::uint32_t i = 0; i < rawBytes / 2; ++i)
        Put16(dng, 512);
    return dng + layout.preview;
}

} // namespace codectest
