#pragma once
// Blocks of memory for libjpeg's whole-image coefficient buffers, kept between decodes: a decode
// after another neither maps fresh pages, which the kernel would fault in and zero one by one,
// nor unmaps them after. A block is lent to one decode at a time or lies idle; a keeper (the
// process's memory budget) is told of the idle ones and frees them when it needs the room.

#include <cstddef>

namespace platform::codecs {

struct ArenaLoan {
    unsigned char* base = nullptr;
    std::size_t size = 0;
    // The bytes from base on that may hold an earlier decode's data; past them the block reads 0.
    std::size_t dirty = 0;
    void* block = nullptr;
};

// Lends the idle block the keeper says the calling thread's decode counted on, when it holds
// Bytes; otherwise the smallest idle block of at least Bytes, or a new one. base is null when the
// system has no memory for it.
ArenaLoan BorrowArena(std::size_t Bytes);
// Takes the block back from a decode that wrote no more than its first Used bytes.
void ReturnArena(const ArenaLoan& Loan, std::size_t Used);

struct ArenaKeeper {
    // A block became idle, holding Bytes of memory; FreeIdleArena lets go of it.
    void (*idle)(const void* Block, long long Bytes);
    // A block was lent: an idle one, or one mapped anew while none idle was large enough.
    void (*lent)(const void* Block);
    // The calling thread's decode needs Bytes more than its reservation counted: returns once
    // they fit. shrink gives them back.
    void (*enlarge)(long long Bytes);
    void (*shrink)(long long Bytes);
    // The idle block the calling thread's reservation counted, if any.
    const void* (*counted)();
};
void SetArenaKeeper(ArenaKeeper Keeper);
// Through the keeper, when there is one.
void EnlargeReservation(long long Bytes);
void ShrinkReservation(long long Bytes);
// Unmaps the block unless it has been lent again meanwhile.
void FreeIdleArena(const void* Block);

// How many blocks were mapped so far, for measurements and checks.
long ArenaMapCount();
// For checks: Observer is told of the bytes asked for by each loan as it is made (null: none).
void ObserveArenaLoans(void (*Observer)(std::size_t Bytes));

} // namespace platform::codecs
