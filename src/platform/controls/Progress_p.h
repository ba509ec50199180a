#pragma once
// What a long operation asks of the platform's own progress dialog, and the time it reads.

#include "Progress.h"

#include <chrono>
#include <functional>

class QWidget;

namespace platform {

// A progress dialog in a window of its own, whose input is let through while the others' is
// refused. Dialogs of any other kind (a test's scripted one) let no window through.
class TNativeProgressDialog : public TProgressDialog {
public:
    virtual QWidget* NativeWindow() const = 0;
};

// The time long operations read (nil: the steady clock), so that tests need not wait for it;
// returns the one it replaces.
using TLongOperationClock = std::function<std::chrono::milliseconds()>;
TLongOperationClock SetLongOperationClock(TLongOperationClock Clock);

} // namespace platform
