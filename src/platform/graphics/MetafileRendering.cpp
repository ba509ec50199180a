#include "MetafileRendering_p.h"

#include "WorkerPool_p.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

struct TMetafileRendering::Job {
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

    // Runs the helper unless another thread has; true when this thread did.
    bool Run()
    {
        {
            const std::lock_guard lock(mutex);
            if (state == State::Running || state == State::Landed)
                return false;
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
            TellLater(tell);
        return true;
    }

    // The widget is looked at on the GUI thread only, where it may have gone meanwhile.
    static void TellLater(const QPointer<QObject>& widget)
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [widget] {
                    if (widget)
                        QMetaObject::invokeMethod(widget.data(), "update");
                },
                Qt::QueuedConnection);
    }
};

// The renderings to make, oldest first, as one source of work.
class TMetafileRendering::Queue : public TWorkSource {
public:
    static const std::shared_ptr<Queue>& Instance()
    {
        // Never destroyed: workers may use it until the program ends.
        static const auto* queue = new std::shared_ptr<Queue>(std::make_shared<Queue>());
        return *queue;
    }

    void Push(const std::shared_ptr<Job>& job)
    {
        {
            const std::lock_guard lock(FMutex);
            FJobs.push_back(job);
        }
        TWorkerPool::Instance().Add(Instance(), 1);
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
        }
        if (!job)
            return false;
        job->Run();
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
    Queue::Instance()->Push(FJob);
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
