/*
 * Finds the picture sizes a HEIF file declares by walking its boxes, without decoding any picture.
 * HevcCodedSizes follows meta, iprp and ipco to the hvcC boxes and reads the size out of each
 * sequence parameter set there. CanvasSizes takes the grid and overlay items from iinf, locates
 * their descriptors through iloc and reads the canvas size from each. Everything in between is a
 * view into the caller's bytes. A missing box on the way mostly yields an empty result, while a
 * box or field that runs past its data raises.
 */
#include "HeifBoxes_p.h"

#include "ImageHeaderFields_p.h"
#include "System.h"
#include "Translation_p.h"

#include <cstdint>
#include <string>

namespace platform::codecs {

namespace {

constexpr int kSpsNalType = 33;
// The fixed part of an hvcC payload; its last byte counts the arrays that follow.
constexpr std::size_t kHvccHeaderSize = 23;

[[noreturn]] void FailMalformed()
{
    throw EInvalidGraphic(TranslatedText("Pictures", "HEIF image has malformed boxes"));
}

// Both views point into the data that was parsed, so they are valid only as long as it is.
struct Box {
    std::string_view type;
    std::string_view payload;
};

// The boxes one after another in `data`; each whole, or the file is malformed.
std::vector<Box> BoxesIn(std::string_view data)
{
    std::vector<Box> boxes;
    std::size_t at = 0;
    // Fewer than 8 bytes left over at the end cannot hold a header and are ignored.
    while (at + 8 <= data.size()) {
        std::uint64_t size = ReadBigEndian32(data, at);
        std::size_t header = 8;
        if (size == 1) {
            if (at + 16 > data.size())
                FailMalformed();
            // A size of 1 announces a 64-bit size after the type, which makes the header 16 bytes
            // long.
            size = std::uint64_t { ReadBigEndian32(data, at + 8) } << 32 | ReadBigEndian32(data, at + 12);
            header = 16;
        } else if (size == 0) {
            size = data.size() - at; // to the end
        }
        // The size includes the header, so a smaller one would make the payload length below wrap
        // around. Comparing with what is left, rather than adding to the position, keeps a huge
        // 64-bit size from overflowing.
        if (size < header || size > data.size() - at)
            FailMalformed();
        boxes.push_back({ data.substr(at + 4, 4), data.substr(at + header, size - header) });
        at += size;
    }
    return boxes;
}

std::string_view Child(std::string_view data, std::string_view type)
{
    // The first match wins. A missing box and an empty one look the same to the caller, and a
    // malformed sibling raises even when the wanted box is whole.
    for (const Box& box : BoxesIn(data))
        if (box.type == type)
            return box.payload;
    return {};
}

// Bits of a NAL unit's payload, its emulation prevention bytes (00 00 03) taken out.
class BitReader {
public:
    explicit BitReader(std::string_view nal)
    {
        int zeros = 0;
        for (const char byte : nal) {
            // 00 00 03 01 becomes 00 00 01. The count restarts after a dropped byte, so in 00 00
            // 03 00 00 03 both 03 bytes go.
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            FBytes += byte;
        }
    }

    std::uint32_t Bits(int count)
    {
        // Bits come highest first. The result has room for 32, which is why Skip goes in pieces.
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (FAt >= FBytes.size() * 8)
                FailMalformed();
            value = value << 1 | ((static_cast<unsigned char>(FBytes[FAt / 8]) >> (7 - FAt % 8)) & 1);
            ++FAt;
        }
        return value;
    }

    void Skip(std::size_t count)
    {
        // Going through Bits makes a skip past the end raise too; 88 bits are taken as 32, 32 and
        // 24.
        for (; count > 0; count -= std::min<std::size_t>(count, 32))
            Bits(static_cast<int>(std::min<std::size_t>(count, 32)));
    }

