#pragma once
// Jobs handed to the worker pool, oldest first, by owners that may let go of them: one let go of
// before it started never starts. A job that lands off the GUI thread can ask the widget that
// showed something meanwhile to paint again.

#include <QImage>
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class TWorkerJob {
public:
    virtual ~TWorkerJob() = default;
    virtual void Run() = 0;
};

// A job whose result is pixels for a widget: once they land, the widget that asked meanwhile is
// asked to paint again.
class TPixelsJob : public TWorkerJob {
public:
    // Whether the pixels have landed; if not, ShownIn (unless null) is asked to paint again when
    // they do.
    bool LandedOrTell(QObject* ShownIn);
    // Once landed: the pixels, or what making them raised.
    QImage Pixels();
    // Waits until they land.
    QImage WaitForPixels();

protected:
    // Makes the pixels and lands them, whatever Make raises.
    void Land(const std::function<QImage()>& Make);

    std::mutex FMutex;

private:
    std::condition_variable FLandedChanged;
    bool FLanded = false;
    QImage FPixels;
    std::exception_ptr FFailure;
    QPointer<QObject> FShownIn;
};

// Queues Job, held weakly, and wakes a worker for it.
void RunOnWorker(const std::shared_ptr<TWorkerJob>& Job);
// The same, waking a worker only when the jobs waiting outnumber those running: for many small
// jobs, where waking one costs the adding thread a good part of what the job would.
void RunOnWorkerSparingWakes(const std::shared_ptr<TWorkerJob>& Job);

// Asks Widget, on the GUI thread, to paint again; nothing when it has gone by then.
void PaintAgainLater(const QPointer<QObject>& Widget);

} // namespace platform
