#include "PicturePreparation_p.h"

#include "FileSource_p.h"
#include "RasterDecoders_p.h"

namespace platform {

// What preparing a file takes in memory. A file that cannot be read needs nothing: its preparation
// fails at once.
long long Probe(const String& file, const TRasterDecoders& decoders, const TDrawRequest& request)
{
    try {
        TFileSource source(file);
        return DecodeNeed(source, decoders, request.Width, request.Height);
    } catch (const EFOpenError&) {
        return 0;
    }
}

} // namespace platform
