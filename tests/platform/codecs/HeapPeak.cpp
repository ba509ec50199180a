/*
 * Defines the C allocation functions for the process, forwarding to glibc's own and keeping a
 * running total of heap bytes and its high mark. Blocks are added by Counted and taken off by
 * Uncounted or realloc; HeapPeakDuring resets the mark, runs the call and reads the mark back.
 * Both totals cover every thread, so measurements must not overlap.
 */
#include "HeapPeak.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_PEAK_COUNTED 0
#else
#define HEAP_PEAK_COUNTED 1
#endif

#if HEAP_PEAK_COUNTED
#include <malloc.h>

#include <cerrno>
#include <cstring>

extern "C" {
// glibc's own entry points; calling malloc from the replacement would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}
#endif

namespace codectest {

// Constant-initialised, so it is ready for allocations made before any constructor runs.
std::atomic<std::size_t> current { 0 };

namespace {

std::atomic<std::size_t> peak { 0 };

[[maybe_unused]] void* Counted(void* block)
{
#if HEAP_PEAK_COUNTED
    if (block) {
        // Counts the usable size, not the requested one, because free can ask for the same figure
        // again.
        const std::size_t now = current.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
        std::size_t seen = peak.load();
        // A failed exchange reloads seen, so a higher mark set by another thread is kept.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
    }
#endif
    return block;
}

[[maybe_unused]] void Uncounted(void* block)
{
#if HEAP_PEAK_COUNTED
    if (block)
        current.fetch_sub(malloc_usable_size(block));
#endif
}

} // namespace

bool HeapCounted()
{
    return HEAP_PEAK_COUNTED;
}

std::size_t HeapPeakDuring(const std::function<void()>& call)
{
    const std::size_t before = current.load();
    // Starting at before keeps the result from going below 0, even if call only frees.
    peak.store(before);
    call();
    return peak.load() - before;
}

std::size_t HeapInUse()
{
    return current.load();
}

} // namespace codectest

#if HEAP_PEAK_COUNTED
extern "C" {

void* malloc(std::size_t size)
{
    return codectest::Counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size)
{
    return codectest::Counted(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size)
{
    // Read first, since the block may be gone after the call.
    const std::size_t before = block ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (!moved && size != 0)
        return nullptr; // the block is kept as it was
    // Taken off before the new size is added, so that the peak never includes both: growing from
    // 1000 to 3000 usable bytes raises the total by 2000.
    codectest::current.fetch_sub(before);
    return codectest::Counted(moved);
}

void free(void* block)
{
    // The size can only be read while the block is still allocated.
    codectest::Uncounted(block);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    return codectest::Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return codectest::Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
    *block = codectest::Counted(__libc_memalign(alignment, size));
    return *block || size == 0 ? 0 : ENOMEM;
}

} // extern "C"
#endif
