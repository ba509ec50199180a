#pragma once
// Run-length encoded BMP pixel data (BI_RLE8, BI_RLE4), checked and put in the form Qt's reader
// decodes faithfully.

#include <string>
#include <string_view>

namespace platform::codecs {

enum class RunLengthState { Whole, CutShort, Corrupt };

struct RunLengthData {
    RunLengthState state;
    // The codes with every run clipped to its row; set when the state is Whole.
    std::string clipped;
};

// Steps through the codes to the end-of-bitmap code. Writers such as ImageMagick let a row's
// runs cover the padding up to a 32-bit boundary; Qt would let such a run spill into the next
// row, so runs are clipped to the row here. A row ended early, a move (delta) out of the picture
// or a bitmap ended before its last row is damaged data; codes cut off before the end, a short file.
RunLengthData ClipRunLengthData(std::string_view data, long long width, long long rows, bool fourBit);

} // namespace platform::codecs
