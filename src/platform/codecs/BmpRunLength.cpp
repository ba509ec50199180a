/*
 * Decodes a stream of two-byte codes into one reusable row of indices and hands each finished row
 * to the caller's function. The decoding loop keeps its own x and row beside the row counter
 * inside RowFiller, so unless decoding ends there, each Next must be matched by a step of row.
 * Rows handed on before a Corrupt or CutShort result are not taken back.
 */
#include "BmpRunLength_p.h"

#include "ImageHeaderFields_p.h"

#include <algorithm>
#include <vector>

namespace platform::codecs {

namespace {

constexpr unsigned kEndOfLine = 0, kEndOfBitmap = 1, kDelta = 2;

// The row being filled, handed on when it is done.
class RowFiller {
public:
    RowFiller(long long width, long long rows, const RunLengthRow& take)
        : FIndices(static_cast<std::size_t>(width))
        , FRows(rows)
        , FTake(take)
    {
    }

    void Put(long long x, unsigned index)
    {
        if (x < static_cast<long long>(FIndices.size()))
            FIndices[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index);
    }

    // Hands on the row and starts the next one.
    void Next()
    {
        if (FRow < FRows)
            FTake(FRow, FIndices.data());
        ++FRow;
        std::fill(FIndices.begin(), FIndices.end(), 0);
    }

private:
    std::vector<std::uint8_t> FIndices;
    long long FRows;
    long long FRow = 0;
    const RunLengthRow& FTake;
};

} // namespace

RunLengthState ReadRunLengthData(
    std::string_view data, long long width, long long rows, bool fourBit, const RunLengthRow& take)
{
    RowFiller filler(width, rows, take);
    long long x = 0, row = 0;
    std::size_t at = 0;
    // High half first: a run of 5 with the byte 0x12 gives 1, 2, 1, 2, 1.
    const auto nibble = [](unsigned byte, long long i) { return i % 2 == 0 ? byte >> 4 : byte & 0x0F; };
    while (at + 2 <= data.size()) {
        const unsigned count = ByteAt(data, at), code = ByteAt(data, at + 1);
        at += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count && x + i < width; ++i)
                filler.Put(x + i, fourBit ? nibble(code, i) : code);
            // Counts the clipped pixels too, so x may pass width; the end-of-line test accepts
            // that.
            x += count;
        } else if (code == kEndOfLine) {
            if (x < width)
                return RunLengthState::Corrupt;
            filler.Next();
            x = 0, ++row;
        } else if (code == kEndOfBitmap) {
            const bool complete = row >= rows || (row == rows - 1 && x >= width);
            if (!complete)
                return RunLengthState::Corrupt;
            // With 2 rows, an end at row 1 with x at width comes here with that row still unsent;
            // after an end-of-line code row is 2 and nothing is left to send.
            if (row < rows)
                filler.Next();
            return RunLengthState::Whole;
        } else if (code == kDelta) {
            if (at + 2 > data.size())
                break;
            const unsigned right = ByteAt(data, at), down = ByteAt(data, at + 1);
            at += 2;
            if (x + right > width || row + down > rows)
                return RunLengthState::Corrupt;
            // From x = 3, a move of 2 right and 1 down sends the current row with zeros from 3 on,
            // then goes on at 5 in the next.
            for (unsigned i = 0; i < down; ++i)
                filler.Next();
            x += right, row += down;
        } else {
            // code pixels given literally, padded to a whole 16-bit word
            const std::size_t length = fourBit ? (code + 1) / 2 : code;
            // Five 4-bit pixels take 3 bytes and are stored in 4.
            const std::size_t padded = (length + 1) / 2 * 2;
            if (at + padded > data.size())
                break;
            for (unsigned i = 0; i < code && x + i < width; ++i)
                filler.Put(x + i, fourBit ? nibble(ByteAt(data, at + i / 2), i) : ByteAt(data, at + i));
            at += padded;
            x += code;
        }
        if (row > rows)
            return RunLengthState::Corrupt;
    }
    return RunLengthState::CutShort;
}

} // namespace platform::codecs
