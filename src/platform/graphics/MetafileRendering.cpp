#include "MetafileRendering_p.h"

#include "WorkerJobs_p.h"
#include "WorkerPool_p.h"

#include <condition_variable>
#include <mutex>

namespace platform {

struct TMetafileRendering::Job : TWorkerJob {
    enum class State { Waiting, Queued, Running, Landed };

    const std::shared_ptr<const std::string> bytes;
    const metafile::MetafileKind kind;
    const metafile::DrawingRequest request;

    std::mutex mutex;
    std::condition_variable landed;
    State state = State::Waiting;
    QImage pixels;
    std::exception_ptr failure;
    QPointer<QObject> shownIn;

    Job(std::shared_ptr<const std::string> from, metafile::MetafileKind format,
        const metafile::DrawingRequest& asked)
        : bytes(std::move(from))
        , kind(format)
        , request(asked)
    {
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Runs the helper unless another thread has.
    void Run() override
    {
        {
            const std::lock_guard lock(mutex);
            if (state == State::Running || state == State::Landed)
                return;
            state = State::Running;
        }
        QImage made;
        std::exception_ptr error;
        try {
            made = metafile::ConvertMetafile(*bytes, kind, request).pixels;
        } catch (...) {
            error = std::current_exception();
        }
        QPointer<QObject> tell;
        {
            const std::lock_guard lock(mutex);
            pixels = std::move(made);
            failure = error;
            state = State::Landed;
            tell = shownIn;
        }
        landed.notify_all();
        if (tell)
            PaintAgainLater(tell);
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
    if (TWorkerPool::Instance().ThreadCount() <= 0)
        return false;
    {
        const std::lock_guard lock(FJob->mutex);
        if (FJob->state != Job::State::Waiting)
            return true;
        FJob->state = Job::State::Queued;
    }
    RunOnWorker(FJob);
    return true;
}

bool TMetafileRendering::LandedOrTell(QObject* ShownIn)
{
    const std::lock_guard lock(FJob->mutex);
    if (FJob->state == Job::State::Landed)
        return true;
    FJob->shownIn = ShownIn;
    return false;
}

QImage TMetafileRendering::Wait()
{
    FJob->Run();
    std::unique_lock lock(FJob->mutex);
    FJob->landed.wait(lock, [&] { return FJob->state == Job::State::Landed; });
    if (FJob->failure)
        std::rethrow_exception(FJob->failure);
    return FJob->pixels;
}

} // namespace platform
