#pragma once
// What the pictures prepared ahead ask of the picture container.

#include "Graphics.h"

#include <memory>

namespace platform {

// A new, empty graphic of the format registered for the file's extension; nil when none is.
std::unique_ptr<TGraphic> NewGraphicForFile(const String& FileName);

} // namespace platform
