#pragma once
// What preparing a picture ahead asks of the picture container, and what it takes in memory.

#include "Graphics.h"

#include <memory>

namespace platform {

struct TRasterDecoders;

// A new, empty graphic of the format registered for the file's extension; nil when none is.
std::unique_ptr<TGraphic> NewGraphicForFile(const String& FileName);

// What preparing a file takes in memory: its bytes and what decoding them needs beyond, from as
// few of its first bytes as tell it; 0 for a file that cannot be read. Raises EReadStall for one
// whose reads stalled.
long long Probe(const String& file, const TRasterDecoders& decoders, const TDrawRequest& request);

} // namespace platform
