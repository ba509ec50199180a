/*
 * Has one metafile drawing made once, by a pool worker or by the thread that needs it first. Both
 * go through the job's Run, where a state kept under FMutex lets just the first caller convert.
 * StartAhead queues the job; Wait runs it if no other thread has, then collects the pixels or the
 * error.
 */
#include "MetafileRendering_p.h"

#include "WorkerJobs_p.h"
#include "WorkerPool_p.h"

#include <mutex>

namespace platform {

struct TMetafileRendering::Job : TPixelsJob {
    enum class State { Waiting, Queued, Running, Landed };

    const std::shared_ptr<const std::string> bytes;
    const metafile::MetafileKind kind;
    const metafile::DrawingRequest request;
    State state = State::Waiting;

    Job(std::shared_ptr<const std::string> from, metafile::MetafileKind format,
        const metafile::DrawingRequest& asked)
        : bytes(std::move(from))
        , kind(format)
        , request(asked)
    {
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // False when it was queued or run already.
    bool Queue()
    {
        const std::lock_guard lock(FMutex);
        if (state != State::Waiting)
            return false;
        state = State::Queued;
        return true;
    }

    // Runs the helper unless another thread has.
    void Run() override
    {
        {
            const std::lock_guard lock(FMutex);
            // Queued passes too: a waiting thread may overtake the worker, which then finds the
            // job taken and returns.
            if (state == State::Running || state == State::Landed)
                return;
            state = State::Running;
        }
        Land([this] { return metafile::ConvertMetafile(*bytes, kind, request).pixels; });
        const std::lock_guard lock(FMutex);
        state = State::Landed;
    }
};

TMetafileRendering::TMetafileRendering(std::shared_ptr<const std::string> Bytes, metafile::MetafileKind Kind,
    const metafile::DrawingRequest& Request)
    : FJob(std::make_shared<Job>(std::move(Bytes), Kind, Request))
{
}

TMetafileRendering::~TMetafileRendering() = default;

const metafile::DrawingRequest& TMetafileRendering::Request() const
{
    return FJob->request;
}

bool TMetafileRendering::StartAhead()
{
    // Without workers the job stays Waiting, and Wait makes the pixels itself.
    if (TWorkerPool::Instance().ThreadCount() <= 0)
        return false;
    if (FJob->Queue())
        RunOnWorker(FJob);
    return true;
}

bool TMetafileRendering::LandedOrTell(QObject* ShownIn)
{
    return FJob->LandedOrTell(ShownIn);
}

QImage TMetafileRendering::Wait()
{
    // Returns at once when a worker is already converting; WaitForPixels then does the waiting.
    FJob->Run();
    return FJob->WaitForPixels();
}

} // namespace platform
