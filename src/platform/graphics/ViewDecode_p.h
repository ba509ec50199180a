#pragma once
// A view's pixels decoded on the worker pool, so that the window takes input meanwhile; the widget
// that shows the view is asked to paint again once they land. A decode its owner let go of (the
// view shows another picture by then) never starts, or lands unseen.

#include <QImage>

#include <functional>
#include <memory>

class QObject;

namespace platform {

class TViewDecode {
public:
    // Starts Decode, which makes a view of Width x Height; needs worker threads.
    TViewDecode(std::function<QImage()> Decode, int Width, int Height);
    TViewDecode(const TViewDecode&) = delete;
    TViewDecode& operator=(const TViewDecode&) = delete;

    bool Decodes(int Width, int Height) const;
    // Whether it has landed; if not, ShownIn (unless null) is asked to paint again when it does.
    bool LandedOrTell(QObject* ShownIn);
    // Once landed: the pixels, or what the decode raised.
    QImage Pixels() const;

private:
    struct Job;
    std::shared_ptr<Job> FJob;
    int FWidth;
    int FHeight;
};

} // namespace platform
