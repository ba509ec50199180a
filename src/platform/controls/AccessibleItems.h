#pragma once
// What a control that draws a list of items itself offers screen readers: the items, their
// names and places, and which one is selected.

#include "Controls.h"

namespace platform {

// A control returns one from AccessibleItems. Every call is about one item or none, so that
// a list of tens of thousands costs nothing it is not asked for.
class MINIATURAS_PLATFORM_EXPORT TAccessibleItems {
public:
    virtual int AccessibleItemCount() const = 0;
    // The selected item, which the keyboard moves; -1 for none.
    virtual int AccessibleSelectedItem() const = 0;
    // What a screen reader says for the item at Index, 0 .. count - 1.
    virtual String AccessibleItemName(int Index) const = 0;
    // Where the item at Index stands, in the control's client coordinates.
    virtual TRect AccessibleItemRect(int Index) const = 0;
    // The item at a point in client coordinates; -1 for none.
    virtual int AccessibleItemAt(TPoint Point) const = 0;

protected:
    ~TAccessibleItems() = default;
};

// Tells a screen reader, when one is listening, that Control's selection moved from OldIndex
// to NewIndex (-1 for none), with the events Qt's list views raise; nothing otherwise.
MINIATURAS_PLATFORM_EXPORT void AccessibleSelectionChanged(TControl* Control, int OldIndex, int NewIndex);

} // namespace platform