    // Exp-Golomb, as ue(v) fields are coded; a value past 32 bits is no picture size.
    std::uint32_t UnsignedExpGolomb()
    {
        int leadingZeros = 0;
        // The loop also consumes the 1 bit that ends the zeros. At most 31 zeros pass, which keeps
        // the shift below within 32 bits.
        while (Bits(1) == 0)
            if (++leadingZeros > 31)
                FailMalformed();
        // The bits 00101 have two leading zeros, so the value is 3 plus the last two bits, 01,
        // which makes 4.
        return ((1u << leadingZeros) - 1) + Bits(leadingZeros);
    }

private:
    std::string FBytes;
    std::size_t FAt = 0;
};

// The luma size a sequence parameter set codes (before its conformance window).
QSize SpsSize(std::string_view nal)
{
    // AddSizes has checked that the unit holds at least these two bytes.
    BitReader bits(nal.substr(2)); // after the NAL unit header
    bits.Bits(4); // sps_video_parameter_set_id
    const int subLayers = static_cast<int>(bits.Bits(3)); // sps_max_sub_layers_minus1
    bits.Bits(1);
    // profile_tier_level: the general profile and level, then each sub-layer's where present.
    bits.Skip(96);
    // The presence flags of all sub-layers come before any of their data, so they are counted
    // first and the data is skipped in one go.
    int profiles = 0, levels = 0;
    for (int layer = 0; layer < subLayers; ++layer) {
        profiles += static_cast<int>(bits.Bits(1));
        levels += static_cast<int>(bits.Bits(1));
    }
    // The flags are filled up to eight pairs whenever there are sub-layers: with 2 of them, 4 flag
    // bits are followed by 12 bits of padding.
    if (subLayers > 0)
        bits.Skip(2 * (8 - subLayers));
    bits.Skip(static_cast<std::size_t>(profiles) * 88 + static_cast<std::size_t>(levels) * 8);
    bits.UnsignedExpGolomb(); // sps_seq_parameter_set_id
    // Format 3 is followed by one more flag, separate_colour_plane_flag; leaving it unread would
    // shift the width and height by a bit.
    if (bits.UnsignedExpGolomb() == 3) // chroma_format_idc
        bits.Bits(1);
    const std::uint32_t width = bits.UnsignedExpGolomb();
    const std::uint32_t height = bits.UnsignedExpGolomb();
    // The limit makes the value fit an int while it stays far too large for a real picture, so an
    // absurd size is not mistaken for a small one.
    const auto clamped
        = [](std::uint32_t extent) { return static_cast<int>(std::min<std::uint32_t>(extent, 1u << 30)); };
    return QSize(clamped(width), clamped(height));
}

void AddSizes(std::string_view hvcc, std::vector<QSize>& sizes)
{
    if (hvcc.size() < kHvccHeaderSize)
        FailMalformed();
    const int arrays = ByteAt(hvcc, kHvccHeaderSize - 1);
    std::size_t at = kHvccHeaderSize;
    for (int array = 0; array < arrays; ++array) {
        if (at + 3 > hvcc.size())
            FailMalformed();
        // The low six bits hold the NAL unit type shared by the units of this array.
        const int type = ByteAt(hvcc, at) & 0x3F;
        const std::uint32_t units = ReadBigEndian16(hvcc, at + 1);
        at += 3;
        for (std::uint32_t unit = 0; unit < units; ++unit) {
            if (at + 2 > hvcc.size())
                FailMalformed();
            const std::size_t length = ReadBigEndian16(hvcc, at);
            // The length does not count its own two bytes. Less than 2 could not hold the unit
            // header that SpsSize cuts off.
            if (at + 2 + length > hvcc.size() || length < 2)
                FailMalformed();
            if (type == kSpsNalType)
                sizes.push_back(SpsSize(hvcc.substr(at + 2, length)));
            // Units of other types are passed over by their length, so the position stays right
            // for the next array.
            at += 2 + length;
        }
    }
}

// The meta box's children: it is a full box, its version and flags first.
std::string_view MetaOf(std::string_view file)
{
    const std::string_view meta = Child(file, "meta");
    return meta.size() < 4 ? std::string_view {} : meta.substr(4);
}

// An unsigned field of 0, 2, 4 or 8 bytes, as iloc sizes its fields.
class FieldReader {
public:
    explicit FieldReader(std::string_view data)
        : FData(data)
    {
    }
    // Big-endian. A width of 0 reads as 0 and does not move, which is how iloc's absent fields
    // come out.
    std::uint64_t Read(std::size_t bytes)
    {
        if (FAt + bytes > FData.size())
            FailMalformed();
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = value << 8 | ByteAt(FData, FAt++);
        return value;
    }

private:
    std::string_view FData;
    std::size_t FAt = 0;
};

constexpr std::uint32_t FourCc(const char (&code)[5])
{
    // The first character lands in the highest byte, as in a big-endian read of the file: "grid"
    // is 0x67726964.
    return std::uint32_t(code[0]) << 24 | std::uint32_t(code[1]) << 16 | std::uint32_t(code[2]) << 8
        | std::uint32_t(code[3]);
}

struct Item {
    std::uint32_t id;
    std::uint32_t type;
};

// The items made from others onto a canvas, grids and overlays (iinf's infe entries, versions
// 2 and 3).
std::vector<Item> CanvasItems(std::string_view meta)
{
    const std::string_view iinf = Child(meta, "iinf");
    if (iinf.size() < 4)
        return {};
    // The entry count has 2 bytes in version 0 and 4 in later ones. It is only stepped over,
    // because the entries are walked as boxes to the end.
    const std::size_t entriesAt = 4 + (ByteAt(iinf, 0) == 0 ? 2 : 4);
    if (entriesAt > iinf.size())
        FailMalformed();
    std::vector<Item> items;
    for (const Box& entry : BoxesIn(iinf.substr(entriesAt))) {
        // Entries before version 2 have no item type at this place, so they cannot be told apart
        // and are left out.
        if (entry.type != "infe" || entry.payload.size() < 4 || ByteAt(entry.payload, 0) < 2)
            continue;
        FieldReader fields(entry.payload.substr(4));
        const std::uint32_t id
            = static_cast<std::uint32_t>(fields.Read(ByteAt(entry.payload, 0) == 2 ? 2 : 4));
        fields.Read(2); // item_protection_index
        const auto type = static_cast<std::uint32_t>(fields.Read(4));
        if (type == FourCc("grid") || type == FourCc("iovl"))
            items.push_back({ id, type });
    }
    return items;
}

// The first bytes of an item's data, as iloc places them in the file or in idat.
std::string_view ItemData(std::string_view file, std::string_view meta, std::uint32_t item)
{
    const std::string_view iloc = Child(meta, "iloc");
    if (iloc.size() < 6)
        return {};
    const int version = ByteAt(iloc, 0);
    FieldReader fields(iloc.substr(4));
    // Four 4-bit widths share these two bytes: 0x4440 means offsets, lengths and base offsets of 4
    // bytes and no index. The index width counts only from version 1 on.
    const std::uint64_t sizes = fields.Read(2);
    const std::size_t offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 0xF;
    const std::size_t baseOffsetSize = (sizes >> 4) & 0xF, indexSize = version >= 1 ? sizes & 0xF : 0;
    const std::uint64_t count = fields.Read(version < 2 ? 2 : 4);
    // Entries vary in length, so each has to be read in full, wanted or not, to reach the next. A
    // count larger than the box can hold ends in Read's raise.
    for (std::uint64_t entry = 0; entry < count; ++entry) {
        const std::uint64_t id = fields.Read(version < 2 ? 2 : 4);
        const std::uint64_t construction = version >= 1 ? fields.Read(2) & 0xF : 0;
        fields.Read(2); // data_reference_index
        const std::uint64_t base = fields.Read(baseOffsetSize);
        const std::uint64_t extents = fields.Read(2);
        std::uint64_t offset = 0;
        for (std::uint64_t extent = 0; extent < extents; ++extent) {
            fields.Read(indexSize);
            const std::uint64_t extentOffset = fields.Read(offsetSize);
            fields.Read(lengthSize);
            // Only the start of the item is needed, so later extents are read but not used.
            if (extent == 0)
                offset = base + extentOffset;
        }
        if (id != item || extents == 0)
            continue;
        // Construction method 0 counts the offset from the start of the file and 1 from the start
        // of idat's payload; other methods give no data.
        const std::string_view source = construction == 1 ? Child(meta, "idat")
            : construction == 0                           ? file
                                                          : "";
        // The view runs to the end of the source, not of the extent, so its length says nothing
        // about the item's own.
        return offset < source.size() ? source.substr(offset) : std::string_view {};
    }
    return {};
}

} // namespace

