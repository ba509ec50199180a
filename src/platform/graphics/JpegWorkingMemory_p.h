#pragma once
// How much memory decoding a file at its smallest scale takes beyond its bytes, judged from the
// start of the file, so that decodes running side by side can be kept within a budget.

#include "System.h"

#include <string_view>

namespace platform {

// The bytes a JPEG's decode of at least MinWidth x MinHeight allocates: the whole-image
// coefficient buffer of a progressive file (its DCs alone where the output reads nothing else
// and codecs::ReservedAsDcs says so), the 1/8 output image, the decoder's row buffers. For data
// whose frame header is not within Head, a guess from FileSize.
long long JpegWorkingMemory(
    std::string_view Head, long long FileSize, int MinWidth, int MinHeight, bool EndsWithEndMarker);

} // namespace platform
