#pragma once
// Long operations on the GUI thread that keep the program alive. Between its steps the event loop
// runs, so windows repaint and timers tick, while user input to the program's windows is refused
// rather than left to land once the operation is over; past a delay a modal progress dialog
// with a cancel button shows how far it got.

#include "PlatformExport.h"

#include "System.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

struct MINIATURAS_PLATFORM_EXPORT TProgressRequest {
    String Caption;
    String CancelText;
};

struct MINIATURAS_PLATFORM_EXPORT TProgressState {
    String Text;
    int Done = 0;
    // May grow while the operation finds more to do, until it is known.
    int Total = 0;
    // While false the dialog shows that it is busy, not how far it got: a share of a total
    // still growing would fall as often as it rose.
    bool TotalKnown = true;
};

// A progress dialog on screen, made by the dialog service so that tests answer it.
class MINIATURAS_PLATFORM_EXPORT TProgressDialog {
public:
    virtual ~TProgressDialog() = default;
    virtual void Update(const TProgressState& State) = 0;
    // True once the user asked to stop.
    virtual bool Cancelled() const = 0;
};

class MINIATURAS_PLATFORM_EXPORT TLongOperation {
public:
    // With ShowDialog, a progress dialog appears once the operation has lasted DialogDelay.
    TLongOperation(bool ShowDialog, TProgressRequest Request);
    // Closes the dialog; user input that arrived meanwhile is dropped, not delivered.
    ~TLongOperation();
    TLongOperation(const TLongOperation&) = delete;
    TLongOperation& operator=(const TLongOperation&) = delete;

    // Tells how far the operation got and, when a turn is due, runs the event loop once. False
    // once the operation is cancelled; its dialog then closes, while the loop still runs.
    bool Step(const TProgressState& State);
    // The same, with the state made only when a turn shows it: for steps too many to describe each.
    bool Step(const std::function<TProgressState()>& State);
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled; }
    // True while Step runs the event loop: whatever calls in then arrives from an event.
    bool Turning() const { return FTurning; }

    static constexpr std::chrono::milliseconds DialogDelay { 500 };
    // Often enough to repaint smoothly, seldom enough to cost little.
    static constexpr std::chrono::milliseconds TurnInterval { 30 };

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    std::chrono::milliseconds Now() const;
    void Turn(const TProgressState& State);

    bool FShowDialog;
    TProgressRequest FRequest;
    std::chrono::milliseconds FStart;
    std::chrono::milliseconds FLastTurn;
    bool FCancelled = false;
    bool FTurning = false;
    std::unique_ptr<TProgressDialog> FDialog;
    std::unique_ptr<Private> FD;
};

} // namespace platform
