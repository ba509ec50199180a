#include "DecodeAhead_p.h"

#include "MemoryBudget_p.h"
#include "WorkerPool_p.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<long> g_count { 0 };
} // namespace

// Its own source of work: the pool holds it until a worker has run it, Remove or the decode
// holding its last reference lets it go.
struct TDecodeAhead::Job : TWorkSource {
    // Shares the encoded bytes, which never change.
    const TCompactImage image;
    std::atomic<bool> started { false };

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
    bool RunOne() override
    {
        if (started.exchange(true))
            return false;
        try {
            TMemoryBudget::Instance().HoldDecode(this, image.Image());
        } catch (...) {
            // The drawing decodes again, and tells.
        }
        return true;
    }
};

TDecodeAhead::TDecodeAhead(const TCompactImage& Image)
    : FJob(std::make_shared<Job>(Image))
{
    if (TWorkerPool::Instance().ThreadCount() > 0)
        TWorkerPool::Instance().Add(FJob, 1);
}

TDecodeAhead::~TDecodeAhead()
{
    TWorkerPool::Instance().Remove(FJob.get());
}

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
