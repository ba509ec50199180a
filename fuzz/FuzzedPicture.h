#pragma once
// What every fuzzing target shares: the platform started without a display before the first
// input (LLVMFuzzerInitialize is defined with the helpers), and a picture drawn as the strip and
// the large view draw it.

#include "Graphics.h"

namespace fuzzing {

// Draws the graphic into a thumbnail and, at its own size, into a view of a window's size.
void DrawAsShown(platform::TGraphic& graphic);

} // namespace fuzzing
