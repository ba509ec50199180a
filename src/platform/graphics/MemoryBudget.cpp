/*
 * Accounts for kept decodes, idle decoder buffers and decodes in flight against one capacity,
 * dropping held entries from the old end of a recency list when room is needed. The public calls
 * that touch the counts lock FMutex; the private ones expect it locked. Reserving waits on
 * FReleased until Fits agrees, then AddReservation raises the total and trims what is held;
 * Release lowers it and wakes the waiters. FThreads records how much each thread reserved and
 * which idle buffers lie inside that, so that their bytes are counted once.
 */
#include "MemoryBudget_p.h"

#include "UsableCpus_p.h"

#include <utility>

namespace platform {

TMemoryBudget& TMemoryBudget::Instance()
{
    // Never destroyed: a worker ending its job while the program exits still gives back to it.
    static auto* budget = new TMemoryBudget;
    return *budget;
}

// One or two CPUs give 96 MiB and three give 144; from four on, 4 * 48 = 192 exceeds the cap, so
// 160 applies.
long long TMemoryBudget::DefaultCapacity()
{
    // Two at least: the window's own decodes beside one worker's.
    return std::min(kDefaultCapacity, std::max(2, UsableCpuCount()) * kCapacityPerCore);
}

long long TMemoryBudget::Capacity() const
{
    const std::lock_guard lock(FMutex);
    return FCapacity;
}

void TMemoryBudget::SetCapacity(long long Bytes)
{
    const std::lock_guard lock(FMutex);
    FCapacity = std::max(Bytes, 0LL);
    Trim();
}

long long TMemoryBudget::Held() const
{
    const std::lock_guard lock(FMutex);
    return FHeld;
}

long long TMemoryBudget::Reserved() const
{
    const std::lock_guard lock(FMutex);
    return FReserved;
}

TMemoryBudget::THeld* TMemoryBudget::Find(const TKey& key)
{
    const auto found = FIndex.find(key);
    if (found == FIndex.end())
        return nullptr;
    // Splicing moves the node without invalidating iterators, so FIndex stays right as it is.
    FOrder.splice(FOrder.begin(), FOrder, found->second);
    return &*found->second;
}

void TMemoryBudget::Unlink(TList::iterator at)
{
    FHeld -= at->size;
    FIndex.erase(at->key);
    FOrder.erase(at);
}

// Copies free and owner first, since Unlink destroys the node they live in. The callback runs with
// FMutex locked, so it must not call the budget.
void TMemoryBudget::Drop(TList::iterator at)
{
    const auto free = at->free;
    const void* owner = at->key.owner;
    Unlink(at);
    if (free)
        free(owner);
}

void TMemoryBudget::Trim()
{
    while (!FOrder.empty() && FHeld + FReserved > FCapacity)
        Drop(std::prev(FOrder.end()));
}

bool TMemoryBudget::Hold(THeld held)
{
    if (const auto found = FIndex.find(held.key); found != FIndex.end())
        Drop(found->second);
    // What could never fit is not held, and does not push out what does.
    if (held.size + FReserved > FCapacity)
        return false;
    FHeld += held.size;
    FOrder.push_front(std::move(held));
    FIndex[FOrder.front().key] = FOrder.begin();
    // The new entry is at the front and fits beside the reservations by itself, so Trim drops only
    // older ones.
    Trim();
    return true;
}

void TMemoryBudget::HoldDecode(const void* Owner, const QImage& Image)
{
    if (Image.isNull())
        return;
    const std::lock_guard lock(FMutex);
    // A held 800 x 600 stays for a new 400 x 300, but a 400 x 900 replaces it, being taller.
    if (const THeld* held = Find({ Owner, TKind::Decode });
        held && held->image.width() >= Image.width() && held->image.height() >= Image.height())
        return;
    Hold({ { Owner, TKind::Decode }, Image, static_cast<long long>(Image.sizeInBytes()) });
}

QImage TMemoryBudget::Decode(const void* Owner)
{
    const std::lock_guard lock(FMutex);
    const THeld* held = Find({ Owner, TKind::Decode });
    return held ? held->image : QImage();
}

void TMemoryBudget::Forget(const void* Owner)
{
    const std::lock_guard lock(FMutex);
    if (const auto found = FIndex.find({ Owner, TKind::Decode }); found != FIndex.end())
        Drop(found->second);
}

long long TMemoryBudget::TThreadUse::Uncovered() const
{
    long long covering = reserved;
    for (const TSpare& spare : covered)
        covering -= spare.size;
    return covering;
}

void TMemoryBudget::HoldSpare(const void* Owner, long long Bytes, void (*Free)(const void*))
{
    const std::lock_guard lock(FMutex);
    TThreadUse& use = FThreads[std::this_thread::get_id()];
    // Returned by the thread's decode while its reservation lasts, it is still inside it.
    if (Bytes <= use.Uncovered()) {
        use.covered.push_back({ Owner, Bytes, Free });
        return;
    }
    if (!HoldSpare({ Owner, Bytes, Free }))
        Free(Owner);
}

bool TMemoryBudget::HoldSpare(const TSpare& spare)
{
    // Told again, it is the same memory: not freed.
    if (const auto found = FIndex.find({ spare.owner, TKind::Spare }); found != FIndex.end())
        Unlink(found->second);
    // Hold drops an entry with an equal key, which would free its memory; the Unlink above
    // prevents that.
    return Hold({ { spare.owner, TKind::Spare }, QImage(), spare.size, spare.free });
}

void TMemoryBudget::TakeSpare(const void* Owner)
{
    const std::lock_guard lock(FMutex);
    if (const auto found = FIndex.find({ Owner, TKind::Spare }); found != FIndex.end())
        Unlink(found->second);
    // Taken off the threads' lists before HoldCovered runs, or memory now in use could be held and
    // freed. Another thread's reservation may have been covering it.
    const auto isOwner = [Owner](const TSpare& spare) { return spare.owner == Owner; };
    for (auto& [thread, use] : FThreads)
        std::erase_if(use.covered, isOwner);
    // The reservation covers what its decode took; other spare memory it covered is held again.
    HoldCovered(FThreads[std::this_thread::get_id()]);
}

const void* TMemoryBudget::CoveredSpare() const
{
    const std::lock_guard lock(FMutex);
    const auto found = FThreads.find(std::this_thread::get_id());
    return found == FThreads.end() || found->second.covered.empty() ? nullptr
                                                                    : found->second.covered.front().owner;
}

// A thread with nothing reserved that asks for 50, with idle buffers of 60 (newest) and 30, skips
// the 60 and moves the 30 inside: FHeld falls by 30 and 20 stay uncovered.
void TMemoryBudget::AddReservation(long long Bytes)
{
    FReserved += Bytes;
    TThreadUse& use = FThreads[std::this_thread::get_id()];
    use.reserved += Bytes;
    // The decode may well take the spare memory last let go of: it is counted inside the
    // reservation instead of beside it. Should the decode take other memory, it is held again.
    for (auto at = FOrder.begin(); at != FOrder.end(); ++at)
        if (at->key.kind == TKind::Spare && at->size <= use.Uncovered()) {
            use.covered.push_back({ at->key.owner, at->size, at->free });
            Unlink(at);
            break;
        }
    Trim();
}

void TMemoryBudget::HoldCovered(TThreadUse& use)
{
    for (const TSpare& spare : std::exchange(use.covered, {}))
        if (!HoldSpare(spare))
            spare.free(spare.owner);
}

// Held bytes are left out, as Trim makes them give way. With a capacity of 160, a first 200
// passes, and a later 10 waits until it is released.
bool TMemoryBudget::Fits(long long Bytes) const
{
    return FReserved == 0 || FReserved + Bytes <= FCapacity;
}

bool TMemoryBudget::TryReserve(long long Bytes)
{
    const std::lock_guard lock(FMutex);
    if (!Fits(Bytes))
        return false;
    AddReservation(Bytes);
    return true;
}

void TMemoryBudget::Reserve(long long Bytes)
{
    std::unique_lock lock(FMutex);
    FReleased.wait(lock, [&] { return Fits(Bytes); });
    AddReservation(Bytes);
}

// Two threads with 80 each of 160 both ask for 40 more: the first gives back its 80 and waits for
// 120; the second, now at 80 + 40, goes ahead, and its release lets the first in.
void TMemoryBudget::Enlarge(long long Bytes)
{
    std::unique_lock lock(FMutex);
    if (Fits(Bytes)) {
        AddReservation(Bytes);
        return;
    }
    TThreadUse& use = FThreads[std::this_thread::get_id()];
    const long long wanted = use.reserved + Bytes;
    FReserved -= use.reserved;
    use.reserved = 0;
    HoldCovered(use);
    FReleased.notify_all();
    FReleased.wait(lock, [&] { return Fits(wanted); });
    AddReservation(wanted);
}

void TMemoryBudget::Release(long long Bytes)
{
    {
        const std::lock_guard lock(FMutex);
        // Lowered before HoldCovered, whose Hold refuses what does not fit beside FReserved.
        FReserved -= Bytes;
        if (const auto found = FThreads.find(std::this_thread::get_id()); found != FThreads.end()) {
            TThreadUse& use = found->second;
            use.reserved -= Bytes;
            if (use.reserved <= 0) {
                use.reserved = 0;
                HoldCovered(use);
            }
        }
    }
    FReleased.notify_all();
}

TBudgetReservation::TBudgetReservation(long long Bytes)
    : FBytes(Bytes)
{
    if (FBytes > 0)
        TMemoryBudget::Instance().Reserve(FBytes);
}

// Release lowers the calling thread's share, so destroy this on the thread that built it.
TBudgetReservation::~TBudgetReservation()
{
    if (FBytes > 0)
        TMemoryBudget::Instance().Release(FBytes);
}

} // namespace platform
