// The native progress dialog: modal, with a label, a bar and a cancel button.
#include "Dialogs.h"
#include "Forms.h"
#include "Progress_p.h"

#include <QProgressDialog>

#include <algorithm>

namespace platform {

namespace {

QString FromUtf8(const String& text)
{
    return QString::fromStdString(text);
}

class NativeProgressDialog : public TNativeProgressDialog {
public:
    explicit NativeProgressDialog(const TProgressRequest& Request)
    {
        // An empty caption falls back to the application's title.
        FDialog.setWindowTitle(FromUtf8(Request.Caption.empty() ? Application->Title() : Request.Caption));
        FDialog.setCancelButtonText(FromUtf8(Request.CancelText));
        FDialog.setWindowModality(Qt::ApplicationModal);
        // The operation decides when it shows and when it ends.
        FDialog.setMinimumDuration(0);
        // Left on, these two would reset and hide the dialog as soon as the value reaches the
        // maximum, though the total may still grow.
        FDialog.setAutoClose(false);
        FDialog.setAutoReset(false);
        FDialog.setMinimumWidth(480);
        FDialog.show();
    }

    void Update(const TProgressState& State) override
    {
        FDialog.setLabelText(FromUtf8(State.Text));
        if (!State.TotalKnown) {
            FDialog.setRange(0, 0);
            return;
        }
        // A share that only grows, whatever the reports do.
        const long long percent
            = State.Total > 0 ? 100LL * std::clamp(State.Done, 0, State.Total) / State.Total : 0;
        FShownPercent = std::max(FShownPercent, static_cast<int>(percent));
        FDialog.setRange(0, 100);
        FDialog.setValue(FShownPercent);
    }

    bool Cancelled() const override { return FDialog.wasCanceled(); }
    // The window stays owned by this object, so the pointer is good only as long as the dialog
    // lives.
    QWidget* NativeWindow() const override { return const_cast<QProgressDialog*>(&FDialog); }

private:
    QProgressDialog FDialog;
    int FShownPercent = 0;
};

} // namespace

std::unique_ptr<TProgressDialog> TDialogService::ShowProgress(const TProgressRequest& Request)
{
    return std::make_unique<NativeProgressDialog>(Request);
}

} // namespace platform
