/*
 * Queues weakly held jobs for the worker pool through one shared work source, and carries a job's
 * pixels or exception back to whoever asks. Push lists the source with the pool, whose workers
 * then call RunOne; that runs the job, and a TPixelsJob makes its result in Land. LandedOrTell and
 * Land meet under the job's mutex: either the result is already there, or the widget is noted
 * before it lands and its repaint is posted to the application's thread.
 */
#include "WorkerJobs_p.h"

#include "WorkerPool_p.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <mutex>

namespace platform {

namespace {

class TJobQueue : public TWorkSource {
public:
    static const std::shared_ptr<TJobQueue>& Instance()
    {
        // Never destroyed: workers may use it until the program ends.
        static const auto* queue = new std::shared_ptr<TJobQueue>(std::make_shared<TJobQueue>());
        return *queue;
    }

    void Push(const std::shared_ptr<TWorkerJob>& job, bool wakeAlways)
    {
        bool wake = wakeAlways;
        {
            const std::lock_guard lock(FMutex);
            FJobs.push_back(job);
            // With 2 jobs running, a second one waiting wakes nobody (2 > 2 fails), while a third
            // does.
            wake = wake || static_cast<int>(FJobs.size()) > FRunning;
        }
        // Called outside FMutex: the pool calls HasJob under its own mutex, and taking the two in
        // the opposite order could deadlock. Even with 0 wakes it lists the source again if the
        // pool has dropped it.
        TWorkerPool::Instance().Add(Instance(), wake ? 1 : 0);
    }

    bool RunOne() override
    {
        std::shared_ptr<TWorkerJob> job;
        {
            const std::lock_guard lock(FMutex);
            // Those no longer wanted are gone.
            while (!job && !FJobs.empty()) {
                job = FJobs.front().lock();
                FJobs.pop_front();
            }
            if (!job)
                return false;
            ++FRunning;
        }
        job->Run();
        const std::lock_guard lock(FMutex);
        --FRunning;
        return true;
    }

    bool HasJob() const override
    {
        const std::lock_guard lock(FMutex);
        return !FJobs.empty();
    }

private:
    mutable std::mutex FMutex;
    std::deque<std::weak_ptr<TWorkerJob>> FJobs;
    int FRunning = 0;
};

} // namespace

void RunOnWorker(const std::shared_ptr<TWorkerJob>& Job)
{
    TJobQueue::Instance()->Push(Job, true);
}

void RunOnWorkerSparingWakes(const std::shared_ptr<TWorkerJob>& Job)
{
    TJobQueue::Instance()->Push(Job, false);
}

// The widget is looked at on the GUI thread only, where it may have gone meanwhile.
void PaintAgainLater(const QPointer<QObject>& Widget)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application,
            [Widget] {
                if (Widget)
                    QMetaObject::invokeMethod(Widget.data(), "update");
            },
            Qt::QueuedConnection);
}

bool TPixelsJob::LandedOrTell(QObject* ShownIn)
{
    const std::lock_guard lock(FMutex);
    if (FLanded)
        return true;
    if (ShownIn)
        FShownIn = ShownIn;
    return false;
}

QImage TPixelsJob::Pixels()
{
    const std::lock_guard lock(FMutex);
    if (FFailure)
        std::rethrow_exception(FFailure);
    return FPixels;
}

QImage TPixelsJob::WaitForPixels()
{
    {
        // Released before Pixels, which locks the same non-recursive mutex.
        std::unique_lock lock(FMutex);
        FLandedChanged.wait(lock, [&] { return FLanded; });
    }
    return Pixels();
}

void TPixelsJob::Land(const std::function<QImage()>& Make)
{
    QImage made;
    std::exception_ptr error;
    try {
        // Made without the lock, so that LandedOrTell answers at once during a long decode.
        made = Make();
    } catch (...) {
        error = std::current_exception();
    }
    QPointer<QObject> tell;
    {
        const std::lock_guard lock(FMutex);
        FPixels = std::move(made);
        FFailure = error;
        FLanded = true;
        tell = FShownIn;
    }
    FLandedChanged.notify_all();
    if (tell)
        PaintAgainLater(tell);
}

} // namespace platform
