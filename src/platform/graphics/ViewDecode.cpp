#include "ViewDecode_p.h"

#include "WorkerJobs_p.h"

#include <exception>
#include <mutex>

namespace platform {

struct TViewDecode::Job : TWorkerJob {
    const std::function<QImage()> decode;
    std::mutex mutex;
    bool landed = false;
    QImage pixels;
    std::exception_ptr failure;
    QPointer<QObject> shownIn;

    explicit Job(std::function<QImage()> made)
        : decode(std::move(made))
    {
    }

    void Run() override
    {
        QImage made;
        std::exception_ptr error;
        try {
            made = decode();
        } catch (...) {
            error = std::current_exception();
        }
        QPointer<QObject> tell;
        {
            const std::lock_guard lock(mutex);
            pixels = std::move(made);
            failure = error;
            landed = true;
            tell = shownIn;
        }
        if (tell)
            PaintAgainLater(tell);
    }
};

TViewDecode::TViewDecode(std::function<QImage()> Decode, int Width, int Height)
    : FJob(std::make_shared<Job>(std::move(Decode)))
    , FWidth(Width)
    , FHeight(Height)
{
    RunOnWorker(FJob);
}

bool TViewDecode::Decodes(int Width, int Height) const
{
    return Width == FWidth && Height == FHeight;
}

bool TViewDecode::LandedOrTell(QObject* ShownIn)
{
    const std::lock_guard lock(FJob->mutex);
    if (FJob->landed)
        return true;
    if (ShownIn)
        FJob->shownIn = ShownIn;
    return false;
}

QImage TViewDecode::Pixels() const
{
    const std::lock_guard lock(FJob->mutex);
    if (FJob->failure)
        std::rethrow_exception(FJob->failure);
    return FJob->pixels;
}

} // namespace platform
