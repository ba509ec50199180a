#pragma once
// What the picture container asks of the pictures prepared ahead on this thread.

#include "Graphics.h"

#include <memory>

namespace platform {

// The prepared graphic of FileName for drawings of DrawWidth x DrawHeight when there is one
// (raising the error its preparation met); nil when the file is to be loaded as usual.
std::unique_ptr<TGraphic> TakePreparedGraphic(const String& FileName, int DrawWidth, int DrawHeight);

// A new, empty graphic of the format registered for the file's extension; nil when none is.
std::unique_ptr<TGraphic> NewGraphicForFile(const String& FileName);

} // namespace platform
