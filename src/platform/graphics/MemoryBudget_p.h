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
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

class TMemoryBudget {
public:
    // The process's budget; others are for checks.
    static TMemoryBudget& Instance();
    TMemoryBudget() = default;
    TMemoryBudget(const TMemoryBudget&) = delete;
    TMemoryBudget& operator=(const TMemoryBudget&) = delete;
    // By default room for a large decode in flight per core this process may use (two at least),
    // up to what keeps the process within its memory bound however many cores there are.
    static constexpr long long kCapacityPerCore = 48LL << 20;
    static constexpr long long kDefaultCapacity = 160LL << 20;
    static long long DefaultCapacity();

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

    // Memory a decoder keeps idle to use again (its large buffers), freed by Free(Owner) when the
    // room is wanted. It belongs to the calling thread: while that thread has a reservation, the
    // reservation covers it (its decode reuses it), and it is held like the rest otherwise.
    // TakeSpare: it is in use again, neither held nor to be freed here; the other spare memory
    // the thread's reservation covered is held again, as its decode did not take it.
    void HoldSpare(const void* Owner, long long Bytes, void (*Free)(const void*));
    void TakeSpare(const void* Owner);
    // The spare memory the calling thread's reservation counted (null: none), which its decode
    // should take rather than other spare memory, so that what is counted is what is used.
    const void* CoveredSpare() const;

    // Reserves the working memory of a decode about to start: true when it fits beside the
    // other reservations (what is held makes room), or when nothing else is reserved, so that
    // one decode always runs. Every successful reservation is released once.
    bool TryReserve(long long Bytes);
    // The same, waiting until the reservation fits.
    void Reserve(long long Bytes);
    void Release(long long Bytes);
    // Adds Bytes to the calling thread's reservation (which may be none), waiting until the
    // whole fits as Reserve does. While it waits the thread holds none of its own, so that
    // decodes that all grow never wait for each other. Release gives the Bytes back.
    void Enlarge(long long Bytes);

private:
    enum class TKind { Decode, Spare };
    struct TKey {
        const void* owner;
        TKind kind;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const
        {
            return std::hash<const void*>()(key.owner) * 2 + static_cast<std::size_t>(key.kind);
        }
    };
    struct THeld {
        TKey key;
        QImage image;
        long long size = 0;
        void (*free)(const void*) = nullptr;
    };
    using TList = std::list<THeld>;
    struct TSpare {
        const void* owner;
        long long size;
        void (*free)(const void*);
    };
    // A thread's reservations and the spare memory inside them, which no decode uses yet.
    struct TThreadUse {
        long long reserved = 0;
        std::vector<TSpare> covered;
        long long Uncovered() const;
    };

    // False when it could never fit, and is not held.
    bool Hold(THeld held);
    THeld* Find(const TKey& key);
    void Unlink(TList::iterator at);
    void Drop(TList::iterator at);
    // Lets go of the least recently used until what is held and reserved fits.
    void Trim();

    bool Fits(long long Bytes) const;
    void AddReservation(long long Bytes);
    bool HoldSpare(const TSpare& spare);
    // The spare memory a thread's reservations covered is held again.
    void HoldCovered(TThreadUse& use);

    mutable std::mutex FMutex;
    std::condition_variable FReleased;
    long long FCapacity = DefaultCapacity();
    long long FHeld = 0;
    long long FReserved = 0;
    // Most recently used first.
    TList FOrder;
    std::unordered_map<TKey, TList::iterator, TKeyHash> FIndex;
    std::unordered_map<std::thread::id, TThreadUse> FThreads;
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
