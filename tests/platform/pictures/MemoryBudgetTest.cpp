// The process's one memory budget: what pictures hold goes least recently used first, and gives
// way to the decodes in flight, of which one always runs.
#include "MemoryBudget_p.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

using platform::TMemoryBudget;

namespace {

// 10 x 10 RGB32: 400 bytes.
QImage Decode(int width = 10, int height = 10)
{
    return QImage(width, height, QImage::Format_RGB32);
}

// A decode of bytes bytes, a multiple of 40.
QImage DecodeOf(int bytes)
{
    return Decode(bytes / 40, 10);
}

// Owners are known by their address only.
int a = 0, b = 0, c = 0;

TEST(MemoryBudget, WhatWasUsedLeastRecentlyGoesFirst)
{
    TMemoryBudget budget;
    budget.SetCapacity(2500);
    budget.HoldDecode(&a, DecodeOf(1000));
    budget.HoldDecode(&b, DecodeOf(1000));
    ASSERT_FALSE(budget.Decode(&a).isNull()); // a is now the more recent
    budget.HoldDecode(&c, DecodeOf(1000));
    EXPECT_FALSE(budget.Decode(&a).isNull());
    EXPECT_TRUE(budget.Decode(&b).isNull());
    EXPECT_FALSE(budget.Decode(&c).isNull());
    EXPECT_EQ(budget.Held(), 2000);
    budget.SetCapacity(1000);
    EXPECT_EQ(budget.Held(), 1000);
    EXPECT_TRUE(budget.Decode(&a).isNull()) << "c was used after a";
}

TEST(MemoryBudget, HoldsNothingThatCouldNeverFitAndForgetsAnOwner)
{
    TMemoryBudget budget;
    budget.SetCapacity(1500);
    budget.HoldDecode(&a, DecodeOf(1000));
    budget.HoldDecode(&b, DecodeOf(2000));
    EXPECT_TRUE(budget.Decode(&b).isNull());
    EXPECT_FALSE(budget.Decode(&a).isNull()) << "pushed out by something that was not kept";
    budget.Forget(&a);
    EXPECT_TRUE(budget.Decode(&a).isNull());
    EXPECT_EQ(budget.Held(), 0);
}

TEST(MemoryBudget, ADecodeGivesWayOnlyToALargerOne)
{
    TMemoryBudget budget;
    budget.HoldDecode(&a, Decode(20, 10));
    budget.HoldDecode(&a, Decode(10, 10));
    EXPECT_EQ(budget.Decode(&a).width(), 20);
    // The larger decode replaces the 800 bytes of the first one, so 3200 are held and not 4000.
    budget.HoldDecode(&a, Decode(40, 20));
    EXPECT_EQ(budget.Decode(&a).width(), 40);
    EXPECT_EQ(budget.Held(), 40 * 20 * 4);
}

TEST(MemoryBudget, DecodesInFlightPushOutWhatIsHeldAndOneAlwaysRuns)
{
    TMemoryBudget budget;
    budget.SetCapacity(3000);
    budget.HoldDecode(&a, DecodeOf(1000));
    budget.HoldDecode(&b, DecodeOf(1000));
    ASSERT_TRUE(budget.TryReserve(1500));
    EXPECT_TRUE(budget.Decode(&a).isNull());
    EXPECT_FALSE(budget.Decode(&b).isNull());
    EXPECT_TRUE(budget.TryReserve(1500));
    EXPECT_EQ(budget.Held(), 0);
    EXPECT_FALSE(budget.TryReserve(1)) << "a third beside two that fill the budget";
    budget.Release(1500);
    budget.Release(1500);
    EXPECT_TRUE(budget.TryReserve(10'000)) << "alone, even beyond the budget";
    EXPECT_FALSE(budget.TryReserve(1));
    budget.HoldDecode(&c, Decode(1, 1));
    EXPECT_TRUE(budget.Decode(&c).isNull()) << "no room beside the reservation";
    budget.Release(10'000);
    EXPECT_EQ(budget.Reserved(), 0);
}

TEST(MemoryBudget, AReservationThatDoesNotFitWaitsForRoomAndNeverGoesOverTheCapacity)
{
    TMemoryBudget budget;
    budget.SetCapacity(3000);
    budget.Reserve(2000);
    std::atomic<bool> reserved { false };
    std::thread waiting([&] {
        budget.Reserve(2000);
        reserved = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(reserved) << "both would be over the capacity";
    EXPECT_EQ(budget.Reserved(), 2000);
    budget.Release(2000);
    waiting.join();
    EXPECT_TRUE(reserved);
    EXPECT_EQ(budget.Reserved(), 2000);
    budget.Release(2000);
    EXPECT_EQ(budget.Reserved(), 0);
}

// Two decodes that both find they need more than the room left: each lets go of its own while it
// waits, so one grows at once and the other after it, never both beyond the capacity.
TEST(MemoryBudget, DecodesThatBothGrowTakeTurnsAndNeitherWaitsForTheOther)
{
    TMemoryBudget budget;
    budget.SetCapacity(1000);
    std::latch bothReserved(2);
    std::atomic<long long> most { 0 };
    const auto decode = [&] {
        budget.Reserve(400);
        bothReserved.arrive_and_wait();
        budget.Enlarge(500);
        const long long reserved = budget.Reserved();
        for (long long seen = most; seen < reserved && !most.compare_exchange_weak(seen, reserved);) { }
        budget.Release(500);
        budget.Release(400);
    };
    std::thread first(decode), second(decode);
    first.join();
    second.join();
    EXPECT_EQ(most, 900) << "one grown decode at a time, the other holding nothing of its own";
    EXPECT_EQ(budget.Reserved(), 0);
}

// A thread without a reservation is given the room it grows by, waiting for it as a reservation does.
TEST(MemoryBudget, GrowingWithoutAReservationWaitsForTheRoom)
{
    TMemoryBudget budget;
    budget.SetCapacity(1000);
    budget.Reserve(700);
    std::atomic<bool> grown { false };
    std::thread decode([&] {
        budget.Enlarge(500);
        grown = true;
        EXPECT_EQ(budget.Reserved(), 500);
        budget.Release(500);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(grown);
    budget.Release(700);
    decode.join();
    EXPECT_TRUE(grown);
    EXPECT_EQ(budget.Reserved(), 0);
}

// Spare memory a decoder keeps to use again.
std::vector<const void*> g_freed;
void FreeSpare(const void* owner)
{
    g_freed.push_back(owner);
}

// Spare memory counts once: beside the reservations while idle, inside the reservation of the
// decode that takes it. What is held goes before it when it is newer, and it is freed, never
// just forgotten, when the room is wanted.
TEST(MemoryBudget, SpareMemoryCountsOnceAndIsFreedWhenTheRoomIsWanted)
{
    g_freed.clear();
    TMemoryBudget budget;
    budget.SetCapacity(900);
    budget.HoldDecode(&a, Decode(75, 1));
    budget.HoldSpare(&b, 600, FreeSpare);
    EXPECT_EQ(budget.Held(), 900);

    // The decode takes the spare memory: reserving it pushes out the older decode only.
    budget.Reserve(700);
    EXPECT_EQ(budget.Held(), 0);
    EXPECT_TRUE(budget.Decode(&a).isNull());
    EXPECT_TRUE(g_freed.empty());
    budget.TakeSpare(&b);
    // Given back while the reservation lasts, it is still inside it; after, it is held again.
    budget.HoldSpare(&b, 600, FreeSpare);
    EXPECT_EQ(budget.Held(), 0);
    budget.Release(700);
    EXPECT_EQ(budget.Held(), 600);
    EXPECT_TRUE(g_freed.empty());

    // Another thread's reservation takes it in too, and gives it back held when the decode takes
    // other memory.
    budget.SetCapacity(1500);
    std::thread([&] {
        budget.Reserve(800);
        EXPECT_EQ(budget.Held(), 0);
        budget.TakeSpare(&c);
        EXPECT_EQ(budget.Held(), 600) << "no longer inside the reservation";
        EXPECT_TRUE(g_freed.empty());
        budget.Release(800);
    }).join();
    EXPECT_TRUE(g_freed.empty());

    budget.SetCapacity(500);
    EXPECT_EQ(g_freed, std::vector<const void*> { &b });
    EXPECT_EQ(budget.Held(), 0);
}

} // namespace
