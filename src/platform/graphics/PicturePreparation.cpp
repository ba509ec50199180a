#include "PicturePreparation_p.h"

#include "FileReads_p.h"
#include "FileSource_p.h"
#include "RasterDecoders_p.h"

namespace platform {

// What preparing a file takes in memory. A file that cannot be read needs nothing: its preparation
// fails at once; one whose read stalled fails here, rather than waiting again when it is prepared.
long long Probe(TFileSource& source, const TRasterDecoders& decoders, const TDrawRequest& request)
{
    try {
        const long long need = DecodeNeed(source, decoders, request.Width, request.Height);
        source.CheckUnchanged();
        return need;
    } catch (const EReadStall&) {
        throw;
    } catch (const EFOpenError&) {
        return 0;
    }
}

} // namespace platform
