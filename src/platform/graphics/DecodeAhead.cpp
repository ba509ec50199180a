#include "DecodeAhead_p.h"

#include "MemoryBudget_p.h"
#include "WorkerPool_p.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace platform {

namespace {
std::atomic<long> g_count { 0 };
} // namespace

struct TDecodeAhead::Job {
    // Shares the encoded bytes, which never change.
    const TCompactImage image;

    explicit Job(const TCompactImage& from)
        : image(from)
    {
        ++g_count;
    }
    ~Job()
    {
        // Only now can no worker hold the pixels any more.
        TMemoryBudget::Instance().Forget(this);
        --g_count;
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
};

// The decodes to start, oldest first, as one source of work. A worker is woken only when the
// decodes waiting outnumber those being made: waking one costs the adding thread a good part of
// what the decode would.
class TDecodeAhead::Queue : public TWorkSource {
public:
    static const std::shared_ptr<Queue>& Instance()
    {
        // Never destroyed: workers may use it until the program ends.
        static const auto* queue = new std::shared_ptr<Queue>(std::make_shared<Queue>());
        return *queue;
    }

    void Push(const std::shared_ptr<Job>& job)
    {
        bool wake = false;
        {
            const std::lock_guard lock(FMutex);
            FJobs.push_back(job);
            wake = static_cast<int>(FJobs.size()) > FDecoding;
        }
        TWorkerPool::Instance().Add(Instance(), wake ? 1 : 0);
    }

    bool RunOne() override
    {
        std::shared_ptr<Job> job;
        {
            const std::lock_guard lock(FMutex);
            // Those no longer wanted are gone.
            while (!job && !FJobs.empty()) {
                job = FJobs.front().lock();
                FJobs.pop_front();
            }
            if (!job)
                return false;
            ++FDecoding;
        }
        try {
            TMemoryBudget::Instance().HoldDecode(job.get(), job->image.Image());
        } catch (...) {
            // The drawing decodes again, and tells.
        }
        const std::lock_guard lock(FMutex);
        --FDecoding;
        return true;
    }

    bool HasJob() const override
    {
        const std::lock_guard lock(FMutex);
        return !FJobs.empty();
    }

private:
    mutable std::mutex FMutex;
    std::deque<std::weak_ptr<Job>> FJobs;
    int FDecoding = 0;
};

TDecodeAhead::TDecodeAhead(const TCompactImage& Image)
    : FJob(std::make_shared<Job>(Image))
{
    if (TWorkerPool::Instance().ThreadCount() > 0)
        Queue::Instance()->Push(FJob);
}

TDecodeAhead::~TDecodeAhead() = default;

bool TDecodeAhead::Decodes(const TCompactImage& Image) const
{
    return FJob->image.SameAs(Image);
}

QImage TDecodeAhead::Ready() const
{
    return TMemoryBudget::Instance().Decode(FJob.get());
}

long TDecodeAhead::Count()
{
    return g_count;
}

} // namespace platform
