#include "WorkerPool_p.h"

#include "FileReads_p.h"
#include "UsableCpus_p.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

namespace {

// How much nicer than the thread that made the pool the workers are. On a machine with fewer
// cores than threads that want one, the thread that paints and takes input then gets a core as
// soon as it wakes instead of waiting for its share behind the decodes; while it sleeps the
// workers have every core, so the whole job takes as long.
constexpr int kNicerWorkers = 10;

int ThisThreadNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

} // namespace

TWorkerPool& TWorkerPool::Instance()
{
    static TWorkerPool pool;
    return pool;
}

TWorkerPool::TWorkerPool()
    // One per core the process may use: the thread that hands out the work mostly waits for it.
    : FThreadCount(std::clamp(UsableCpuCount(), 1, kMaxThreads))
    // Fixed here rather than taken from the thread that starts a worker, which may be a worker.
    , FWorkerNice(std::min(ThisThreadNice() + kNicerWorkers, 19))
{
#ifdef __GLIBC__
    // glibc raises its mmap threshold to the largest block freed, after which the workers' freed
    // decodes of tens of megabytes stay in their per-thread arenas for good (a folder of HEIF, JPEG
    // XL and WebP photos held 700 MB at 15 cores). A fixed threshold hands those back when freed,
    // and keeps below it a thumbnail decode's output (up to 2 MB for 8K) in the heap to be reused
    // rather than mapped and faulted in anew for every picture.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

TWorkerPool::~TWorkerPool()
{
    // A worker waiting for a stalled file would hold the program's end for as long.
    CancelAllReads();
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

int TWorkerPool::ThreadCount() const
{
    const std::lock_guard lock(FMutex);
    return FThreadCount;
}

void TWorkerPool::SetThreadCount(int Count)
{
    {
        const std::lock_guard lock(FMutex);
        FThreadCount = std::clamp(Count, 0, kMaxThreads);
    }
    // Threads past the count end once they look for work again.
    FWake.notify_all();
}

void TWorkerPool::StartThreads()
{
    while (static_cast<int>(FThreads.size()) < FThreadCount)
        // A lambda rather than a member pointer: the thread's state then stays as hidden as the
        // pool is, instead of joining the library's exported symbols.
        FThreads.emplace_back([this, worker = static_cast<int>(FThreads.size())] { Work(worker); });
}

void TWorkerPool::Add(std::shared_ptr<TWorkSource> Source, int Jobs)
{
    bool wakeAll = false;
    {
        const std::lock_guard lock(FMutex);
        if (std::find(FSources.begin(), FSources.end(), Source) == FSources.end())
            FSources.push_back(std::move(Source));
        StartThreads();
        // A thread past the count would take a single wake and go on waiting.
        wakeAll = Jobs > 0 && (Jobs >= FThreadCount || static_cast<int>(FThreads.size()) > FThreadCount);
    }
    // Waking threads that find nothing to do costs the adding thread as much as the others.
    if (wakeAll)
        FWake.notify_all();
    else
        for (int i = 0; i < Jobs; ++i)
            FWake.notify_one();
}

void TWorkerPool::Remove(const TWorkSource* Source)
{
    const std::lock_guard lock(FMutex);
    std::erase_if(FSources, [Source](const auto& s) { return s.get() == Source; });
}

void TWorkerPool::Work(int index)
{
    // Raising a thread's niceness needs no privilege; a failure leaves it as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), FWorkerNice);
    std::unique_lock lock(FMutex);
    for (;;) {
        FWake.wait(lock, [&] { return FStopping || (!FSources.empty() && index < FThreadCount); });
        if (FStopping)
            return;
        const std::shared_ptr<TWorkSource> source = FSources.back();
        lock.unlock();
        const bool ran = source->RunOne();
        lock.lock();
        if (!ran && !source->HasJob())
            std::erase(FSources, source);
    }
}

} // namespace platform
