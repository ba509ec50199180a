#pragma once
// A picture loaded from its file on a worker while the caller's thread goes on turning its event
// loop, so that a file on a share that answers slowly or not at all freezes no window.

#include "Graphics.h"

#include <functional>

namespace platform {

// Does what Picture.LoadFromFile(FileName, Request) does, raising what it raises. A raster picture
// is read and decoded on a worker, Turn being called every few tens of milliseconds once the
// first of them has passed; once Turn returns false the load's reads are cancelled, Picture is
// left unchanged and false is returned. Without workers, or for another kind of picture, it loads
// here.
MINIATURAS_PLATFORM_EXPORT bool LoadPictureOnWorker(TPicture& Picture, const String& FileName,
    const TDrawRequest& Request, const std::function<bool()>& Turn);

} // namespace platform
