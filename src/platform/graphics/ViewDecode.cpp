/*
 * Runs one decode as a TPixelsJob on the worker pool and passes questions about its landing and
 * its pixels on to that job.
 */
#include "ViewDecode_p.h"

#include "WorkerJobs_p.h"

namespace platform {

struct TViewDecode::Job : TPixelsJob {
    const std::function<QImage()> decode;

    explicit Job(std::function<QImage()> made)
        : decode(std::move(made))
    {
    }

    void Run() override { Land(decode); }
};

TViewDecode::TViewDecode(std::function<QImage()> Decode, int Width, int Height)
    : FJob(std::make_shared<Job>(std::move(Decode)))
    , FWidth(Width)
    , FHeight(Height)
{
    // The queue holds the job weakly, so FJob must stay alive until a worker takes it.
    RunOnWorker(FJob);
}

bool TViewDecode::Decodes(int Width, int Height) const
{
    return Width == FWidth && Height == FHeight;
}

bool TViewDecode::LandedOrTell(QObject* ShownIn)
{
    return FJob->LandedOrTell(ShownIn);
}

QImage TViewDecode::Pixels() const
{
    return FJob->Pixels();
}

} // namespace platform
