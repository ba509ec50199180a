#pragma once
// The pictures of the four step buttons: 16 x 16 arrows drawn in code.

#include "Graphics.h"

namespace demo {

enum TArrowDirection { adFirst, adPrior, adNext, adLast };

// Draws an arrow towards the first, previous, next or last position on a new 16 x 16 bitmap.
void DrawStepArrow(platform::TBitmap* Glyph, TArrowDirection Direction);

} // namespace demo
