#pragma once
// Jobs handed to the worker pool, oldest first, by owners that may let go of them: one let go of
// before it started never starts. A job that lands off the GUI thread can ask the widget that
// showed something meanwhile to paint again.

#include <QObject>
#include <QPointer>

#include <memory>

namespace platform {

class TWorkerJob {
public:
    virtual ~TWorkerJob() = default;
    virtual void Run() = 0;
};

// Queues Job, held weakly, and wakes a worker for it.
void RunOnWorker(const std::shared_ptr<TWorkerJob>& Job);

// Asks Widget, on the GUI thread, to paint again; nothing when it has gone by then.
void PaintAgainLater(const QPointer<QObject>& Widget);

} // namespace platform
