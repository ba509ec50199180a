#pragma once
// libjpeg's whole-image coefficient buffers (a progressive file's, or a multi-scan one's) laid out
// in a block borrowed from the arena instead of memory of their own. Like libjpeg's own buffers
// they read zero where no scan wrote. Without block smoothing the components whose output reads
// the DC alone keep their DCs alone, one coefficient per block, which are not zeroed: the first
// DC scan sets every block's DC.

#include "JpegArena_p.h"

#include <cstdio> // before jpeglib.h, which uses FILE

#include <jpeglib.h>

namespace platform::codecs {

struct CoefficientArray;

class CoefficientMemory {
public:
    CoefficientMemory() = default;
    CoefficientMemory(const CoefficientMemory&) = delete;
    CoefficientMemory& operator=(const CoefficientMemory&) = delete;
    // Gives the block back; after jpeg_destroy_decompress.
    ~CoefficientMemory();

    // Takes over cinfo's virtual block arrays; right after jpeg_create_decompress. The hooks find
    // this through cinfo->client_data, which must point to a JpegClient.
    void Install(j_decompress_ptr cinfo);
    // Before jpeg_start_decompress: the output of these components (bit c for component c)
    // reads nothing of their coefficients but the DC.
    void SetDcOnly(unsigned Components);
    // Once the scans to output are consumed: zeroes the buffer of every DC-only component
    // that no DC scan reached, so that it shows as libjpeg shows it.
    void ZeroWhereUnwritten(j_decompress_ptr cinfo);

    // Set by the hooks when a decode fails on a request that DCs alone cannot serve: an AC
    // refinement scan, which reads the AC coefficients earlier scans set, or more rows at once
    // than libjpeg asks without block smoothing. Set before the decode, every component keeps
    // whole blocks.
    bool wantsWholeBlocks = false;
    // Whether the decode's reservation counted the DCs alone of the components read at 1 x 1
    // (ReservedAsDcs); a decode that takes whole blocks for them asks for the difference first.
    bool reservedAsDcs = false;

    // The hooks' state, under libjpeg's calls.
    void (*librarysRealize)(j_common_ptr) = nullptr;
    CoefficientArray* arrays = nullptr; // in the order libjpeg asked for them
    int arrayCount = 0;
    unsigned dcOnly = 0;
    ArenaLoan loan;
    std::size_t used = 0;
    // What the decode added to its reservation, for the block it took, given back with it.
    long long enlarged = 0;
};

// Whether DC-only components keep their DCs alone (the default) or whole blocks, for checks.
void UseDcStores(bool Use);

// What client_data of a decoder that uses a CoefficientMemory points to.
struct JpegClient {
    CoefficientMemory coefficients;
};

} // namespace platform::codecs
