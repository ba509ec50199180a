/*
 * Rewrites a BMP's run-length codes so that no run reaches past its row's width. ClipRunLengthData
 * reads two-byte codes, follows the position in x and row, and hands each code, shortened where
 * needed, to a ClippedWriter that builds the new stream. The rewritten bytes come back only when
 * an end-of-bitmap code arrives at an acceptable position; otherwise the state tells a short
 * stream from a corrupt one.
 */
#include "BmpRunLength_p.h"

#include "ImageHeaderFields_p.h"

#include <algorithm>

namespace platform::codecs {

namespace {

constexpr unsigned kEscape = 0, kEndOfLine = 0, kEndOfBitmap = 1, kDelta = 2;
// A literal run shorter than this would read as an escape code.
constexpr unsigned kShortestLiteral = 3;

class ClippedWriter {
public:
    explicit ClippedWriter(bool fourBit)
        : FFourBit(fourBit)
    {
    }

    void Code(unsigned first, unsigned second)
    {
        FData += static_cast<char>(first);
        FData += static_cast<char>(second);
    }

    // The first `count` pixels of a literal run.
    void Literal(std::string_view pixels, unsigned count)
    {
        if (count >= kShortestLiteral) {
            Code(kEscape, count);
            const std::size_t length = FFourBit ? (count + 1) / 2 : count;
            FData.append(pixels.substr(0, length));
            if (length % 2 != 0)
                FData += '\0';
            return;
        }
        // An escape followed by 1 or 2 means end of bitmap or delta, so such short literals become
        // runs of one pixel. In 4-bit data the pixel goes in the high nibble, which a run draws
        // first: byte 0xAB gives 0xA0, then 0xB0.
        for (unsigned i = 0; i < count; ++i) {
            const unsigned byte = ByteAt(pixels, FFourBit ? i / 2 : i);
            Code(1, FFourBit ? (i % 2 == 0 ? byte & 0xF0 : byte << 4 & 0xF0) : byte);
        }
    }

    std::string Take() { return std::move(FData); }

private:
    bool FFourBit;
    std::string FData;
};

} // namespace

RunLengthData ClipRunLengthData(std::string_view data, long long width, long long rows, bool fourBit)
{
    ClippedWriter out(fourBit);
    long long x = 0, row = 0;
    std::size_t at = 0;
    const auto room = [&] { return static_cast<unsigned>(std::clamp(width - x, 0LL, 255LL)); };
    while (at + 2 <= data.size()) {
        const unsigned count = ByteAt(data, at), code = ByteAt(data, at + 1);
        at += 2;
        if (count > 0) {
            // A run with no room left is dropped, as a count of 0 would make it an escape code.
            if (const unsigned kept = std::min(count, room()))
                out.Code(kept, code);
            // x advances by the declared count, not the kept one: with width 5, a run of 8 is
            // written as 5 and x becomes 8.
            x += count;
        } else if (code == kEndOfLine) {
            if (x < width)
                return { RunLengthState::Corrupt, {} };
            out.Code(kEscape, kEndOfLine);
            x = 0, ++row;
        } else if (code == kEndOfBitmap) {
            // The last row may end with or without its own end-of-line code; with one, row already
            // equals rows.
            const bool complete = row >= rows || (row == rows - 1 && x >= width);
            if (!complete)
                return { RunLengthState::Corrupt, {} };
            out.Code(kEscape, kEndOfBitmap);
            return { RunLengthState::Whole, out.Take() };
        } else if (code == kDelta) {
            if (at + 2 > data.size())
                break;
            const unsigned right = ByteAt(data, at), down = ByteAt(data, at + 1);
            at += 2;
            x += right, row += down;
            if (x > width || row > rows)
                return { RunLengthState::Corrupt, {} };
            out.Code(kEscape, kDelta);
            out.Code(right, down);
        } else {
            // code pixels given literally, padded to a whole 16-bit word
            const std::size_t length = fourBit ? (code + 1) / 2 : code;
            // Five 4-bit pixels take 3 bytes and are stored in 4.
            const std::size_t padded = (length + 1) / 2 * 2;
            if (at + padded > data.size())
                break;
            out.Literal(data.substr(at, length), std::min(code, room()));
            at += padded;
            x += code;
        }
        if (row > rows)
            return { RunLengthState::Corrupt, {} };
    }
    return { RunLengthState::CutShort, {} };
}

} // namespace platform::codecs
