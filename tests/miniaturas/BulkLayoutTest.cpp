// The strip places only the views that may have moved. Driven through the same random
// operations, it must end every step exactly like a strip that places every view, searching its
// view list from the start, after each change: same places, scroll position and trace lines.
#include "StripFixture.h"
#include "WinApi_p.h"

#include <QWidget>

#include <random>
#include <string>
#include <vector>

using namespace striptest;

namespace {

// Walks the views until GetPanel returns null, which ends every such loop here. When two views
// show the same item the lower index wins, and -1 means no view shows it. Same also uses this as
// the expected answer for IndexOfMiniatura.
int FirstPanelOf(const TPanelMiniaturas* strip, const TMiniaturaItem* item)
{
    for (int p = 0; strip->GetPanel(p); ++p)
        if (strip->GetPanel(p)->Item() == item)
            return p;
    return -1;
}

// Every view placed on every call, each found by a search from the start of the view list.
class PlainLayoutStrip : public TPanelMiniaturas {
public:
    using TPanelMiniaturas::TPanelMiniaturas;

    // The place follows the item's index, not the view's: i widths plus i + 1 gaps, less the
    // scroll position. With width 120, gap 10 and no scroll, item 2 stands at 240 + 30 = 270.
    void ArrangeMiniaturas() override
    {
        for (int i = 0; i < Miniaturas()->Count(); ++i) {
            const int p = FirstPanelOf(this, Miniaturas()->GetItem(i));
            // Halfway through a swap of two views' items, one item is shown by no view, so there
            // is nothing to place for it.
            if (p == -1)
                continue;
            TPanelImagen* panel = GetPanel(p);
            panel->SetTop(4);
            panel->SetLeft(i * MiniaturaWidth() + (i + 1) * Separador() - HorzScrollBar()->ScrollPos());
            panel->SetHeight(MiniaturaHeight());
            panel->SetWidth(MiniaturaWidth());
            panel->Invalidate();
        }
    }
};

// The defaulted comparison covers all four numbers, so a difference in size alone also counts as a
// mismatch.
struct Bounds {
    int left, top, width, height;
    bool operator==(const Bounds&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Bounds& b)
{
    return out << "(" << b.left << "," << b.top << " " << b.width << "x" << b.height << ")";
}

// The parameter is the seed of the random operations. Both strips start with the same bounds and
// thumbnail width, so any later difference comes from how they lay out their views.
class BulkLayoutTest : public ::testing::TestWithParam<unsigned> {
protected:
    BulkLayoutTest()
    {
        platform::SetDebugOutputSink([this](const std::string& line) { trace.push_back(line); });
        // The cast gives both list elements one type; without it the braced list could not be
        // deduced.
        for (TPanelMiniaturas* s : { fast, static_cast<TPanelMiniaturas*>(plain) }) {
            s->SetBounds(0, 0, 700, 118);
            s->SetMiniaturaWidth(120);
        }
    }
    ~BulkLayoutTest() override
    {
        delete fast;
        delete plain;
        // The sink holds a pointer to this fixture, so it must be gone before the fixture is.
        // Lines written while the strips are deleted still reach the trace, which outlives the
        // destructor's body.
        platform::SetDebugOutputSink(nullptr);
    }

    // Runs one operation on both strips, each with its own trace.
    template <typename Op> void OnBoth(Op&& op)
    {
        // Both strips write to the one sink, so the trace is emptied before each run and copied
        // after it. An operation must draw its random numbers beforehand and capture them, or the
        // two strips would receive different values.
        trace.clear();
        op(fast);
        fastTrace = trace;
        trace.clear();
        op(static_cast<TPanelMiniaturas*>(plain));
        plainTrace = trace;
    }

    static std::vector<Bounds> Places(const TPanelMiniaturas* s)
    {
        std::vector<Bounds> places;
        for (int p = 0; s->GetPanel(p); ++p) {
            const TPanelImagen* v = s->GetPanel(p);
            places.push_back({ v->Left(), v->Top(), v->Width(), v->Height() });
        }
        return places;
    }

