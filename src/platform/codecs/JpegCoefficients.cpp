#include "JpegCoefficients_p.h"

#include <jerror.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform::codecs {

// Stands for libjpeg's own jvirt_barray_control, which only its memory manager looks into; these
// are handed out and taken back by the hooks below alone.
struct CoefficientArray {
    JBLOCKARRAY rows = nullptr;
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rowCount = 0;
    JDIMENSION maxAccess = 0;
    JDIMENSION firstUndefinedRow = 0;
    bool preZero = false;
    bool zeroing = false;
    int component = -1; // once realized, when libjpeg's requests match the components
    // A component whose output reads the DC alone keeps one coefficient per block in the arena;
    // libjpeg gets whole blocks from scratch rows, filled from those DCs and written back.
    bool dcStore = false;
    JBLOCKARRAY scratch = nullptr; // capacity rows of blocksPerRow blocks
    JDIMENSION capacity = 0;
    JDIMENSION handedRow = 0; // the rows in scratch: [handedRow, handedRow + handedCount)
    JDIMENSION handedCount = 0;
    std::size_t offset = 0;
    CoefficientArray* next = nullptr;
};

namespace {

CoefficientMemory& MemoryOf(j_common_ptr cinfo)
{
    return static_cast<JpegClient*>(cinfo->client_data)->coefficients;
}

std::atomic<bool> g_dcStores { true };

constexpr std::size_t kBlockAlignment = 64;

std::size_t RowBytes(JDIMENSION blocksPerRow, bool dcs)
{
    return static_cast<std::size_t>(blocksPerRow) * (dcs ? sizeof(JCOEF) : sizeof(JBLOCK));
}

std::size_t RowBytes(const CoefficientArray& array)
{
    return RowBytes(array.blocksPerRow, array.dcStore);
}

// libjpeg's SIMD code loads whole blocks aligned.
std::size_t Aligned(std::size_t offset)
{
    return (offset + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
}

JCOEF* DcRow(const CoefficientArray& array, JDIMENSION row)
{
    return reinterpret_cast<JCOEF*>(array.rows[row]);
}

JDIMENSION RoundedUp(JDIMENSION value, int multiple)
{
    const auto m = static_cast<JDIMENSION>(multiple);
    return (value + m - 1) / m * m;
}

// Zeroes rows [from, to) where an earlier decode may have left data; the rest reads 0 already.
void ZeroRows(const CoefficientMemory& memory, const CoefficientArray& array, JDIMENSION from, JDIMENSION to)
{
    const std::size_t rowBytes = RowBytes(array);
    for (JDIMENSION row = from; row < to; ++row) {
        const std::size_t start = array.offset + row * rowBytes;
        if (start >= memory.loan.dirty)
            return;
        std::memset(array.rows[row], 0, std::min(rowBytes, memory.loan.dirty - start));
    }
}

jvirt_barray_ptr RequestArray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow,
    JDIMENSION rowCount, JDIMENSION maxAccess)
{
    if (pool != JPOOL_IMAGE)
        ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    CoefficientMemory& memory = MemoryOf(cinfo);
    auto* array = static_cast<CoefficientArray*>(
        (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(CoefficientArray)));
    *array = CoefficientArray {};
    array->blocksPerRow = blocksPerRow;
    array->rowCount = rowCount;
    array->maxAccess = maxAccess;
    array->preZero = preZero != FALSE;
    CoefficientArray** last = &memory.arrays;
    while (*last)
        last = &(*last)->next;
    *last = array;
    ++memory.arrayCount;
    return reinterpret_cast<jvirt_barray_ptr>(array);
}

// libjpeg asks for one array per component, in order, of the component's blocks rounded up to
// whole MCUs; anything else is zeroed as libjpeg's own would be.
bool MatchesComponents(const jpeg_decompress_struct& cinfo, const CoefficientArray* array, int count)
{
    if (count != cinfo.num_components)
        return false;
    for (int c = 0; c < count; ++c, array = array->next) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        if (array->blocksPerRow != RoundedUp(component.width_in_blocks, component.h_samp_factor)
            || array->rowCount != RoundedUp(component.height_in_blocks, component.v_samp_factor))
            return false;
    }
    return true;
}

// Without block smoothing libjpeg reads and writes one iMCU row of a component at a time.
bool KeepsDcsOnly(const CoefficientMemory& memory, const jpeg_decompress_struct& cinfo, int component)
{
    return g_dcStores && !memory.wantsWholeBlocks && !cinfo.do_block_smoothing
        && (memory.dcOnly >> component & 1u);
}

