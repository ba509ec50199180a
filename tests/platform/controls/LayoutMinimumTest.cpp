// How small a control's layout lets it become: aligned bands and sides keep their extents,
// anchored children their sizes and distances, and a scroll box's children do not count.

#include "ExtCtrls.h"
#include "Forms.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

class LayoutMinimum : public ::testing::Test {
protected:
    LayoutMinimum()
    {
        host->SetBevelOuter(bvNone);
        host->SetBounds(0, 0, 300, 200);
    }
    template <typename T = TPanel>
    T* Child(TWinControl* parent, int left, int top, int width, int height, TAnchors anchors = akLeft | akTop,
        TAlign align = alNone)
    {
        auto* child = new T(host.get());
        child->SetParent(parent);
        child->SetBounds(left, top, width, height);
        child->SetAnchors(anchors);
        child->SetAlign(align);
        return child;
    }
    void ExpectMinimum(int width, int height) const
    {
        const TPoint least = host->MinimumSize();
        EXPECT_EQ(least.X, width);
        EXPECT_EQ(least.Y, height);
    }

    std::unique_ptr<TPanel> host = std::make_unique<TPanel>(nullptr);
};

TEST_F(LayoutMinimum, AnchoredChildrenKeepTheirSizesAndTheDistancesTheyFollow)
{
    struct Case {
        const char* what;
        TAnchors anchors;
        int width, height;
    };
    // One child at 20, 10, 100 x 30 in 300 x 200: 180 to the right edge, 160 to the bottom.
    const Case cases[] = {
        { "near edges: the near margin is kept at the far side too", akLeft | akTop, 140, 50 },
        { "far edges: it keeps its distance and may reach the near edges", akRight | akBottom, 280, 190 },
        { "both edges: it may shrink to nothing between its distances", akLeft | akTop | akRight | akBottom,
            200, 170 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBevel* child = Child<TBevel>(host.get(), 20, 10, 100, 30, c.anchors);
        ExpectMinimum(c.width, c.height);
        delete child;
    }
}

TEST_F(LayoutMinimum, ABandsContentAndTheSidesBesideTheFillingCount)
{
    host->SetBevelOuter(bvRaised); // one pixel of bevel on every side
    TPanel* band = Child(host.get(), 0, 0, 300, 40, akLeft | akTop, alBottom);
    Child(band, 8, 5, 200, 25); // needs 216 of the band's width
    Child(host.get(), 0, 0, 60, 100, akLeft | akTop, alLeft);
    TPanel* side = Child(host.get(), 0, 0, 50, 100, akLeft | akTop, alRight);
    Child(side, 4, 12, 30, 80); // needs 104 of the side's height
    TPanel* filling = Child(host.get(), 0, 0, 10, 10, akLeft | akTop, alClient);
    filling->Constraints()->SetMinWidth(120);
    host->AlignControls();
    ExpectMinimum(2 + 60 + 50 + 120, 2 + 40 + 104);
}

TEST_F(LayoutMinimum, AScrollBoxsChildrenScroll)
{
    auto* box = Child<TScrollBox>(host.get(), 0, 0, 300, 200, akLeft | akTop, alClient);
    Child(box, 500, 10, 100, 30);
    box->Constraints()->SetMinWidth(65);
    box->Constraints()->SetMinHeight(90);
    host->AlignControls();
    ExpectMinimum(65, 90);
}

} // namespace