    ::testing::AssertionResult Same(const std::string& step) const
    {
        const std::vector<Bounds> places = Places(fast), expected = Places(plain);
        // Checked first, because the loop below indexes both lists by the same p.
        if (places.size() != expected.size())
            return ::testing::AssertionFailure()
                << step << ": " << places.size() << " views, not " << expected.size();
        for (std::size_t p = 0; p < places.size(); ++p)
            if (!(places[p] == expected[p]))
                return ::testing::AssertionFailure()
                    << step << ": view " << p << " stands at " << places[p] << " instead of " << expected[p];
        if (fast->HorzScrollBar()->Position() != plain->HorzScrollBar()->Position())
            return ::testing::AssertionFailure()
                << step << ": scrolled to " << fast->HorzScrollBar()->Position() << " instead of "
                << plain->HorzScrollBar()->Position();
        // The lines themselves are compared but only their numbers are reported, so equal counts
        // in the message mean that the text or order differs.
        if (fastTrace != plainTrace)
            return ::testing::AssertionFailure()
                << step << ": " << fastTrace.size() << " trace lines instead of " << plainTrace.size();
        // Runs after swaps too, when the view index of an item no longer equals its item index.
        for (int i = 0; i < fast->Count(); ++i) {
            const TMiniaturaItem* item = fast->Miniaturas()->GetItem(i);
            if (fast->IndexOfMiniatura(item) != FirstPanelOf(fast, item))
                return ::testing::AssertionFailure() << step << ": IndexOfMiniatura of item " << i;
        }
        return ::testing::AssertionSuccess();
    }

    // Every view in sight has its widget where the view stands; only a few views have one.
    static ::testing::AssertionResult WidgetsWhereTheViewsAre(
        const std::string& step, const TPanelMiniaturas* s)
    {
        int widgets = 0;
        for (int p = 0; s->GetPanel(p); ++p) {
            const TPanelImagen* v = s->GetPanel(p);
            const QWidget* widget = v->Widget();
            widgets += widget != nullptr;
            // Edges that merely touch do not count: a view 120 wide at left -120 is out of sight,
            // at -119 one pixel column of it shows.
            const bool inSight = v->Width() > 0 && v->Height() > 0 && v->Left() + v->Width() > 0
                && v->Left() < s->ClientWidth() && v->Top() + v->Height() > 0 && v->Top() < s->ClientHeight();
            // A view out of sight may or may not have a widget; it has already been counted for
            // the limit below.
            if (!inSight)
                continue;
            // isVisibleTo asks whether the widget would show if the strip did, so the strip itself
            // need not be on screen.
            if (!widget || !widget->isVisibleTo(s->Widget()))
                return ::testing::AssertionFailure() << step << ": view " << p << " in sight has no widget";
            const QPoint at = widget->mapTo(s->Widget(), QPoint(0, 0));
            // Inside the strip's two-pixel border.
            if (at != QPoint(2 + v->Left(), 2 + v->Top()) || widget->size() != QSize(v->Width(), v->Height()))
                return ::testing::AssertionFailure()
                    << step << ": the widget of view " << p << " stands at " << at.x() << "," << at.y()
                    << " instead of " << v->Left() << "," << v->Top();
        }
        // At the narrowest width, 40 with no gap, a row shows about 19 views in a strip 700 wide,
        // so the limit leaves room for views moved into sight while still catching widgets that
        // pile up with the count.
        if (widgets > 64)
            return ::testing::AssertionFailure() << step << ": " << widgets << " views have widgets";
        return ::testing::AssertionSuccess();
    }

