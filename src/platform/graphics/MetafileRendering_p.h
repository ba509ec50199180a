#pragma once
// One drawing of a metafile asked of its helper process: made on the worker pool ahead of the
// drawing that needs it, or by the first thread that has to wait for it. A rendering that lands
// off the GUI thread asks the widget that showed the picture meanwhile to paint again.

#include "MetafileConverter_p.h"

#include <QImage>
#include <QPointer>

#include <exception>
#include <memory>
#include <string>

namespace platform {

class TMetafileRendering {
public:
    TMetafileRendering(std::shared_ptr<const std::string> Bytes, metafile::MetafileKind Kind,
        const metafile::DrawingRequest& Request);
    // One not started yet never starts; one in flight ends unseen.
    ~TMetafileRendering();
    TMetafileRendering(const TMetafileRendering&) = delete;
    TMetafileRendering& operator=(const TMetafileRendering&) = delete;

    const metafile::DrawingRequest& Request() const;
    // Queues it on the worker pool, once; false when the pool has no threads.
    bool StartAhead();
    // Whether it has landed; if not, ShownIn is asked to paint again when it does.
    bool LandedOrTell(QObject* ShownIn);
    // The pixels, made here unless a worker has started them (then waiting for it); raises what
    // the helper's answer raised.
    QImage Wait();

private:
    struct Job;
    std::shared_ptr<Job> FJob;
};

} // namespace platform
