#pragma once
// What the platform's loaders ask of JPEG pictures beyond their public face.

#include "Jpeg.h"
#include "RasterGraphics_p.h"

namespace platform {

// Loads the JPEG file through the desktop's thumbnail cache. A current entry that covers a drawing
// of DrawWidth x DrawHeight makes the picture, and the file is read only when a drawing needs more.
// Without one the file loads as usual and its thumbnail is stored; a file that cannot be shown is
// recorded as a failure and raises as usual. Stamp and Stamped, when given, receive the version of
// the file used once it is found, also when its data then fails.
void LoadJpegThroughThumbnailCache(TJPEGImage& Image, const String& FileName, int DrawWidth, int DrawHeight,
    TFileStamp* Stamp = nullptr, bool* Stamped = nullptr);

// The number of decodes of pictures' data so far in the process, and the width of the image's
// last one: what measurements of the decoding work count.
long JpegDecodeCount();
int LastDecodeWidth(const TJPEGImage& Image);
// The decodes of kept thumbnails that drawings made themselves, and whether the image's thumbnail
// has its pixels decoded ahead, ready to draw.
long ThumbnailDrawDecodeCount();
bool ThumbnailDecodedAhead(const TJPEGImage& Image);

} // namespace platform
