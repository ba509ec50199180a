// How small a control may become before its layout no longer fits.

#include "Forms.h"

#include <algorithm>
#include <climits>

namespace platform {

namespace {

TPoint MinimumSizeOf(const TControl* control)
{
    if (const auto* windowed = dynamic_cast<const TWinControl*>(control))
        return windowed->MinimumSize();
    return { control->Constraints()->MinWidth(), control->Constraints()->MinHeight() };
}

// One dimension of an anchored child: its start, its size and its minimum, the distance it keeps
// from the far edge, and whether it follows the near edge, the far edge or both.
int AnchoredNeed(int start, int size, int least, int farDistance, bool nearEdge, bool farEdge, int margin)
{
    if (nearEdge && farEdge)
        return start + least + farDistance;
    if (farEdge)
        return margin + size + farDistance;
    // The margin the layout leaves before its first control is left after the last one too.
    return start + size + margin;
}

} // namespace

TPoint TWinControl::MinimumSize() const
{
    const TSizeConstraints* constraints = Constraints();
    if (dynamic_cast<const TScrollBox*>(this))
        return { constraints->MinWidth(), constraints->MinHeight() };

    const TRect client = ClientRect();
    const TRect inner = AdjustClientRect(client);
    int bandsHeight = 0, bandsWidth = 0, sidesWidth = 0, sidesHeight = 0;
    TPoint filling;
    int marginLeft = INT_MAX, marginTop = INT_MAX;
    for (int i = 0; i < ControlCount(); ++i) {
        const TControl* c = Controls(i);
        if (!c->Visible())
            continue;
        const TPoint least = MinimumSizeOf(c);
        switch (c->Align()) {
        case alTop:
        case alBottom:
            bandsHeight += c->Height();
            bandsWidth = std::max(bandsWidth, least.X);
            break;
        case alLeft:
        case alRight:
            sidesWidth += c->Width();
            sidesHeight = std::max(sidesHeight, least.Y);
            break;
        case alClient:
            filling = least;
            break;
        case alNone:
            if (c->Anchors() & akLeft || !(c->Anchors() & akRight))
                marginLeft = std::min(marginLeft, std::max(c->Left(), 0));
            if (c->Anchors() & akTop || !(c->Anchors() & akBottom))
                marginTop = std::min(marginTop, std::max(c->Top(), 0));
            break;
        }
    }
    // A layout of controls that all follow the far edge may shrink until they reach the near one.
    marginLeft = marginLeft == INT_MAX ? 0 : marginLeft;
    marginTop = marginTop == INT_MAX ? 0 : marginTop;
    int width = client.Width() - inner.Width() + std::max(bandsWidth, sidesWidth + filling.X);
    int height = client.Height() - inner.Height() + bandsHeight + std::max(sidesHeight, filling.Y);

    for (int i = 0; i < ControlCount(); ++i) {
        const TControl* c = Controls(i);
        if (!c->Visible() || c->Align() != alNone)
            continue;
        const TPoint least = MinimumSizeOf(c);
        const TAnchors a = c->Anchors();
        width = std::max(width,
            AnchoredNeed(c->Left(), c->Width(), least.X, client.Width() - c->Left() - c->Width(), a & akLeft,
                a & akRight, marginLeft));
        height = std::max(height,
            AnchoredNeed(c->Top(), c->Height(), least.Y, client.Height() - c->Top() - c->Height(), a & akTop,
                a & akBottom, marginTop));
    }
    // The frame around the client area (a scroll box's bars, for instance) comes on top.
    width += Width() - client.Width();
    height += Height() - client.Height();
    return { std::max(width, constraints->MinWidth()), std::max(height, constraints->MinHeight()) };
}

} // namespace platform
