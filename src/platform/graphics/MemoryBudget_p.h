#pragma once
// One memory budget for the whole process: the larger decodes that pictures may keep for a while,
// and the working memory of the decodes in flight (with the files their formats hold whole). What is held
// goes, least recently used first, when something new needs the room; a decode in flight is never taken back,
// so holding gives way to decoding.

#include <QImage>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {

class TMemoryBudget {
public:
    // The process's budget; others are for checks.
    static TMemoryBudget& Instance();
    TMemoryBudget() = default;
    TMemoryBudget(const TMemoryBudget&) = delete;
    TMemoryBudget& operator=(const TMemoryBudget&) = delete;
    static constexpr long long kDefaultCapacity = 192LL << 20;

    long long Capacity() const;
    // A smaller capacity lets go of what no longer fits at once.
    void SetCapacity(long long Bytes);
    // What is held and what decodes in flight have reserved, in bytes.
    long long Held() const;
    long long Reserved() const;

    // Keeps Owner's decode while the budget has room; a decode replaces a smaller one of the same
    // owner and gives way to a larger one already held.
    void HoldDecode(const void* Owner, const QImage& Image);
    // What is still held for Owner (null when nothing); counts as a use.
    QImage Decode(const void* Owner);
    // Lets go of everything held for Owner.
    void Forget(const void* Owner);

    // Reserves the working memory of a decode about to start: true when it fits beside the
    // other reservations (what is held makes room), or when nothing else is reserved, so that
    // one decode always runs. Every successful reservation is released once.
    bool TryReserve(long long Bytes);
    // The same, waiting until the reservation fits.
    void Reserve(long long Bytes);
    void Release(long long Bytes);

private:
    struct THeld {
        const void* owner;
        QImage image;
        long long size = 0;
    };
    using TList = std::list<THeld>;

    void Hold(THeld held);
    THeld* Find(const void* owner);
    void Drop(TList::iterator at);
    // Lets go of the least recently used until what is held and reserved fits.
    void Trim();

    bool Fits(long long Bytes) const;

    mutable std::mutex FMutex;
    std::condition_variable FReleased;
    long long FCapacity = kDefaultCapacity;
    long long FHeld = 0;
    long long FReserved = 0;
    // Most recently used first.
    TList FOrder;
    std::unordered_map<const void*, TList::iterator> FIndex;
};

// The working memory of one decode, reserved in the process's budget for as long as this lives
// (waiting for room first); nothing for 0 bytes.
class TBudgetReservation {
public:
    explicit TBudgetReservation(long long Bytes);
    ~TBudgetReservation();
    TBudgetReservation(const TBudgetReservation&) = delete;
    TBudgetReservation& operator=(const TBudgetReservation&) = delete;

private:
    long long FBytes;
};

} // namespace platform
