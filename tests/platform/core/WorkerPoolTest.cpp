// A source handed its jobs one at a time, each with a single wake, sees every one run: also one
// that comes just as the workers found none left and are about to let the source go.
#include "WorkerPool_p.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using platform::TWorkerPool;
using platform::TWorkSource;

class Counting : public TWorkSource {
public:
    void Push()
    {
        const std::lock_guard lock(FMutex);
        ++FWaiting;
    }
    bool RunOne() override
    {
        {
            const std::lock_guard lock(FMutex);
            if (FWaiting == 0)
                return false;
            --FWaiting;
        }
        ++ran;
        return true;
    }
    bool HasJob() const override
    {
        const std::lock_guard lock(FMutex);
        return FWaiting > 0;
    }
    std::atomic<int> ran { 0 };

private:
    mutable std::mutex FMutex;
    int FWaiting = 0;
};

// Waits without sleeping, so that the next job comes while the worker that ran the last one
// looks for another.
bool SpinUntil(const std::atomic<int>& value, int wanted)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (value < wanted)
        if (std::chrono::steady_clock::now() > until)
            return false;
    return true;
}

TEST(WorkerPoolTest, AJobAddedAsTheWorkersFindNoneLeftStillRuns)
{
    TWorkerPool& pool = TWorkerPool::Instance();
    const int previous = pool.ThreadCount();
    for (const int threads : { 1, 2, 4 }) {
        pool.SetThreadCount(threads);
        auto source = std::make_shared<Counting>();
        constexpr int kJobs = 5000;
        for (int i = 0; i < kJobs; ++i) {
            source->Push();
            pool.Add(source, 1);
            ASSERT_TRUE(SpinUntil(source->ran, i + 1)) << "job " << i << " with " << threads << " threads";
        }
        pool.Remove(source.get());
    }
    pool.SetThreadCount(previous);
}

} // namespace
