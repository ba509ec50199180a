// The selection: ItemIndex, the views' marks, stepping, deletion, auto-scroll and rotation.
#include "UPanelMiniaturas.h"

#include "WinApi.h"

#include <algorithm>
#include <utility>

namespace miniaturas {

using namespace platform;

namespace {

// Marks a removal the strip makes itself, for as long as it lasts.
class TTakingItemsOut {
public:
    explicit TTakingItemsOut(bool& Flag)
        : FFlag(Flag)
        , FWas(std::exchange(Flag, true))
    {
    }
    ~TTakingItemsOut() { FFlag = FWas; }
    TTakingItemsOut(const TTakingItemsOut&) = delete;
    TTakingItemsOut& operator=(const TTakingItemsOut&) = delete;

private:
    bool& FFlag;
    bool FWas;
};

} // namespace

// --- the views' marks

void TPanelImagen::Click()
{
    TCustomControl::Click();
    if (FItem && FItem->Collection())
        if (auto* miniaturas = dynamic_cast<TMiniaturas*>(FItem->Collection());
            miniaturas && miniaturas->PanelMiniaturas()) {
            // The strip takes the keys from the thumbnail the user chose.
            miniaturas->PanelMiniaturas()->SetFocus();
            // SelectPanel ignores a click on the thumbnail already selected, so clicking it again
            // only moves the focus.
            miniaturas->PanelMiniaturas()->SelectPanel(this);
        }
}

void TPanelImagen::SetSelected(int Value)
{
    if (Value == FSelectedIndex)
        return;
    SetSelectedIndex(Value);
    if (GetStrip()->AutoSlide())
        GetStrip()->ScrollToPanel(this);
    Invalidate();
}

// Changes the mark without scrolling or repainting this view; SetSelected adds both, while
// DeleteMiniatura paints by itself.
void TPanelImagen::SetSelectedIndex(int Value)
{
    if (FSelectedIndex != -1 && FSelectedIndex != Value)
        InvalidatePanel(FSelectedIndex);
    FSelectedIndex = Value;
}

void TPanelImagen::InvalidatePanel(int Index)
{
    if (TPanelImagen* panel = GetStrip()->GetPanel(Index))
        panel->Invalidate();
}

// --- ItemIndex

void TPanelMiniaturas::SetItemIndex(int Value)
{
    if (Value >= Count() || Value < -1)
        throw Exception("Error indice fuera de rango");
    if (Value != FItemIndex && Count() > 0) {
        const int old = FItemIndex;
        FItemIndex = Value;
        if (old >= 0 && old < Count())
            GetPanel(old)->SetSelected(-1);
        if (Value >= 0)
            GetPanel(Value)->SetSelected(Value);
        AccessibleSelectionChanged(this, old, Value);
    } else if (Count() == 0) {
        FItemIndex = -1;
    }
    if (FAssociatedImage) {
        if (Value == -1)
            FAssociatedImage->Picture()->Assign(nullptr);
        else
            FAssociatedImage->Picture()->Assign(GetPanel(Value)->GetPicture());
    }
    if (FAssociatedText)
        FAssociatedText->SetText(Value == -1 ? String() : GetPanel(Value)->GetText());
    if (FOnChange)
        FOnChange(this, GetPanel(FItemIndex));
}

void TPanelMiniaturas::SetMiniaturas(const TPersistent* Value)
{
    try {
        const TTakingItemsOut takingOut(FTakingItemsOut);
        FMiniaturas->Assign(Value);
    } catch (...) {
        // A source that is no collection changed nothing; from any other the items were cleared.
        if (dynamic_cast<const TCollection*>(Value))
            SetItemIndex(-1);
        throw;
    }
    // The old position named items that are gone.
    SetItemIndex(-1);
}

void TPanelMiniaturas::FollowLeavingItem(int Index)
{
    if (FTakingItemsOut || FItemIndex < 0 || Index > FItemIndex || FItemIndex >= Count())
        return;
    if (Index == FItemIndex) {
        // Its view goes with it; the item is no longer whole enough to look at.
        FItemIndex = -1;
        return;
    }
    TPanelImagen* selected = GetPanel(IndexOfMiniatura(FMiniaturas->GetItem(FItemIndex)));
    --FItemIndex;
    // The mark goes with the view, under the position its item will have.
    if (selected)
        selected->FSelectedIndex = FItemIndex;
}

// --- clicks and scrolling

void TPanelMiniaturas::SelectPanel(TPanelImagen* Panel)
{
    const int k = Panel->Item()->Index();
    if (FItemIndex == k)
        return;
    SetItemIndex(k);
    // Raised after OnChange, and only when the click changed the selection.
    if (FOnClickPanel)
        FOnClickPanel(this, Panel);
}

void TPanelMiniaturas::ScrollToPanel(TPanelImagen* Panel)
{
    if (ListPosition(Panel) == -1)
        return;
    // Left() counts from the visible edge, so adding the scroll position gives the place in the
    // whole strip. Scrolled to 200 with Left 500 and Width 600, the target is 400, which puts the
    // view's left edge mid-strip.
    const int position = HorzScrollBar()->ScrollPos() + Panel->Left() - Width() / 2;
    OutputDebugString(Format("Pos. actual= %d     Pos. Nueva=%d", HorzScrollBar()->ScrollPos(), position));
    HorzScrollBar()->SetPosition(position);
}

// --- stepping

void TPanelMiniaturas::First()
{
    // On an empty strip SetItemIndex(0) would throw.
    if (Count() > 0)
        SetItemIndex(0);
}

void TPanelMiniaturas::Last()
{
    if (Count() > 0)
        SetItemIndex(Count() - 1);
}

void TPanelMiniaturas::Next()
{
    if (Count() == 0)
        return;
    // With nothing selected, Next and Prior both start at the first item; at the ends they stay
    // put instead of wrapping.
    if (GetItemIndex() == -1)
        First();
    else if (GetItemIndex() + 1 <= Count() - 1)
        SetItemIndex(GetItemIndex() + 1);
}

void TPanelMiniaturas::Prior()
{
    if (Count() == 0)
        return;
    if (GetItemIndex() == -1)
        First();
    else if (GetItemIndex() - 1 >= 0)
        SetItemIndex(GetItemIndex() - 1);
}

// --- deletion

void TPanelMiniaturas::DeleteMiniatura(int Index)
{
    TPanelImagen* panel = GetPanel(Index);
    if (!panel)
        return;
    {
        const TTakingItemsOut takingOut(FTakingItemsOut);
        delete panel->Item();
    }
    SetItemIndex(std::min(GetItemIndex(), Count() - 1));
    if (GetItemIndex() == -1)
        return;
    TPanelImagen* selected = GetPanel(GetItemIndex());
    selected->SetSelectedIndex(GetItemIndex());
    selected->PaintNow();
}

void TPanelMiniaturas::MoveMiniatura(TPanelImagen*, int) { }

void TPanelMiniaturas::ClearMiniaturas()
{
    // An intake going on would fill the strip again.
    CancelIntake();
    {
        const TTakingItemsOut takingOut(FTakingItemsOut);
        for (int i = Count() - 1; i >= 0; --i)
            delete FMiniaturas->GetItem(i);
    }
    // Nothing is left to show: the large view and the text follow.
    SetItemIndex(-1);
}

// --- rotation

void TPanelMiniaturas::AnimateTimer(TObject*)
{
    if (!FTimer->Enabled() || Count() == 0)
        return;
    // Unlike Next, the rotation wraps from the last item to the first.
    if (FItemIndex == -1 || FItemIndex >= Count() - 1)
        SetItemIndex(0);
    else
        SetItemIndex(GetItemIndex() + 1);
}

} // namespace miniaturas
