/*
 * Lends page-mapped memory blocks to decodes and keeps returned ones mapped for reuse. BorrowArena
 * takes a fitting idle block off the pool's list or maps a new one, ReturnArena puts it back, and
 * FreeIdleArena unmaps it if it is still idle. The keeper's functions, where set, are told of
 * these moves. They are called on a copy of the keeper with the pool unlocked, since one that
 * frees a block through FreeIdleArena takes the same mutex.
 */
#include "JpegArena_p.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace platform::codecs {

namespace {

// dirty counts the bytes from base, in whole pages, that past loans may have written and that may
// still occupy memory.
struct Block {
    unsigned char* base;
    std::size_t size;
    std::size_t dirty;
};

struct Pool {
    std::mutex mutex;
    std::vector<Block*> idle;
    ArenaKeeper keeper {};
};

// Never destroyed: workers may decode until the program ends.
Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

std::atomic<long> g_maps { 0 };
std::atomic<void (*)(std::size_t)> g_loanObserver { nullptr };

std::size_t PageRounded(std::size_t bytes)
{
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

Block* Map(std::size_t size)
{
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    // A failed allocation gives null instead of throwing, so that the mapping can be released
    // first.
    auto* block = new (std::nothrow) Block { static_cast<unsigned char*>(base), size, 0 };
    if (!block) {
        ::munmap(base, size);
        return nullptr;
    }
    ++g_maps;
    return block;
}

void Unmap(Block* block)
{
    ::munmap(block->base, block->size);
    delete block;
}

ArenaKeeper Keeper()
{
    Pool& pool = ThePool();
    const std::lock_guard lock(pool.mutex);
    return pool.keeper;
}

} // namespace

ArenaLoan BorrowArena(std::size_t Bytes)
{
    const std::size_t size = PageRounded(std::max<std::size_t>(Bytes, 1));
    Pool& pool = ThePool();
    Block* block = nullptr;
    const ArenaKeeper keeper = Keeper();
    // Asked before the pool is locked: the keeper frees idle blocks under its own lock.
    const void* counted = keeper.counted ? keeper.counted() : nullptr;
    {
        // Unless the counted block fits, the smallest that does is taken: for 3 MB, an idle block
        // of 4 MB goes before one of 8 MB.
        const std::lock_guard lock(pool.mutex);
        auto best = pool.idle.end();
        for (auto at = pool.idle.begin(); at != pool.idle.end(); ++at) {
            if ((*at)->size < size)
                continue;
            // Another idle block taken instead would leave the counted one to be freed and
            // mapped again by the next decode.
            if (*at == counted) {
                best = at;
                break;
            }
            if (best == pool.idle.end() || (*at)->size < (*best)->size)
                best = at;
        }
        if (best != pool.idle.end()) {
            block = *best;
            pool.idle.erase(best);
        }
    }
    // A block of 8 MB with 6 MB dirty, lent for 4 MB, gives up the pages from 4 to 6 MB and keeps
    // its mapping. Sizes and dirty marks are whole pages, as madvise needs an aligned start.
    if (block) {
        // What this decode does not use goes back to the system, so that it holds no more than
        // it reserved.
        if (block->dirty > size) {
            ::madvise(block->base + size, block->dirty - size, MADV_DONTNEED);
            block->dirty = size;
        }
    } else {
        block = Map(size);
        if (!block)
            return {};
    }
    if (keeper.lent)
        keeper.lent(block);
    if (const auto observer = g_loanObserver.load())
        observer(Bytes);
    return { block->base, block->size, block->dirty, block };
}

void ReturnArena(const ArenaLoan& Loan, std::size_t Used)
{
    auto* block = static_cast<Block*>(Loan.block);
    if (!block)
        return;
    // The mark does not fall below the loan's: after a decode that used 1 MB of a block with 3 MB
    // dirty, 3 MB may still be resident.
    block->dirty = std::max(Loan.dirty, std::min(PageRounded(Used), block->size));
    // Once idle, another decode may borrow the block or the budget free it.
    const auto dirty = static_cast<long long>(block->dirty);
    Pool& pool = ThePool();
    ArenaKeeper keeper;
    {
        const std::lock_guard lock(pool.mutex);
        pool.idle.push_back(block);
        keeper = pool.keeper;
    }
    if (keeper.idle)
        keeper.idle(block, dirty);
}

void SetArenaKeeper(ArenaKeeper Keeper)
{
    Pool& pool = ThePool();
    const std::lock_guard lock(pool.mutex);
    pool.keeper = Keeper;
}

void EnlargeReservation(long long Bytes)
{
    if (const ArenaKeeper keeper = Keeper(); keeper.enlarge)
        keeper.enlarge(Bytes);
}

void ShrinkReservation(long long Bytes)
{
    if (const ArenaKeeper keeper = Keeper(); keeper.shrink)
        keeper.shrink(Bytes);
}

void FreeIdleArena(const void* Block)
{
    Pool& pool = ThePool();
    codecs::Block* found = nullptr;
    {
        const std::lock_guard lock(pool.mutex);
        // Only the address is compared, never followed, because the block may have been lent or
        // freed since the caller learned of it; then nothing happens.
        const auto at = std::find(pool.idle.begin(), pool.idle.end(), Block);
        if (at == pool.idle.end())
            return;
        found = *at;
        pool.idle.erase(at);
    }
    // Off the list, the block can no longer be borrowed, so it is unmapped without holding up the
    // pool.
    Unmap(found);
}

// Counts the mappings made so far; freeing a block does not lower it.
long ArenaMapCount()
{
    return g_maps;
}

void ObserveArenaLoans(void (*Observer)(std::size_t Bytes))
{
    g_loanObserver = Observer;
}

} // namespace platform::codecs
