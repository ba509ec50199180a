#pragma once
// A pool of worker threads that runs the jobs of any number of sources of work, the newest
// source first. The threads start on first use and live as long as the program, at a lower
// scheduling priority than the thread that made the pool.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class TWorkSource {
public:
    virtual ~TWorkSource() = default;
    // Runs one job on the calling worker; false when the source has no job left to start.
    virtual bool RunOne() = 0;
    // Asked, with no source added meanwhile, once RunOne found no job: whether one came since,
    // so that the source stays listed for the workers.
    virtual bool HasJob() const { return false; }
};

class TWorkerPool {
public:
    static TWorkerPool& Instance();
    ~TWorkerPool();

    // The number of worker threads; by default one per core this process may use, at most
    // kMaxThreads.
    int ThreadCount() const;
    void SetThreadCount(int Count);
    static constexpr int kMaxThreads = 64;

    // Lists Source unless it is listed, and wakes a thread for each of Jobs, the jobs Source has
    // to start when it knows (threads that are awake take on more); every thread otherwise.
    void Add(std::shared_ptr<TWorkSource> Source, int Jobs = kMaxThreads);
    // After this returns, no worker starts another job of Source (jobs already started go on).
    void Remove(const TWorkSource* Source);

private:
    TWorkerPool();
    void Work(int index);
    void StartThreads();

    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<std::shared_ptr<TWorkSource>> FSources;
    std::vector<std::thread> FThreads;
    int FThreadCount;
    const int FWorkerNice;
    bool FStopping = false;
};

} // namespace platform
