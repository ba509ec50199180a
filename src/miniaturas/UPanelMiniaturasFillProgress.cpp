/*
 * Show keeps the latest counts and words them for the hint and the accessible name, Paint draws
 * their ratio as a filled width, and Pin only places the bar.
 */
#include "UPanelMiniaturasFillProgress.h"

#include "System.h"

namespace miniaturas {

using namespace platform;

namespace {

constexpr int kBarHeight = 3;
constexpr TColor kTrackColour = 0xE0E0E0;
constexpr TColor kDoneColour = 0xD77800;

} // namespace

TFillProgress::TFillProgress(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    SetColor(kTrackColour);
    SetShowHint(true);
}

void TFillProgress::Show(int Made, int Planned)
{
    FMade = Made;
    FPlanned = Planned;
    const String text = Format(Translate("Intake", "Thumbnails made: %d of %d"), Made, Planned);
    SetHint(text);
    SetAccessibleName(text);
    Invalidate();
}

void TFillProgress::Pin()
{
    if (!Parent())
        return;
    const TRect client = Parent()->ClientRect();
    // A client area 200 high puts the bar at 197.
    const int top = client.Height() - kBarHeight;
    if (Left() != 0 || Top() != top || Width() != client.Width() || Height() != kBarHeight)
        SetBounds(0, top, client.Width(), kBarHeight);
}

void TFillProgress::Paint()
{
    // FPlanned is 0 until the first Show, and the division below needs it positive.
    if (FPlanned <= 0)
        return;
    // Widened before multiplying, since width times count can overflow int; division truncates, so
    // 2 of 3 across 100 fills 66.
    const int done = static_cast<int>(static_cast<long long>(ClientWidth()) * FMade / FPlanned);
    Canvas()->Brush()->SetColor(kDoneColour);
    Canvas()->FillRect(Rect(0, 0, done, ClientHeight()));
}

} // namespace miniaturas
