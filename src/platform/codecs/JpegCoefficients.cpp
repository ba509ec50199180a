#include "JpegCoefficients_p.h"

#include <jerror.h>

#include <algorithm>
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
    std::size_t offset = 0;
    CoefficientArray* next = nullptr;
};

namespace {

CoefficientMemory& MemoryOf(j_common_ptr cinfo)
{
    return static_cast<JpegClient*>(cinfo->client_data)->coefficients;
}

std::size_t RowBytes(const CoefficientArray& array)
{
    return static_cast<std::size_t>(array.blocksPerRow) * sizeof(JBLOCK);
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

void RealizeArrays(j_common_ptr cinfo)
{
    CoefficientMemory& memory = MemoryOf(cinfo);
    // The virtual sample arrays stay libjpeg's.
    (*memory.librarysRealize)(cinfo);
    if (!memory.arrays || memory.loan.block)
        return;
    std::size_t total = 0;
    for (CoefficientArray* array = memory.arrays; array; array = array->next) {
        array->offset = total;
        total += RowBytes(*array) * array->rowCount;
    }
    // libjpeg's own manager would want a temporary file past its limit.
    if (total > static_cast<std::size_t>(cinfo->mem->max_memory_to_use))
        ERREXIT(cinfo, JERR_NO_BACKING_STORE);
    memory.loan = BorrowArena(total);
    if (!memory.loan.base)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    memory.used = total;
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    const bool matched
        = cinfo->is_decompressor && MatchesComponents(*dinfo, memory.arrays, memory.arrayCount);
    int index = 0;
    for (CoefficientArray* array = memory.arrays; array; array = array->next, ++index) {
        array->rows = static_cast<JBLOCKARRAY>(
            (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, array->rowCount * sizeof(JBLOCKROW)));
        for (JDIMENSION row = 0; row < array->rowCount; ++row)
            array->rows[row]
                = reinterpret_cast<JBLOCKROW>(memory.loan.base + array->offset + row * RowBytes(*array));
        array->component = matched ? index : -1;
        array->zeroing = array->preZero && !(matched && (memory.dcOnly >> index & 1u));
    }
}

// As libjpeg's own: a writer goes row after row, a reader may look ahead and sees zeros there.
JBLOCKARRAY AccessArray(
    j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION startRow, JDIMENSION rowCount, boolean writable)
{
    auto* array = reinterpret_cast<CoefficientArray*>(handle);
    const JDIMENSION endRow = startRow + rowCount;
    if (endRow > array->rowCount || rowCount > array->maxAccess || !array->rows)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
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
    return array->rows + startRow;
}

} // namespace

CoefficientMemory::~CoefficientMemory()
{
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

void CoefficientMemory::ZeroWhereUnwritten(j_decompress_ptr cinfo)
{
    for (CoefficientArray* array = arrays; array; array = array->next)
        if (!array->zeroing && array->component >= 0 && cinfo->coef_bits
            && cinfo->coef_bits[array->component][0] < 0) {
            ZeroRows(*this, *array, 0, array->firstUndefinedRow);
            array->zeroing = true;
        }
}

} // namespace platform::codecs
