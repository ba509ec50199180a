#pragma once
// What the strip knows about where its views stand (see UPanelMiniaturasLayout.cpp).

#include "UPanelMiniaturas.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <unordered_map>

namespace miniaturas {

struct TPanelMiniaturas::TLayoutState {
    static constexpr int kNone = INT_MAX;

    // The settings every view that is not marked below was placed with.
    struct Settings {
        int width, separador, height, scrollOffset;
        bool operator==(const Settings&) const = default;
    };
    std::optional<Settings> placedWith;
    // Views and items out of step in a way not tracked here: every view is placed.
    bool irregular = false;
    // While an item leaves: its view is gone, so the views from here on show the item one after
    // their position.
    int shiftFrom = kNone;
    // Views that may stand out of place: every one from movedFrom on, and these.
    int movedFrom = kNone;
    std::set<int> moved;
    // Out of step only: the position of the first view of each item.
    std::unordered_map<const TMiniaturaItem*, int> firstView;
    bool firstViewKnown = false;

    void MarkMoved(int position)
    {
        if (position < movedFrom)
            moved.insert(position);
    }
    void MarkMovedFrom(int position)
    {
        movedFrom = std::min(movedFrom, position);
        moved.erase(moved.lower_bound(position), moved.end());
    }
    void BecomeIrregular()
    {
        irregular = true;
        firstViewKnown = false;
    }
    // The Index of the item the view at position shows while views and items are in step.
    int ItemIndexAt(int position) const { return position >= shiftFrom ? position + 1 : position; }
};

} // namespace miniaturas
