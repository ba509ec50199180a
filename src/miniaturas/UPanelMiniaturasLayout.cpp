// The view list and the layout: where every view stands.
//
// Placing every view after each picture added would cost the whole row per picture. The strip
// therefore keeps track of the views that may stand elsewhere than ArrangeMiniaturas would put
// them (new ones, moved ones, those behind a removed one) and places only those, as long as views
// and items are in step (the view at position p shows the item with Index p). Any other state
// falls back to placing every view, exactly as before.
#include "UPanelMiniaturas.h"
#include "UPanelMiniaturasFillProgress.h"
#include "UPanelMiniaturasLayoutState.h"

#include "WinApi.h"

#include <cmath>
#include <vector>

namespace miniaturas {

using namespace platform;

namespace {

constexpr int kPanelTop = 4;
// Room left under the views beside the scroll bar.
constexpr int kPanelBottomMargin = 14;

} // namespace

// --- the views

int TPanelMiniaturas::Count() const
{
    return FMiniaturas ? FMiniaturas->Count() : 0;
}

TPanelImagen* TPanelMiniaturas::GetPanel(int Index) const
{
    if (Index < 0 || Index >= FPanels->Count())
        return nullptr;
    return FPanels->Items(Index);
}

void TPanelMiniaturas::AddPanel(TPanelImagen* Panel)
{
    const int position = FPanels->Add(Panel);
    // A view listed twice, or in two strips, is beyond what the positions here can follow.
    if (Panel->FListedIn) {
        Panel->FListedIn->FLayout->BecomeIrregular();
        FLayout->BecomeIrregular();
    }
    Panel->FListedIn = this;
    Panel->FListPosition = position;
    const TMiniaturaItem* item = Panel->Item();
    if (!item || item->Collection() != FMiniaturas.get() || item->Index() != FLayout->ItemIndexAt(position))
        FLayout->BecomeIrregular();
    FLayout->firstViewKnown = false;
    FLayout->MarkMoved(position);
}

int TPanelMiniaturas::ListPosition(const TPanelImagen* Panel) const
{
    if (Panel && Panel->FListedIn == this && Panel->FListPosition < FPanels->Count()
        && FPanels->Items(Panel->FListPosition) == Panel)
        return Panel->FListPosition;
    return FPanels->IndexOf(Panel);
}

int TPanelMiniaturas::IndexOfMiniatura(const TMiniaturaItem* Item) const
{
    TLayoutState& layout = *FLayout;
    if (!layout.irregular) {
        // In step, the item's Index tells where its view is.
        if (!Item || Item->Collection() != FMiniaturas.get() || Item->Index() == layout.shiftFrom)
            return -1;
        const int position = Item->Index() > layout.shiftFrom ? Item->Index() - 1 : Item->Index();
        return position < FPanels->Count() ? position : -1;
    }
    if (!layout.firstViewKnown) {
        layout.firstView.clear();
        for (int i = 0; i < FPanels->Count(); ++i)
            layout.firstView.emplace(FPanels->Items(i)->Item(), i);
        layout.firstViewKnown = true;
    }
    const auto found = layout.firstView.find(Item);
    return found == layout.firstView.end() ? -1 : found->second;
}

void TPanelMiniaturas::RemovePanel(TMiniaturaItem* Item)
{
    const int index = IndexOfMiniatura(Item);
    if (index == -1)
        return;
    TLayoutState& layout = *FLayout;
    if (layout.irregular || layout.shiftFrom != TLayoutState::kNone || Item->Index() != index)
        layout.BecomeIrregular();
    else
        layout.shiftFrom = index;
    TPanelImagen* panel = FPanels->Items(index);
    panel->FListedIn = nullptr;
    delete panel;
    FPanels->Delete(index);
    for (int i = index; i < FPanels->Count(); ++i)
        FPanels->Items(i)->FListPosition = i;
    layout.firstViewKnown = false;
    layout.MarkMovedFrom(index);
    ArrangeMiniaturas();
}

void TPanelMiniaturas::ItemLeaving(int Index)
{
    // While the views still stand where the layout knows them.
    FollowLeavingItem(Index);
    TLayoutState& layout = *FLayout;
    if (layout.shiftFrom == Index) {
        // The removal whose view went first is complete: views and items are in step again.
        layout.shiftFrom = TLayoutState::kNone;
        layout.MarkMovedFrom(Index);
    } else if (layout.shiftFrom != TLayoutState::kNone || Index < FPanels->Count()) {
        layout.BecomeIrregular();
    }
}

void TPanelMiniaturas::PanelRelinked()
{
    FLayout->BecomeIrregular();
}

void TPanelMiniaturas::ChildBoundsChanged(TControl* Child)
{
    if (auto* panel = dynamic_cast<TPanelImagen*>(Child); panel && panel->FListedIn == this)
        FLayout->MarkMoved(panel->FListPosition);
    TScrollBox::ChildBoundsChanged(Child);
}

// The bar of the thumbnails' progress stays put while the views scroll.
void TPanelMiniaturas::ScrollChanged()
{
    if (FFillProgress)
        FFillProgress->Pin();
}

int TPanelMiniaturas::MiniaturaHeight() const
{
    return Height() - GetSystemMetrics(SM_CYHSCROLL) - kPanelBottomMargin;
}

TRect TPanelMiniaturas::PictureRect() const
{
    const double ratio = PixelRatio();
    const auto device = [ratio](int logical) { return static_cast<int>(std::lround(logical * ratio)); };
    return Rect(device(2), device(2), device(FMiniaturaWidth - 2), device(MiniaturaHeight() - 2));
}

// --- layout

int TPanelMiniaturas::MiniaturaSlot() const
{
    return FMiniaturaWidth + FSeparador;
}

int TPanelMiniaturas::MiniaturaLeft(int Index) const
{
    // Index slots, then the gap before the view itself, less the scroll.
    return Index * MiniaturaSlot() + FSeparador - HorzScrollBar()->ScrollPos();
}

void TPanelMiniaturas::ArrangeMiniatura(TMiniaturaItem* Item)
{
    const int p = IndexOfMiniatura(Item);
    if (p == -1)
        return;
    TPanelImagen* panel = FPanels->Items(p);
    panel->SetTop(kPanelTop);
    panel->SetLeft(MiniaturaLeft(p));
    // Every view added passes here: its lines are made only for a listener.
    if (DebugOutputWanted()) {
        const TRect client = ClientRect();
        OutputDebugString(
            Format("ClientRect: (%d,%d)-(%d,%d)", client.Left, client.Top, client.Right, client.Bottom));
        OutputDebugString(Format("Horiz. Scroll;  ScrollPos= %d     Position=%d",
            HorzScrollBar()->ScrollPos(), HorzScrollBar()->Position()));
    }
    panel->SetHeight(MiniaturaHeight());
    panel->SetWidth(FMiniaturaWidth);
    panel->Invalidate();
    // Placed by its list position, which ArrangeMiniaturas may see otherwise: left marked.
    FLayout->MarkMoved(p);
}

void TPanelMiniaturas::PlaceMiniatura(TPanelImagen* Panel, int Index)
{
    Panel->SetTop(kPanelTop);
    Panel->SetLeft(MiniaturaLeft(Index));
    Panel->SetHeight(MiniaturaHeight());
    Panel->SetWidth(FMiniaturaWidth);
    Panel->Invalidate();
}

bool TPanelMiniaturas::InPlace(const TPanelImagen* Panel, int Index) const
{
    return Panel->Parent() == this && Panel->Top() == kPanelTop && Panel->Left() == MiniaturaLeft(Index)
        && Panel->Height() == MiniaturaHeight() && Panel->Width() == FMiniaturaWidth;
}

void TPanelMiniaturas::ArrangeMiniaturas()
{
    const TLayoutState::Settings settings { FMiniaturaWidth, FSeparador, MiniaturaHeight(),
        HorzScrollBar()->Position() - HorzScrollBar()->ScrollPos() };
    if (FLayout->irregular || FLayout->placedWith != settings) {
        ArrangeEveryMiniatura();
        FLayout->placedWith = settings;
    } else {
        ArrangeMovedMiniaturas();
    }
}

void TPanelMiniaturas::ArrangeEveryMiniatura()
{
    for (int i = 0; i < FMiniaturas->Count(); ++i) {
        const int p = IndexOfMiniatura(FMiniaturas->GetItem(i));
        if (p != -1)
            PlaceMiniatura(FPanels->Items(p), i);
    }
    // Whether views and items are in step now, and which views still stand out of place.
    TLayoutState& layout = *FLayout;
    layout.irregular = false;
    for (int p = 0; p < FPanels->Count() && !layout.irregular; ++p) {
        const TMiniaturaItem* item = FPanels->Items(p)->Item();
        if (!item || item->Collection() != FMiniaturas.get() || item->Index() != layout.ItemIndexAt(p)
            || FPanels->Items(p)->FListedIn != this || FPanels->Items(p)->FListPosition != p)
            layout.BecomeIrregular();
    }
    layout.moved.clear();
    layout.movedFrom = TLayoutState::kNone;
    if (layout.irregular)
        return;
    for (int p = 0; p < FPanels->Count(); ++p)
        if (!InPlace(FPanels->Items(p), layout.ItemIndexAt(p)))
            layout.MarkMoved(p);
}

void TPanelMiniaturas::ArrangeMovedMiniaturas()
{
    TLayoutState& layout = *FLayout;
    std::vector<int> positions(layout.moved.begin(), layout.moved.end());
    for (int p = layout.movedFrom; p < FPanels->Count(); ++p)
        positions.push_back(p);
    layout.moved.clear();
    layout.movedFrom = TLayoutState::kNone;
    // In ascending order of position, which is the order of the items' Index.
    for (const int p : positions) {
        if (p >= FPanels->Count())
            break;
        TPanelImagen* panel = FPanels->Items(p);
        const int index = layout.ItemIndexAt(p);
        if (index >= FMiniaturas->Count())
            continue;
        PlaceMiniatura(panel, index);
        if (InPlace(panel, index))
            layout.moved.erase(p);
    }
    // The views that stood in place are not placed again, but what shows of them is repainted.
    Invalidate();
}

void TPanelMiniaturas::WMSize(TMessage& Message)
{
    TScrollBox::WMSize(Message);
    ArrangeMiniaturas();
    if (FFillProgress)
        FFillProgress->Pin();
}

} // namespace miniaturas
