#pragma once
// What the raster formats share: drawing an image scaled, keeping one image at the size last drawn.

#include "Canvas_p.h"

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Which file, and which version of it, a read saw: a file changed since reads anew.
struct TFileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    bool operator==(const TFileStamp& other) const;
};

// Reads a regular file (never a pipe or device) whole; raises EFOpenError when it cannot.
std::shared_ptr<const std::string> ReadRegularFile(const String& fileName, TFileStamp* stamp = nullptr);
// The stamp the file has now; false when it cannot be read.
bool StampFile(const String& fileName, TFileStamp& stamp);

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
