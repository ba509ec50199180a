/*
 * Hands out a control's Qt widget, or null for none.
 */
#include "QtHost.h"

#include "Controls.h"

namespace platform {

QWidget* NativeWidget(TControl* Control)
{
    return Control ? Control->Widget() : nullptr;
}

} // namespace platform