    TPanelMiniaturas* fast = new TPanelMiniaturas(nullptr);
    PlainLayoutStrip* plain = new PlainLayoutStrip(nullptr);
    std::vector<std::string> trace, fastTrace, plainTrace;
};

} // namespace

TEST_P(BulkLayoutTest, EndsEveryStepWhereTheStripThatPlacesEveryViewEnds)
{
    // The standard fixes the numbers mt19937 yields for a seed, so a failing seed repeats its
    // steps. Adding or removing a draw anywhere changes every step after it.
    std::mt19937 random(GetParam());
    // Gives 0 to n - 1. For n of 0 or less it gives 0 and draws nothing.
    auto below = [&](int n) { return n > 0 ? static_cast<int>(random() % static_cast<unsigned>(n)) : 0; };
    // Views swapped between two items, to be swapped back later: views and items out of step.
    std::vector<std::pair<int, int>> swapped;
    for (int step = 0; step < 400; ++step) {
        const int count = fast->Count();
        const int choice = below(100);
        std::string name;
        // Below three items every choice becomes an add, so the other branches always have valid
        // indexes to pick from.
        if (choice < 40 || count < 3) {
            name = "add";
            OnBoth([](TPanelMiniaturas* s) { new TMiniaturaItem(s->Miniaturas()); });
        } else if (choice < 48) {
            const int k = below(count);
            name = "free item " + std::to_string(k);
            // The pending pairs hold view indexes, and removing a view would make them name other
            // views or none. The skipped step also skips the checks at the end of the loop.
            if (!swapped.empty())
                continue;
            OnBoth([k](TPanelMiniaturas* s) { delete s->Miniaturas()->GetItem(k); });
        } else if (choice < 54) {
            const int k = below(count);
            name = "select " + std::to_string(k);
            OnBoth([k](TPanelMiniaturas* s) { s->SetItemIndex(k); });
        } else if (choice < 60) {
            const int k = below(count);
            name = "delete " + std::to_string(k);
            if (!swapped.empty())
                continue;
            OnBoth([k](TPanelMiniaturas* s) { s->DeleteMiniatura(k); });
        } else if (choice < 68) {
            // At the starting width and gap each item takes 130, so the range spans the whole row,
            // including positions less than one strip width from its end.
            const int position = below(count * 130);
            name = "scroll to " + std::to_string(position);
            OnBoth([position](TPanelMiniaturas* s) { s->HorzScrollBar()->SetPosition(position); });
        } else if (choice < 76) {
            // From -500 to 1499, so a view can land beyond either side of the strip. The plain
            // strip puts it back at its next arrangement, and the fast one must do so at the same
            // step.
            const int k = below(count), left = below(2000) - 500;
            name = "move view " + std::to_string(k);
            OnBoth([k, left](TPanelMiniaturas* s) { s->GetPanel(k)->SetLeft(left); });
        } else if (choice < 80) {
            const int width = 40 + below(100), gap = below(20);
            name = "width and gap";
            OnBoth([width, gap](TPanelMiniaturas* s) {
                s->SetMiniaturaWidth(width);
                s->SetSeparador(gap);
            });
        } else if (choice < 83) {
            const int height = 100 + below(60);
            name = "height " + std::to_string(height);
            OnBoth([height](TPanelMiniaturas* s) { s->SetHeight(height); });
        } else if (choice < 88) {
            // Both may be the same view; the swap then changes nothing but still goes through
            // SetItem twice.
            const int a = below(count), b = below(count);
            name = "swap the items of views " + std::to_string(a) + " and " + std::to_string(b);
            swapped.emplace_back(a, b);
            OnBoth([a, b](TPanelMiniaturas* s) {
                TMiniaturaItem* first = s->GetPanel(a)->Item();
                s->GetPanel(a)->SetItem(s->GetPanel(b)->Item());
                s->GetPanel(b)->SetItem(first);
            });
        } else if (choice < 93) {
            if (swapped.empty())
                continue;
            // Undone last first. Swaps (0,1) and (1,2) turn ABC into BAC and then BCA; undoing
            // (1,2) and then (0,1) restores ABC, while the other order would end at CAB.
            const auto [a, b] = swapped.back();
            swapped.pop_back();
            name = "swap back";
            OnBoth([a, b](TPanelMiniaturas* s) {
                TMiniaturaItem* first = s->GetPanel(a)->Item();
                s->GetPanel(a)->SetItem(s->GetPanel(b)->Item());
                s->GetPanel(b)->SetItem(first);
            });
        } else if (choice < 97) {
            const int n = 1 + below(5);
            name = "add " + std::to_string(n) + " with updates suspended";
            OnBoth([n](TPanelMiniaturas* s) {
                s->Miniaturas()->BeginUpdate();
                for (int i = 0; i < n; ++i)
                    new TMiniaturaItem(s->Miniaturas());
                s->Miniaturas()->EndUpdate();
            });
        } else {
            name = "clear";
            if (!swapped.empty())
                continue;
            OnBoth([](TPanelMiniaturas* s) { s->ClearMiniaturas(); });
        }
        // Stops at the first difference, since later steps would only compare strips that had
        // already parted.
        ASSERT_TRUE(Same("step " + std::to_string(step) + ", " + name));
        ASSERT_TRUE(WidgetsWhereTheViewsAre("step " + std::to_string(step) + ", " + name, fast));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BulkLayoutTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

TEST(BulkLayout, ManyPicturesStandInOneRowAndScrollLikeFew)
{
    auto* strip = new TPanelMiniaturas(nullptr);
    strip->SetBounds(0, 0, 1063, 118);
    strip->SetMiniaturaWidth(120);
    for (int i = 0; i < 3000; ++i)
        new TMiniaturaItem(strip->Miniaturas());
    // Stops inside an item's stretch rather than at its start: view 1000 then stands at 130010 -
    // 130007 = 3.
    strip->HorzScrollBar()->SetPosition(1000 * 130 + 7);
    // Added while scrolled, so its place must take the scroll into account: 390010 - 130007 =
    // 260003.
    new TMiniaturaItem(strip->Miniaturas());
    for (int i = 0; i < strip->Count(); i += 97)
        EXPECT_EQ(strip->GetPanel(i)->Left(), i * 130 + 10 - (1000 * 130 + 7)) << i;
    // The loop's steps of 97 end at 2910, so the view added last is checked separately.
    EXPECT_EQ(strip->GetPanel(3000)->Left(), 3000 * 130 + 10 - (1000 * 130 + 7));
    EXPECT_EQ(strip->IndexOfMiniatura(strip->Miniaturas()->GetItem(2999)), 2999);
    delete strip;
}
