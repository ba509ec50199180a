// Keys and the mouse wheel step the selection, each step through SetItemIndex as a click does.
#include "UPanelMiniaturas.h"

#include <algorithm>

namespace miniaturas {

using namespace platform;

int TPanelMiniaturas::ViewsPerPage() const
{
    // The view at position k ends at (k + 1) slots.
    const int slot = MiniaturaSlot();
    return slot > 0 ? std::max(1, ClientWidth() / slot) : 1;
}

void TPanelMiniaturas::MoveSelectionBy(int Delta)
{
    if (Count() == 0)
        return;
    // Without a selection, stepping starts at the first picture, as Next and Prior do.
    if (GetItemIndex() == -1) {
        First();
        return;
    }
    const int target = std::clamp(GetItemIndex() + Delta, 0, Count() - 1);
    if (target != GetItemIndex())
        SetItemIndex(target);
}

void TPanelMiniaturas::KeyDown(Word& Key, TShiftState Shift)
{
    TScrollBox::KeyDown(Key, Shift);
    switch (Key) {
    case VK_LEFT:
        Prior();
        break;
    case VK_RIGHT:
        Next();
        break;
    case VK_HOME:
        First();
        break;
    case VK_END:
        Last();
        break;
    case VK_PRIOR:
        MoveSelectionBy(-ViewsPerPage());
        break;
    case VK_NEXT:
        MoveSelectionBy(ViewsPerPage());
        break;
    default:
        return;
    }
    Key = 0;
}

bool TPanelMiniaturas::DoMouseWheelDown(TShiftState, TPoint)
{
    Next();
    return true;
}

bool TPanelMiniaturas::DoMouseWheelUp(TShiftState, TPoint)
{
    Prior();
    return true;
}

} // namespace miniaturas