std::vector<QSize> CanvasSizes(std::string_view file)
{
    const std::string_view meta = MetaOf(file);
    std::vector<QSize> sizes;
    for (const Item& item : CanvasItems(meta)) {
        // Version, flags (bit 0: 32-bit sizes), then a grid's rows and columns less one, an
        // overlay's four 16-bit fill values; then the canvas size.
        const std::size_t sizeAt = item.type == FourCc("grid") ? 4 : 10;
        const std::string_view descriptor = ItemData(file, meta, item.id);
        // An item that iloc does not place comes back empty and raises here: a canvas whose size
        // is unknown is not passed over.
        if (descriptor.size() < sizeAt)
            FailMalformed();
        FieldReader fields(descriptor.substr(sizeAt));
        const std::size_t fieldSize = (ByteAt(descriptor, 1) & 1) ? 4 : 2;
        // A grid descriptor 00 00 01 01 0F A0 0B B8 has flag bit 0 clear, so the fields are 2
        // bytes wide and give 4000 x 3000.
        const std::uint64_t width = fields.Read(fieldSize), height = fields.Read(fieldSize);
        const auto clamped = [](std::uint64_t extent) {
            return static_cast<int>(std::min<std::uint64_t>(extent, 1u << 30));
        };
        sizes.push_back(QSize(clamped(width), clamped(height)));
    }
    return sizes;
}

std::vector<QSize> HevcCodedSizes(std::string_view file)
{
    // Child of an empty view is empty again, so a box missing at any level ends in an empty list.
    const std::string_view properties = Child(Child(MetaOf(file), "iprp"), "ipco");
    std::vector<QSize> sizes;
    // The sizes of all hvcC properties are gathered, without regard to which item uses them.
    for (const Box& box : BoxesIn(properties))
        if (box.type == "hvcC")
            AddSizes(box.payload, sizes);
    return sizes;
}

} // namespace platform::codecs
