#pragma once
// What preparing a picture ahead asks of the picture container, and what it takes in memory.

#include "Graphics.h"

#include <memory>

namespace platform {

class TFileSource;
struct TRasterDecoders;

// A new, empty graphic of the format registered for the file's extension; nil when none is.
std::unique_ptr<TGraphic> NewGraphicForFile(const String& FileName);

// What preparing the source's file takes in memory: its bytes and what decoding them needs beyond,
// from as few of its first bytes as tell it; 0 for a file that cannot be read or changed. Raises
// EReadStall for one whose reads stalled.
long long Probe(TFileSource& source, const TRasterDecoders& decoders, const TDrawRequest& request);

} // namespace platform
