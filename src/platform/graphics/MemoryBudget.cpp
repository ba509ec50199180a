#include "MemoryBudget_p.h"

namespace platform {

TMemoryBudget& TMemoryBudget::Instance()
{
    static TMemoryBudget budget;
    return budget;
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

TMemoryBudget::THeld* TMemoryBudget::Find(const void* owner)
{
    const auto found = FIndex.find(owner);
    if (found == FIndex.end())
        return nullptr;
    FOrder.splice(FOrder.begin(), FOrder, found->second);
    return &*found->second;
}

void TMemoryBudget::Drop(TList::iterator at)
{
    FHeld -= at->size;
    FIndex.erase(at->owner);
    FOrder.erase(at);
}

void TMemoryBudget::Trim()
{
    while (!FOrder.empty() && FHeld + FReserved > FCapacity)
        Drop(std::prev(FOrder.end()));
}

void TMemoryBudget::Hold(THeld held)
{
    if (const auto found = FIndex.find(held.owner); found != FIndex.end())
        Drop(found->second);
    // What could never fit is not held, and does not push out what does.
    if (held.size + FReserved > FCapacity)
        return;
    FHeld += held.size;
    FOrder.push_front(std::move(held));
    FIndex[FOrder.front().owner] = FOrder.begin();
    Trim();
}

void TMemoryBudget::HoldDecode(const void* Owner, const QImage& Image)
{
    if (Image.isNull())
        return;
    const std::lock_guard lock(FMutex);
    if (const THeld* held = Find(Owner);
        held && held->image.width() >= Image.width() && held->image.height() >= Image.height())
        return;
    Hold({ Owner, Image, static_cast<long long>(Image.sizeInBytes()) });
}

QImage TMemoryBudget::Decode(const void* Owner)
{
    const std::lock_guard lock(FMutex);
    const THeld* held = Find(Owner);
    return held ? held->image : QImage();
}

void TMemoryBudget::Forget(const void* Owner)
{
    const std::lock_guard lock(FMutex);
    if (const auto found = FIndex.find(Owner); found != FIndex.end())
        Drop(found->second);
}

bool TMemoryBudget::Fits(long long Bytes) const
{
    return FReserved == 0 || FReserved + Bytes <= FCapacity;
}

bool TMemoryBudget::TryReserve(long long Bytes)
{
    const std::lock_guard lock(FMutex);
    if (!Fits(Bytes))
        return false;
    FReserved += Bytes;
    Trim();
    return true;
}

void TMemoryBudget::Reserve(long long Bytes)
{
    std::unique_lock lock(FMutex);
    FReleased.wait(lock, [&] { return Fits(Bytes); });
    FReserved += Bytes;
    Trim();
}

void TMemoryBudget::Release(long long Bytes)
{
    {
        const std::lock_guard lock(FMutex);
        FReserved -= Bytes;
    }
    FReleased.notify_all();
}

TBudgetReservation::TBudgetReservation(long long Bytes)
    : FBytes(Bytes)
{
    if (FBytes > 0)
        TMemoryBudget::Instance().Reserve(FBytes);
}

TBudgetReservation::~TBudgetReservation()
{
    if (FBytes > 0)
        TMemoryBudget::Instance().Release(FBytes);
}

} // namespace platform
