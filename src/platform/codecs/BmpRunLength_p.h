#pragma once
// Run-length encoded BMP pixel data (BI_RLE8, BI_RLE4), checked and decoded row by row.

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform::codecs {

enum class RunLengthState { Whole, CutShort, Corrupt };

// Takes each row of palette indices as it is made, in stored order (0 is the first stored row).
using RunLengthRow = std::function<void(long long row, const std::uint8_t* indices)>;

// Steps through the codes to the end-of-bitmap code, giving every row to take. Writers such as
// ImageMagick let a row's runs cover the padding up to a 32-bit boundary; those pixels are no
// part of the picture, so runs are clipped to their row. Pixels a move (delta) steps over are
// index 0. A row ended early, a move out of the picture or a bitmap ended before its last row is
// damaged data; codes cut off before the end, a short file.
RunLengthState ReadRunLengthData(
    std::string_view data, long long width, long long rows, bool fourBit, const RunLengthRow& take);

} // namespace platform::codecs
