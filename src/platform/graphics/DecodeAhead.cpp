#include "DecodeAhead_p.h"

#include "MemoryBudget_p.h"
#include "WorkerJobs_p.h"
#include "WorkerPool_p.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<long> g_count { 0 };
} // namespace

struct TDecodeAhead::Job : TWorkerJob {
    // Shares the encoded bytes, which never change.
    const TCompactImage image;

    explicit Job(const TCompactImage& from)
        : image(from)
    {
        ++g_count;
    }
    ~Job() override
    {
        // Only now can no worker hold the pixels any more.
        TMemoryBudget::Instance().Forget(this);
        --g_count;
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    void Run() override
    {
        try {
            TMemoryBudget::Instance().HoldDecode(this, image.Image());
        } catch (...) {
            // The drawing decodes again, and tells.
        }
    }
};

TDecodeAhead::TDecodeAhead(const TCompactImage& Image)
    : FJob(std::make_shared<Job>(Image))
{
    if (TWorkerPool::Instance().ThreadCount() > 0)
        RunOnWorkerSparingWakes(FJob);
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
