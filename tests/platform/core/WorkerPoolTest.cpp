// A source handed its jobs one at a time, each with a single wake, sees every one run: also one
// that comes just as the workers found none left and are about to let the source go. Workers
// yield the processor to the thread that made the pool.
#include "WorkerPool_p.h"

#include "FileReads_p.h"
#include "StalledReads.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

int ThisThreadNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Each job notes the niceness of the worker that runs it.
class NotingNice : public TWorkSource {
public:
    explicit NotingNice(int jobs)
        : FLeft(jobs)
    {
    }
    bool RunOne() override
    {
        const std::lock_guard lock(FMutex);
        if (FLeft == 0)
            return false;
        --FLeft;
        nices.push_back(ThisThreadNice());
        ++ran;
        return true;
    }
    std::atomic<int> ran { 0 };
    std::vector<int> nices;

private:
    std::mutex FMutex;
    int FLeft;
};

// The pool was made by this test program's main thread, which runs the tests.
TEST(WorkerPoolTest, WorkersRunNicerThanTheThreadThatMadeThePool)
{
    const int mine = ThisThreadNice();
    if (mine >= 19)
        GTEST_SKIP() << "this thread is as nice as a thread can be";
    TWorkerPool& pool = TWorkerPool::Instance();
    const int previous = pool.ThreadCount();
    pool.SetThreadCount(3);
    constexpr int kJobs = 30;
    auto source = std::make_shared<NotingNice>(kJobs);
    pool.Add(source);
    ASSERT_TRUE(SpinUntil(source->ran, kJobs));
    pool.Remove(source.get());
    pool.SetThreadCount(previous);
    for (const int nice : source->nices)
        EXPECT_GT(nice, mine);
    EXPECT_EQ(ThisThreadNice(), mine) << "the thread that hands out the work keeps its priority";
}

long ResidentBytes()
{
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Decodes of tens of megabytes, each freed before the next, as a worker makes them.
class LargeDecodes : public TWorkSource {
public:
    bool RunOne() override
    {
        if (FStarted.exchange(true))
            return false;
        constexpr std::size_t kDecode = 24 << 20;
        const long before = ResidentBytes();
        for (int decode = 0; decode < 3; ++decode) {
            std::vector<char> pixels(kDecode);
            std::memset(pixels.data(), 1, pixels.size());
        }
        kept = ResidentBytes() - before;
        done = true;
        return true;
    }
    bool HasJob() const override { return !FStarted; }
    std::atomic<long> kept { 0 };
    std::atomic<bool> done { false };

private:
    std::atomic<bool> FStarted { false };
};

// Left to the allocator's own rule, a freed block this large would stay in the worker's arena
// for the next one, and every worker would keep its own.
TEST(WorkerPoolTest, AWorkersFreedLargeDecodesGoBackToTheSystem)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory as they see fit";
#endif
    auto source = std::make_shared<LargeDecodes>();
    TWorkerPool::Instance().Add(source);
    const auto start = std::chrono::steady_clock::now();
    while (!source->done && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TWorkerPool::Instance().Remove(source.get());
    ASSERT_TRUE(source->done);
    EXPECT_LT(source->kept, 8L << 20);
}

// A job that reads a file whose share stopped answering.
class StalledRead : public TWorkSource {
public:
    explicit StalledRead(std::string path)
        : FPath(std::move(path))
    {
    }
    bool RunOne() override
    {
        if (FStarted.exchange(true))
            return false;
        const int fd = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
        char byte = 0;
        try {
            platform::ReadSome(fd, &byte, 1, 0, FPath);
        } catch (const platform::EFOpenError&) {
        }
        ::close(fd);
        return true;
    }

private:
    const std::string FPath;
    std::atomic<bool> FStarted { false };
};

// In a process of its own, which ends while one of its workers waits for the stuck read.
TEST(WorkerPoolDeathTest, TheProgramEndsAtOnceWithAWorkerWaitingForAStalledFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir dir;
    const std::string path = dir.File("stalled.jpg");
    testsupport::WriteBytes(path, "bytes");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            const testsupport::StalledReads share;
            TWorkerPool::Instance().SetThreadCount(1);
            TWorkerPool::Instance().Add(std::make_shared<StalledRead>(path));
            if (!testsupport::StalledReads::WaitUntilBlocked())
                std::_Exit(2);
            // The child's own copy of the folder: exit unwinds no stack.
            std::filesystem::remove_all(dir.Path());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // The share's stall limit is 30 s; the process started anew takes well under a second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
