/*
 * Packs a JPEG thumbnail, with the file version and picture size it belongs to, into one extra PNG
 * chunk, and gives it back only when all of that still matches. WithKept writes the fields in the
 * fixed order in which FindKept reads them, so the two must change together. FindKept lets
 * ChunkData find the chunk and check its CRC, then takes the fields through a Reader and tests
 * them together at the end.
 */
#include "ThumbnailCacheKept_p.h"

#include "ImageCodecs_p.h"

#include <zlib.h>

#include <cstdint>

namespace platform::thumbnails {

namespace {

// Ancillary, private, not safe to copy: a program that changes the pixels must drop it.
constexpr std::string_view kChunkType = "mnTC";
// The layout of the chunk's data, should it ever change.
constexpr std::uint8_t kLayout = 1;
constexpr std::string_view kEndType = "IEND";
// Length, type, and CRC around a chunk's data.
constexpr std::size_t kChunkFraming = 12;

std::uint32_t Crc(std::string_view typeAndData)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), static_cast<uInt>(typeAndData.size())));
}

void PutBigEndian(std::string& out, std::uint64_t value, int bytes)
{
    // Most significant byte first, as PNG numbers are: 258 in 4 bytes gives 0, 0, 1, 2.
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

// Reads the chunk's data front to back; every read past its end fails the whole reading.
class Reader {
public:
    explicit Reader(std::string_view data)
        : FData(data)
    {
    }
    bool Sound() const { return FSound; }
    std::uint64_t Unsigned(std::size_t bytes)
    {
        std::uint64_t value = 0;
        for (const char c : Take(bytes))
            value = value << 8 | static_cast<unsigned char>(c);
        return value;
    }
    std::string_view Take(std::size_t bytes)
    {
        // FAt never passes the end, so this subtraction cannot wrap, while FAt + bytes could for a
        // huge length.
        if (bytes > FData.size() - FAt) {
            FSound = false;
            // From here on numbers read as 0 and FSound stays false, so a caller may read all
            // fields first and ask Sound once.
            FAt = FData.size();
            return {};
        }
        const std::string_view taken = FData.substr(FAt, bytes);
        FAt += bytes;
        return taken;
    }
    std::string_view Rest() { return Take(FData.size() - FAt); }

private:
    std::string_view FData;
    std::size_t FAt = 0;
    bool FSound = true;
};

// A size cut off by the end of the data reads as 0 and is refused here.
std::optional<QSize> ReadSize(Reader& reader)
{
    const std::uint64_t width = reader.Unsigned(4);
    const std::uint64_t height = reader.Unsigned(4);
    if (width < 1 || height < 1 || width > codecs::kMaxImageDimension || height > codecs::kMaxImageDimension)
        return std::nullopt;
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

// The data of png's chunk of ours, when the chunks up to it are whole and its CRC is right.
std::optional<std::string_view> ChunkData(std::string_view png)
{
    static constexpr std::size_t kSignature = 8;
    for (std::size_t at = kSignature; png.size() - at >= kChunkFraming;) {
        const std::uint64_t length = Reader(png.substr(at, 4)).Unsigned(4);
        // With this check at + 12 + length stays within png, so the loop's own subtraction cannot
        // wrap either.
        if (length > png.size() - at - kChunkFraming)
            return std::nullopt;
        const std::string_view typeAndData = png.substr(at + 4, 4 + length);
        if (typeAndData.starts_with(kEndType))
            return std::nullopt;
        if (typeAndData.starts_with(kChunkType)) {
            if (Crc(typeAndData) != Reader(png.substr(at + 8 + length, 4)).Unsigned(4))
                return std::nullopt;
            return typeAndData.substr(4);
        }
        at += kChunkFraming + length;
    }
    return std::nullopt;
}

// Whether jpeg's header declares an upright image of size, as its decode will give.
bool JpegOfSize(std::string_view jpeg, QSize size)
{
    try {
        const codecs::ImageInfo info = codecs::ReadJpegInfo(jpeg);
        return QSize(info.width, info.height) == size;
    } catch (const EInvalidGraphic&) {
        // An unreadable header counts as no match, and the lookup goes on to the entry's pixels.
        return false;
    }
}

} // namespace

std::string WithKept(std::string png, const TVersion& version, QSize picture, const TKeptThumbnail& kept)
{
    std::string data;
    PutBigEndian(data, kLayout, 1);
    PutBigEndian(data, static_cast<std::uint64_t>(version.mtime), 8);
    PutBigEndian(data, static_cast<std::uint64_t>(version.size), 8);
    for (const QSize size : { picture, kept.size }) {
        PutBigEndian(data, static_cast<std::uint64_t>(size.width()), 4);
        PutBigEndian(data, static_cast<std::uint64_t>(size.height()), 4);
    }
    // The JPEG follows the URI directly, so the URI needs its length; the JPEG is simply the rest.
    // The fields up to here take 37 bytes, so after a URI of 20 bytes the JPEG starts at 57.
    PutBigEndian(data, version.uri.size(), 4);
    data += version.uri;
    data += kept.jpeg;
    std::string chunk;
    PutBigEndian(chunk, data.size(), 4);
    chunk.append(kChunkType).append(data);
    // The CRC covers type and data but not the 4 length bytes, hence the substr.
    PutBigEndian(chunk, Crc(std::string_view(chunk).substr(4)), 4);
    // The end chunk has no data, so it is the last 12 bytes of a whole PNG.
    png.insert(png.size() - kChunkFraming, chunk);
    return png;
}

std::optional<TKeptEntry> FindKept(std::string_view png, const TVersion& version, QSize keptSize)
{
    const auto data = ChunkData(png);
    if (!data)
        return std::nullopt;
    Reader reader(*data);
    if (reader.Unsigned(1) != kLayout)
        return std::nullopt;
    const auto mtime = static_cast<long long>(reader.Unsigned(8));
    const auto size = static_cast<long long>(reader.Unsigned(8));
    const auto picture = ReadSize(reader);
    const auto kept = ReadSize(reader);
    const std::string_view uri = reader.Take(reader.Unsigned(4));
    const std::string_view jpeg = reader.Rest();
    // A missing kept size differs from keptSize too, so *kept is reached only when it holds a
    // value.
    if (!reader.Sound() || !picture || kept != keptSize || mtime != version.mtime || size != version.size
        || uri != version.uri || !JpegOfSize(jpeg, *kept))
        return std::nullopt;
    // The JPEG is copied because the view points into png's bytes, which may go before the result
    // does.
    return TKeptEntry { { std::string(jpeg), *kept }, *picture };
}

} // namespace platform::thumbnails
