#pragma once
// Walks of the container structure of GIF, WebP and TIFF. Their libraries decode some files
// cut short "successfully", filling what is missing with grey or transparent rows; these walks
// find the cut before anything is decoded.

#include "ByteSource_p.h"

#include <optional>
#include <string_view>

namespace platform::codecs {

enum class Completeness { Complete, Truncated, Malformed };

// The blocks, frames after the first one included, lie within the data up to the trailer; read
// a chunk at a time.
Completeness CheckGifBlocks(ByteSource& source);
// The RIFF container's declared size and its chunks lie within the data.
Completeness CheckWebPChunks(std::string_view bytes);
// The first directory and every strip or tile it points at lie within the data, read as far as
// the directory and its arrays of offsets and sizes.
Completeness CheckTiffFirstPage(ByteSource& source);

} // namespace platform::codecs
