#pragma once
// What the raster formats share: drawing an image scaled, keeping one image at the size last drawn.

#include "Canvas_p.h"

namespace platform {

class ScaledImageCache {
public:
    // Draws source scaled to fill rect; the scaled image is kept for the next draw of that size.
    void Draw(TCanvas* canvas, const TRect& rect, const QImage& source);
    // Draws the kept image when it has the size of rect; false when it has not.
    bool DrawKept(TCanvas* canvas, const TRect& rect);
    const QImage& Kept() const { return FScaled; }
    void Keep(QImage image) { FScaled = std::move(image); }
    void Clear() { FScaled = QImage(); }

private:
    QImage FScaled;
};

} // namespace platform