void RealizeArrays(j_common_ptr cinfo)
{
    CoefficientMemory& memory = MemoryOf(cinfo);
    // The virtual sample arrays stay libjpeg's.
    (*memory.librarysRealize)(cinfo);
    if (!memory.arrays || memory.loan.block)
        return;
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    const bool matched
        = cinfo->is_decompressor && MatchesComponents(*dinfo, memory.arrays, memory.arrayCount);
    std::size_t total = 0;
    // What the decode's reservation counted, which may be the DCs alone where the decode finds it
    // needs whole blocks after all.
    std::size_t counted = 0;
    int index = 0;
    for (CoefficientArray* array = memory.arrays; array; array = array->next, ++index) {
        array->component = matched ? index : -1;
        array->dcStore = matched && KeepsDcsOnly(memory, *dinfo, index);
        array->offset = Aligned(total);
        total = array->offset + RowBytes(*array) * array->rowCount;
        const bool countedAsDcs = memory.reservedAsDcs && matched && dinfo->progressive_mode
            && dinfo->comp_info[index].DCT_scaled_size == 1;
        counted = Aligned(counted) + RowBytes(array->blocksPerRow, countedAsDcs) * array->rowCount;
    }
    // libjpeg's own manager would want a temporary file past its limit.
    if (total > static_cast<std::size_t>(cinfo->mem->max_memory_to_use))
        ERREXIT(cinfo, JERR_NO_BACKING_STORE);
    if (total > counted) {
        EnlargeReservation(static_cast<long long>(total - counted));
        memory.enlarged = static_cast<long long>(total - counted);
    }
    memory.loan = BorrowArena(total);
    if (!memory.loan.base)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    memory.used = total;
    for (CoefficientArray* array = memory.arrays; array; array = array->next) {
        array->rows = static_cast<JBLOCKARRAY>(
            (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, array->rowCount * sizeof(JBLOCKROW)));
        for (JDIMENSION row = 0; row < array->rowCount; ++row)
            array->rows[row]
                = reinterpret_cast<JBLOCKROW>(memory.loan.base + array->offset + row * RowBytes(*array));
        // An AC refinement scan reads the AC coefficients of whole blocks, even of a component
        // whose output reads the DC alone.
        array->zeroing = array->preZero && !array->dcStore;
        if (array->dcStore) {
            array->capacity = static_cast<JDIMENSION>(dinfo->comp_info[array->component].v_samp_factor);
            array->scratch
                = (*cinfo->mem->alloc_barray)(cinfo, JPOOL_IMAGE, array->blocksPerRow, array->capacity);
        }
    }
}

// Keeps the DCs of the rows handed out last, then hands out rows [startRow, startRow + rowCount)
// of whole blocks with those DCs and no AC.
JBLOCKARRAY HandOutDcRows(CoefficientArray& array, JDIMENSION startRow, JDIMENSION rowCount)
{
    for (JDIMENSION row = 0; row < array.handedCount; ++row) {
        JCOEF* dcs = DcRow(array, array.handedRow + row);
        for (JDIMENSION block = 0; block < array.blocksPerRow; ++block)
            dcs[block] = array.scratch[row][block][0];
    }
    for (JDIMENSION row = 0; row < rowCount; ++row) {
        const JCOEF* dcs = DcRow(array, startRow + row);
        std::memset(array.scratch[row], 0, array.blocksPerRow * sizeof(JBLOCK));
        for (JDIMENSION block = 0; block < array.blocksPerRow; ++block)
            array.scratch[row][block][0] = dcs[block];
    }
    array.handedRow = startRow;
    array.handedCount = rowCount;
    return array.scratch;
}

bool IsAcRefinement(const jpeg_decompress_struct& cinfo)
{
    return cinfo.Ss > 0 && cinfo.Ah > 0;
}

// As libjpeg's own: a writer goes row after row, a reader may look ahead and sees zeros there.
JBLOCKARRAY AccessArray(
    j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION startRow, JDIMENSION rowCount, boolean writable)
{
    auto* array = reinterpret_cast<CoefficientArray*>(handle);
    const JDIMENSION endRow = startRow + rowCount;
    if (endRow > array->rowCount || rowCount > array->maxAccess || !array->rows)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    // An AC refinement scan reads which coefficients are already nonzero.
    if (array->dcStore
        && (rowCount > array->capacity
            || (writable && IsAcRefinement(*reinterpret_cast<j_decompress_ptr>(cinfo))))) {
        MemoryOf(cinfo).wantsWholeBlocks = true;
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    }
    if (array->firstUndefinedRow < endRow) {
        JDIMENSION undefinedRow = array->firstUndefinedRow;
        if (undefinedRow < startRow) {
            if (writable)
                ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
            undefinedRow = startRow;
        }
        if (!writable && !array->preZero)
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
        if (writable)
            array->firstUndefinedRow = endRow;
        if (array->zeroing || !writable)
            ZeroRows(MemoryOf(cinfo), *array, undefinedRow, endRow);
    }
    return array->dcStore ? HandOutDcRows(*array, startRow, rowCount) : array->rows + startRow;
}

} // namespace

CoefficientMemory::~CoefficientMemory()
{
    // First, so that the idle block is held beside what is left of the reservation, not inside it.
    if (enlarged > 0)
        ShrinkReservation(enlarged);
    ReturnArena(loan, used);
}

void CoefficientMemory::Install(j_decompress_ptr cinfo)
{
    librarysRealize = cinfo->mem->realize_virt_arrays;
    cinfo->mem->request_virt_barray = RequestArray;
    cinfo->mem->realize_virt_arrays = RealizeArrays;
    cinfo->mem->access_virt_barray = AccessArray;
}

void CoefficientMemory::SetDcOnly(unsigned Components)
{
    dcOnly = Components;
}

void UseDcStores(bool Use)
{
    g_dcStores = Use;
}

void CoefficientMemory::ZeroWhereUnwritten(j_decompress_ptr cinfo)
{
    for (CoefficientArray* array = arrays; array; array = array->next)
        if (!array->zeroing && array->component >= 0 && cinfo->coef_bits
            && cinfo->coef_bits[array->component][0] < 0) {
            ZeroRows(*this, *array, 0, array->firstUndefinedRow);
            array->zeroing = true;
            // What scratch holds of those rows goes too.
            array->handedCount = 0;
        }
}

} // namespace platform::codecs
