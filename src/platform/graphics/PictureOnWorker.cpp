#include "PictureOnWorker.h"

#include "CodecImage_p.h"
#include "FileReads_p.h"
#include "PicturePreparation_p.h"
#include "WorkerJobs_p.h"
#include "WorkerPool_p.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// How long the caller waits between turns of its loop.
constexpr std::chrono::milliseconds kTurnInterval { 30 };

class TLoadJob : public TWorkerJob {
public:
    TLoadJob(std::unique_ptr<TCodecImage> Graphic, String FileName, TDrawRequest Request)
        : FGraphic(std::move(Graphic))
        , FFileName(std::move(FileName))
        , FRequest(Request)
    {
    }

    void Run() override
    {
        {
            const std::lock_guard lock(FMutex);
            if (FAbandoned)
                return;
            FStarted = true;
        }
        try {
            const TReadCancelScope cancellable(FReads);
            FGraphic->LoadFromFile(FFileName, FRequest);
        } catch (...) {
            FError = std::current_exception();
        }
        {
            const std::lock_guard lock(FMutex);
            FDone = true;
        }
        FChanged.notify_all();
    }

    // True once the load ended, within Timeout.
    bool WaitDone(std::chrono::milliseconds Timeout)
    {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, Timeout, [this] { return FDone; });
    }

    // Ends the load's reads at once; false when it had not started, and now never starts.
    bool Abandon()
    {
        FReads.Cancel();
        const std::lock_guard lock(FMutex);
        FAbandoned = !FStarted;
        return FStarted;
    }

    // The picture, or what its load raised.
    std::unique_ptr<TGraphic> Take()
    {
        if (FError)
            std::rethrow_exception(FError);
        return std::move(FGraphic);
    }

private:
    std::unique_ptr<TCodecImage> FGraphic;
    const String FFileName;
    const TDrawRequest FRequest;
    TReadCancel FReads;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FStarted = false;
    bool FAbandoned = false;
    bool FDone = false;
    std::exception_ptr FError;
};

} // namespace

bool LoadPictureOnWorker(
    TPicture& Picture, const String& FileName, const TDrawRequest& Request, const std::function<bool()>& Turn)
{
    std::unique_ptr<TGraphic> graphic = NewGraphicForFile(FileName);
    // Raster pictures touch nothing shared while they load, so that a worker may load them.
    auto* raster = dynamic_cast<TCodecImage*>(graphic.get());
    if (!raster || TWorkerPool::Instance().ThreadCount() <= 0) {
        Picture.LoadFromFile(FileName, Request);
        return true;
    }
    graphic.release();
    auto job = std::make_shared<TLoadJob>(std::unique_ptr<TCodecImage>(raster), FileName, Request);
    RunOnWorker(job);
    // Most files are loaded before the window would miss a frame: only one that is not turns the
    // loop. A cancelled load that started is waited for, its reads ended, so that its picture is
    // freed here; the loop still turns meanwhile.
    bool cancelled = false;
    while (!job->WaitDone(kTurnInterval))
        if (!Turn() && !cancelled) {
            cancelled = true;
            if (!job->Abandon())
                return false;
        }
    if (cancelled)
        return false;
    Picture.SetGraphic(job->Take());
    return true;
}

} // namespace platform
