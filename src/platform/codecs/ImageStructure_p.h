#pragma once
// Walks of the container structure of GIF, WebP and TIFF. Their libraries decode some files
// cut short "successfully", filling what is missing with grey or transparent rows; these walks
// find the cut before anything is decoded.

#include "ByteSource_p.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform::codecs {

enum class Completeness { Complete, Truncated, Malformed };

// The blocks, frames after the first one included, lie within the data up to the trailer; read
// a chunk at a time.
Completeness CheckGifBlocks(ByteSource& source);
// Each chunk of a RIFF container by its type, where its data begins and its length.
using WebPChunkSeen = std::function<void(std::string_view type, std::uint64_t at, std::uint64_t length)>;
// The RIFF container's declared size and its chunks lie within the data, read from their headers
// alone; seen is told of every chunk.
Completeness CheckWebPChunks(ByteSource& source, const WebPChunkSeen& seen = {});
// The first directory and every strip or tile it points at lie within the data, read as far as
// the directory and its arrays of offsets and sizes.
Completeness CheckTiffFirstPage(ByteSource& source);

} // namespace platform::codecs
