/*
 * Steps through a GIF's blocks and a WebP's RIFF chunks by their declared lengths, to tell a whole
 * file from one cut short or not of the format. Each walk keeps its own offset, which only moves
 * forward, and seeks to it before reading what follows the header. Compressed data is stepped over
 * unread, so damage inside it goes unnoticed here.
 */
#include "ImageStructure_p.h"

#include "ImageHeaderFields_p.h"

#include <cstdint>
#include <string>

namespace platform::codecs {

namespace {

constexpr std::size_t kGifHeaderSize = 13; // signature, version, logical screen descriptor
constexpr std::size_t kGifImageDescriptorSize = 10;
constexpr unsigned kGifColourTableFlag = 0x80;
constexpr unsigned kGifExtension = 0x21;
constexpr unsigned kGifImage = 0x2C;
constexpr unsigned kGifTrailer = 0x3B;

constexpr std::size_t kRiffHeaderSize = 12; // "RIFF", size, "WEBP"
constexpr std::size_t kRiffChunkHeaderSize = 8;

// The colour table a packed flags byte announces.
std::size_t GifColourTableSize(unsigned flags)
{
    // The low three bits set the number of 3-byte colours: flags 0x87 give 3 << 8 = 768 bytes,
    // 0x80 gives 3 << 1 = 6.
    return flags & kGifColourTableFlag ? 3u << ((flags & 7) + 1) : 0;
}

// The byte at at, or -1 past the end.
int ByteOf(ByteSource& source, long long at)
{
    unsigned char byte = 0;
    source.Seek(at);
    return at < source.Size() && source.Read(&byte, 1) == 1 ? byte : -1;
}

// Steps over a chain of data sub-blocks; false when it runs off the data.
bool SkipGifSubBlocks(ByteSource& source, long long& at)
{
    // On success at is left just past the zero length that ends the chain, where the next block
    // begins. A length reaching beyond the data carries at past the end, which stops the loop.
    while (at < source.Size()) {
        const int length = ByteOf(source, at++);
        if (length < 0)
            return false;
        if (length == 0)
            return true;
        at += length;
    }
    return false;
}

} // namespace

Completeness CheckGifBlocks(ByteSource& source)
{
    const std::string header = source.Head(kGifHeaderSize);
    if (!header.starts_with("GIF87a") && !header.starts_with("GIF89a"))
        return Completeness::Malformed;
    if (header.size() < kGifHeaderSize)
        return Completeness::Truncated;
    long long at = static_cast<long long>(kGifHeaderSize + GifColourTableSize(ByteAt(header, 10)));
    bool anImage = false;
    while (at < source.Size()) {
        const int block = ByteOf(source, at);
        if (block < 0)
            return Completeness::Truncated;
        // A trailer met before any image leaves nothing to show, so the file is malformed rather
        // than cut short.
        if (static_cast<unsigned>(block) == kGifTrailer)
            return anImage ? Completeness::Complete : Completeness::Malformed;
        if (static_cast<unsigned>(block) == kGifExtension) {
            at += 2; // introducer, label
        } else if (static_cast<unsigned>(block) == kGifImage) {
            // The descriptor's last byte holds the flags of the image's own colour table, which
            // lies between the descriptor and the LZW data.
            const int flags = ByteOf(source, at + 9);
            if (flags < 0)
                return Completeness::Truncated;
            at += static_cast<long long>(
                kGifImageDescriptorSize + GifColourTableSize(static_cast<unsigned>(flags)));
            ++at; // LZW minimum code size
            anImage = true;
        } else {
            return Completeness::Malformed;
        }
        if (!SkipGifSubBlocks(source, at))
            return Completeness::Truncated;
    }
    return Completeness::Truncated;
}

Completeness CheckWebPChunks(ByteSource& source, const WebPChunkSeen& seen)
{
    const std::string header = source.Head(kRiffHeaderSize);
    // Too short to check in full: a file holding just "RI" may be a WebP cut short, one holding
    // "GIF" cannot be.
    if (header.size() < kRiffHeaderSize)
        return header.empty() || std::string_view("RIFF").starts_with(std::string_view(header).substr(0, 4))
            ? Completeness::Truncated
            : Completeness::Malformed;
    if (!header.starts_with("RIFF") || header.substr(8, 4) != "WEBP")
        return Completeness::Malformed;
    // The declared size does not count the eight bytes up to its own end. The sum is taken in 64
    // bits, as a size near 4 GB would wrap in 32. Bytes after end are ignored.
    const std::uint64_t end = std::uint64_t { ReadLittleEndian32(header, 4) } + kRiffChunkHeaderSize;
    if (end > static_cast<std::uint64_t>(source.Size()))
        return Completeness::Truncated;
    std::uint64_t at = kRiffHeaderSize;
    if (at + kRiffChunkHeaderSize > end)
        return Completeness::Truncated;
    std::string chunk(kRiffChunkHeaderSize, '\0');
    while (at + kRiffChunkHeaderSize <= end) {
        source.Seek(static_cast<long long>(at));
        if (source.Read(chunk.data(), chunk.size()) != chunk.size())
            return Completeness::Truncated;
        const std::uint64_t length = ReadLittleEndian32(chunk, 4);
        if (at + kRiffChunkHeaderSize + length > end)
            return Completeness::Truncated;
        // The type is a view into chunk, which the next header overwrites, so seen must copy it to
        // keep it.
        if (seen)
            seen(std::string_view(chunk).substr(0, 4), at + kRiffChunkHeaderSize, length);
        // Chunks are padded to an even size; the last one's padding may be left out.
        at += kRiffChunkHeaderSize + length + length % 2;
    }
    return Completeness::Complete;
}

} // namespace platform::codecs
