#pragma once
// Pictures listed at once, their thumbnails made behind. The headers of a list of files are checked
// on the worker pool, so that what a quick look refuses fails at once; a picture loaded from a
// checked file then knows its file and its size, and its thumbnail is made on the worker pool,
// those drawn meanwhile (in sight) first, then those near sight, then the rest in the order they
// came, each file's read and decode reserved in the memory budget before it starts, and handed to
// the picture on its own thread.

#include "Graphics.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class MINIATURAS_PLATFORM_EXPORT TThumbnailFill {
public:
    TThumbnailFill();
    // What waits is never made; what is being made ends unseen; calls queued are dropped.
    ~TThumbnailFill();
    TThumbnailFill(const TThumbnailFill&) = delete;
    TThumbnailFill& operator=(const TThumbnailFill&) = delete;

    class TBegunChecks;
    // Checks the headers of Files for Request's drawings, on the workers and on this thread; Turn
    // is called after each check made here and every few milliseconds while the workers' run, so
    // that it keeps its own pace; once it returns false the checks not begun are dropped and false
    // is returned.
    bool CheckHeaders(
        const std::vector<String>& Files, const TDrawRequest& Request, const std::function<bool()>& Turn);
    // The same in two steps, so that this thread does other work while the workers check: Begin
    // hands the checks to the workers (to this thread's loop without workers), Finish waits for
    // them as CheckHeaders does. Checks freed before they are finished are dropped.
    TBegunChecks BeginChecks(const std::vector<String>& Files, const TDrawRequest& Request);
    bool FinishChecks(TBegunChecks& Checks, const std::function<bool()>& Turn);
    // What Picture.LoadFromFile(FileName, Request) raises for the next checked FileName's header,
    // Picture then unchanged; else a raster picture knows its file and size and gets its thumbnail
    // later, Landed being called on this thread when it has it (or a broken-picture mark). A file
    // not checked for Request, or not raster, loads whole here. A picture freed or given another
    // graphic before its thumbnail comes is left out.
    void LoadInto(
        TPicture& Picture, const String& FileName, const TDrawRequest& Request, std::function<void()> Landed);
    // Lets go of the checked files no load took.
    void DropChecked();

    // Runs Call on this thread once the events queued before it are handled, unless the fill is
    // freed first. Finished waits for it.
    void Later(std::function<void()> Call);

    // Nothing waits to be made, handed over or called.
    bool Finished() const;
    // Runs the event loop until Finished and OnFinished was raised.
    void WaitUntilFinished() const;
    // Raised on this thread, after the event that emptied it, each time nothing waits any more;
    // also once after TellWhenFinished when nothing waited.
    void SetOnFinished(std::function<void()> Handler);
    void TellWhenFinished();
    // How far the thumbnails planned since the fill was last finished got: made (or broken) of all.
    int MadeCount() const;
    int PlannedCount() const;

    struct TFailure {
        String FileName;
        String Message;
    };
    // The files whose thumbnail could not be made since the last call, in the order they failed.
    std::vector<TFailure> TakeFailures();

    // How many threads make pictures: this one and ThreadLimit - 1 workers. By default a worker
    // per core the process may use; 1 makes everything on this thread, a picture per turn of its
    // event loop.
    static int ThreadLimit();
    static void SetThreadLimit(int Count);

    struct State;
    struct HeaderBatch;

private:
    std::shared_ptr<State> FState;
};

class MINIATURAS_PLATFORM_EXPORT TThumbnailFill::TBegunChecks {
public:
    TBegunChecks() = default;
    ~TBegunChecks();
    TBegunChecks(TBegunChecks&&) noexcept;
    TBegunChecks& operator=(TBegunChecks&&) noexcept;

private:
    friend TThumbnailFill;
    void Drop();

    std::shared_ptr<State> FState;
    std::shared_ptr<HeaderBatch> FBatch;
};

} // namespace platform
