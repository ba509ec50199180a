#pragma once
// Walks of the container structure of the formats Qt's readers decode. Some of those readers
// decode a file cut short "successfully", filling what is missing with grey or transparent
// rows; these walks find the cut before anything is decoded.

#include <optional>
#include <string_view>
#include <utility>

namespace platform::codecs {

enum class Completeness { Complete, Truncated, Malformed };

// Every chunk from the signature to IEND lies within the data.
Completeness CheckPngChunks(std::string_view bytes);
// The blocks, frames after the first one included, lie within the data up to the trailer.
Completeness CheckGifBlocks(std::string_view bytes);
// The logical screen's size, which a GIF's frames are drawn on; the data must hold the header.
std::pair<int, int> GifScreenSize(std::string_view bytes);
struct GifImagePlace {
    int left;
    int top;
    int width;
    int height;
};
// Where the first image lies on the logical screen; none when the data does not hold its
// descriptor.
std::optional<GifImagePlace> GifFirstImagePlace(std::string_view bytes);
// The RIFF container's declared size and its chunks lie within the data.
Completeness CheckWebPChunks(std::string_view bytes);
// The first directory and every strip or tile it points at lie within the data.
Completeness CheckTiffFirstPage(std::string_view bytes);

} // namespace platform::codecs
