#include "JpegWorkingMemory_p.h"

#include "JpegDecoder_p.h"

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

constexpr long long kRowBuffers = 1 << 20;
constexpr long long kBlockBytes = 64 * 2;
constexpr long long kDcBytes = 2;
constexpr long long kArrayAlignment = 64;
// A progressive photo's coefficients take about ten times its compressed size.
constexpr long long kUnknownFactor = 10;

int ByteAt(std::string_view bytes, std::size_t at)
{
    // Where char is signed, a plain conversion would turn 0xFF into -1 and no marker would match.
    return static_cast<std::uint8_t>(bytes[at]);
}

long long CeilDiv(long long a, long long b)
{
    return (a + b - 1) / b;
}

} // namespace

long long JpegWorkingMemory(
    std::string_view Head, long long FileSize, int MinWidth, int MinHeight, bool EndsWithEndMarker)
{
    const long long guess = FileSize * kUnknownFactor;
    if (Head.size() < 4 || ByteAt(Head, 0) != 0xFF || ByteAt(Head, 1) != 0xD8)
        return guess;
    std::size_t at = 2;
    while (at + 4 <= Head.size()) {
        if (ByteAt(Head, at) != 0xFF)
            return guess;
        const int marker = ByteAt(Head, at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(ByteAt(Head, at + 2) << 8 | ByteAt(Head, at + 3));
        const bool frame
            = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            if (marker == 0xDA || length < 2)
                return guess;
            at += 2 + length;
            continue;
        }
        // precision, height, width, components, then id, sampling and table of each component
        const std::size_t body = at + 4;
        if (body + 6 > Head.size())
            return guess;
        const long long height = ByteAt(Head, body + 1) << 8 | ByteAt(Head, body + 2);
        const long long width = ByteAt(Head, body + 3) << 8 | ByteAt(Head, body + 4);
        const int components = ByteAt(Head, body + 5);
        if (body + 6 + 3 * static_cast<std::size_t>(components) > Head.size() || components == 0)
            return guess;
        int hMax = 1, vMax = 1;
        for (int c = 0; c < components; ++c) {
            const int sampling = ByteAt(Head, body + 7 + 3 * static_cast<std::size_t>(c));
            hMax = std::max(hMax, sampling >> 4);
            vMax = std::max(vMax, sampling & 15);
        }
        const long long output = CeilDiv(width, 8) * CeilDiv(height, 8) * 4;
        const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        if (!progressive)
            return output + kRowBuffers;
        const bool dcs = codecs::ReservedAsDcs(width, height, MinWidth, MinHeight, EndsWithEndMarker);
        long long coefficients = 0;
        for (int c = 0; c < components; ++c) {
            const int sampling = ByteAt(Head, body + 7 + 3 * static_cast<std::size_t>(c));
            const int h = std::max(1, sampling >> 4);
            const int v = std::max(1, sampling & 15);
            // libjpeg asks for whole MCUs of blocks; each array starts aligned.
            const long long blocksWide = CeilDiv(CeilDiv(CeilDiv(width * h, hMax), 8), h) * h;
            const long long blocksHigh = CeilDiv(CeilDiv(CeilDiv(height * v, vMax), 8), v) * v;
            // libjpeg scales a component up to 2 x 2 per block where that spares upsampling it;
            // at 1 x 1 it reads the DCs alone, kept one per block, handed out a block row at a time.
            const bool dcAlone = dcs && (hMax % (2 * h) != 0 || vMax % (2 * v) != 0);
            coefficients += kArrayAlignment
                + (dcAlone ? blocksWide * blocksHigh * kDcBytes + v * blocksWide * kBlockBytes
                           : blocksWide * blocksHigh * kBlockBytes);
        }
        return coefficients + output + kRowBuffers;
    }
    return guess;
}

} // namespace platform
