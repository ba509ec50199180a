#pragma once
// The pixels of a compact image decoded on the worker pool ahead of a drawing that is coming, so
// that the drawing finds them ready instead of decoding them itself. They are held in the memory
// budget for as long as this lives (or until the budget needs the room).

#include "CompactImage_p.h"

#include <memory>

namespace platform {

class TDecodeAhead {
public:
    // Starts the decode; without worker threads it never runs.
    explicit TDecodeAhead(const TCompactImage& Image);
    // A decode not started yet never starts; one in flight ends unseen.
    ~TDecodeAhead();
    TDecodeAhead(const TDecodeAhead&) = delete;
    TDecodeAhead& operator=(const TDecodeAhead&) = delete;

    // Whether these are Image's pixels, not those of an image made since.
    bool Decodes(const TCompactImage& Image) const;
    // The pixels once decoded; a null image until then.
    QImage Ready() const;

    // The decodes that exist in the process, waiting, in flight or done, for checks of what is held.
    static long Count();

private:
    struct Job;
    std::shared_ptr<Job> FJob;
};

} // namespace platform
