#pragma once
// Pictures prepared ahead. A list of files that is about to be loaded one by one, in that order,
// is read, validated and decoded on a pool of worker threads while the loading thread goes on;
// LoadInto then hands the prepared graphic to the picture, or raises the error its own load would
// have raised, instead of loading the file itself. Raster files are prepared; any other file
// loads as usual.

#include "Graphics.h"

#include <chrono>
#include <memory>
#include <vector>

namespace platform {

class MINIATURAS_PLATFORM_EXPORT TPicturePreparation {
public:
    // Starts preparing Files as Request says: only a load for the same request takes them. Reads
    // nothing yet, so it is cheap however many files there are.
    TPicturePreparation(const std::vector<String>& Files, const TDrawRequest& Request);
    // Stops what has not started, waits for what has, and drops what was not taken.
    ~TPicturePreparation();
    TPicturePreparation(const TPicturePreparation&) = delete;
    TPicturePreparation& operator=(const TPicturePreparation&) = delete;

    // What Picture.LoadFromFile(FileName, Request) does: with the graphic prepared for the next of
    // Files that is FileName when its file is unchanged since (raising the error its preparation
    // met), on this thread otherwise.
    void LoadInto(TPicture& Picture, const String& FileName, const TDrawRequest& Request);

    // Waits at most Timeout for the picture the next load of FileName takes; true once it is
    // ready, or when no worker prepares it (the load then does the work itself).
    bool WaitUntilReady(const String& FileName, std::chrono::milliseconds Timeout) const;

    // Stops what has not started and waits at most Timeout for what has; true once none of it
    // runs. A caller that gives up on the rest can so keep its thread alive meanwhile.
    bool Stop(std::chrono::milliseconds Timeout);

    // True once every picture has been begun: the workers have nothing left to start here.
    bool AllStarted() const;

    // How many threads prepare pictures: the loading thread and ThreadLimit - 1 workers. By
    // default a worker per core the process may use; 1 prepares everything on the loading thread.
    static int ThreadLimit();
    static void SetThreadLimit(int Count);
    // How many loads took a prepared picture so far, for measurements and checks.
    static long TakenCount();

    struct Batch;

private:
    std::shared_ptr<Batch> FBatch;
};

} // namespace platform
