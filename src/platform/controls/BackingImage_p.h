#pragma once
// What a painted control shows, as last painted: the platform draws it into the widget.

#include "Controls.h"

#include <QImage>

namespace platform {

// The backing image of a custom or graphic control; a null image for any other control.
const QImage& BackingImageOf(const TControl* Control);

} // namespace platform
