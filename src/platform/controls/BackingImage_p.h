#pragma once
// What a painted control shows, as last painted: the platform draws it into the widget.

#include "Controls.h"

#include <QImage>

namespace platform {

// The backing image of a custom or graphic control; a null image for any other control.
const QImage& BackingImageOf(const TControl* Control);
// A pixel of a custom control's backing image as last painted, for checks and measurements; clNone
// outside it or once let go (only the 256 controls painted last keep their pixels).
TColor PixelAt(const TCustomControl* Control, int X, int Y);

} // namespace platform
