#pragma once
// What the platform's loaders and its checks ask of raster pictures beyond their public face.

#include "CodecImage.h"
#include "RasterGraphics_p.h"

#include <QSize>

namespace platform {

struct TCodecImageAccess {
    // What LoadFromFile does, telling Stamp the version of the file it read once it found one
    // (Stamped then true), also when its data then fails. Touches nothing shared but the memory
    // budget and the desktop's thumbnail cache, so a worker may run it; it reserves nothing in the
    // budget, which its caller has done.
    static void LoadFile(TCodecImage& Image, const String& FileName, const TDrawRequest& Request,
        TFileStamp& Stamp, bool& Stamped);

    static int LastDecodeWidth(const TCodecImage& Image);
    // Whether a view's decode was started on a worker and has not been drawn yet.
    static bool ViewDecodeOnItsWay(const TCodecImage& Image);
    static bool ThumbnailDecodedAhead(const TCodecImage& Image);
    static QSize ThumbnailSize(const TCodecImage& Image);
    static std::size_t ThumbnailBytes(const TCodecImage& Image);
};

// The number of JPEG decodes so far in the process, and the width of the image's last decode of
// its file's data: what measurements of the decoding work count.
long JpegDecodeCount();
inline int LastDecodeWidth(const TCodecImage& Image)
{
    return TCodecImageAccess::LastDecodeWidth(Image);
}
// The decodes of kept thumbnails that drawings made themselves, and whether the image's thumbnail
// has its pixels decoded ahead, ready to draw.
long ThumbnailDrawDecodeCount();
inline bool ThumbnailDecodedAhead(const TCodecImage& Image)
{
    return TCodecImageAccess::ThumbnailDecodedAhead(Image);
}
// The kept thumbnail's size and what it takes.
inline QSize ThumbnailSize(const TCodecImage& Image)
{
    return TCodecImageAccess::ThumbnailSize(Image);
}
inline std::size_t ThumbnailBytes(const TCodecImage& Image)
{
    return TCodecImageAccess::ThumbnailBytes(Image);
}

} // namespace platform
