// A scroll box with many children keeps in its widget only the widgets of those near its client
// area. What a user sees must not tell: each child in sight shows at its place, in its colours,
// with what was set on it while it was far away.

#include "ExtCtrls.h"
#include "Forms.h"
#include "ShellApi.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kCount = 200;
constexpr int kStep = 60;
constexpr int kBorder = 2;

TColor ColorOf(int i)
{
    return RGB(40 + i, 255 - i, (i * 37) % 256);
}

class ScrollBoxChildren : public ::testing::Test {
protected:
    ScrollBoxChildren()
    {
        box->SetBounds(0, 0, 304, 120);
        for (int i = 0; i < kCount; ++i) {
            auto* panel = new TPanel(box);
            panel->SetParent(box);
            panel->SetBevelOuter(bvNone);
            panel->SetColor(ColorOf(i));
            panel->SetBounds(10 + i * kStep, 4, 50, 60);
            panels.push_back(panel);
        }
        box->Widget()->show();
    }
    ~ScrollBoxChildren() override { delete box; }

    bool InSight(const TControl* c) const
    {
        return c->Left() + c->Width() > 0 && c->Left() < box->ClientWidth();
    }
    // A child in sight stands where Left and Top say and shows its colour there.
    ::testing::AssertionResult Shows(const TControl* c, TColor color) const
    {
        const QWidget* widget = c->Widget();
        if (!widget || !widget->isVisibleTo(box->Widget()))
            return ::testing::AssertionFailure() << "no widget in sight";
        const QPoint at = widget->mapTo(box->Widget(), QPoint(0, 0));
        if (at != QPoint(kBorder + c->Left(), kBorder + c->Top())
            || widget->size() != QSize(c->Width(), c->Height()))
            return ::testing::AssertionFailure() << "widget at " << at.x() << "," << at.y() << " for Left "
                                                 << c->Left() << ", Top " << c->Top();
        // A pixel of the part in sight, inside the box's border.
        const int x = std::max(kBorder + c->Left(), kBorder) + 2;
        const QRgb pixel = box->Widget()->grab().toImage().pixel(x, kBorder + c->Top() + 5);
        if (RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)) != color)
            return ::testing::AssertionFailure()
                << "shows " << std::hex << pixel << " at x " << std::dec << x;
        return ::testing::AssertionSuccess();
    }
    int WithWidgets() const
    {
        int n = 0;
        for (const TPanel* p : panels)
            n += p->Widget() != nullptr;
        return n;
    }

    TScrollBox* box = new TScrollBox(nullptr);
    std::vector<TPanel*> panels;
};

} // namespace

TEST_F(ScrollBoxChildren, AtEveryPositionTheChildrenInSightShowWhereTheyStand)
{
    const int last = box->HorzScrollBar()->Range() - box->ClientWidth();
    for (const int position : { 0, 1234, 7777, last, 30 }) {
        SCOPED_TRACE(position);
        box->HorzScrollBar()->SetPosition(position);
        ASSERT_EQ(box->HorzScrollBar()->Position(), position);
        for (int i = 0; i < kCount; ++i) {
            ASSERT_EQ(panels[i]->Left(), 10 + i * kStep - position) << i;
            if (InSight(panels[i])) {
                EXPECT_TRUE(Shows(panels[i], ColorOf(i))) << i;
            }
        }
        // Painted children far from sight give up their widgets.
        EXPECT_LT(WithWidgets(), 30);
    }
}

TEST_F(ScrollBoxChildren, AChildMovedIntoSightShowsAndOneMovedAwayGivesUpItsWidget)
{
    TPanel* far = panels[150];
    ASSERT_EQ(far->Widget(), nullptr);
    far->SetBounds(100, 30, 40, 20);
    EXPECT_TRUE(Shows(far, ColorOf(150)));
    panels[1]->SetLeft(5000);
    EXPECT_EQ(panels[1]->Widget(), nullptr);
    box->HorzScrollBar()->SetPosition(5000 - 10);
    EXPECT_TRUE(Shows(panels[1], ColorOf(1)));
}

// A painted control makes its widget only once it is wanted: what was set on it before then
// must show all the same, in a parent of ours or in a host's widget.
TEST_F(ScrollBoxChildren, WhatWasSetOnAChildBeforeItHadAParentShowsWithItsWidget)
{
    auto* early = new TPanel(box);
    early->SetBevelOuter(bvNone);
    early->SetColor(clRed);
    early->SetHint("early");
    early->SetShowHint(true);
    early->SetBounds(20, 70, 30, 20);
    early->SetParent(box);
    ASSERT_TRUE(Shows(early, clRed));
    EXPECT_EQ(early->Widget()->toolTip(), "early");

    TPanel hosted(nullptr);
    hosted.SetColor(clBlue);
    hosted.SetBounds(1, 2, 30, 40);
    hosted.SetHint("hosted");
    hosted.SetShowHint(true);
    QWidget* widget = hosted.Widget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->toolTip(), "hosted");
    EXPECT_EQ(widget->palette().color(QPalette::Window), QColor(0, 0, 255));
    EXPECT_EQ(hosted.Widget(), widget);
}

TEST_F(ScrollBoxChildren, WhatWasSetOnAFarChildComesBackWithItsWidget)
{
    TPanel* far = panels[120];
    ASSERT_EQ(far->Widget(), nullptr);
    far->SetHint("far away");
    far->SetShowHint(true);
    far->SetEnabled(false);
    far->SetCursor(crHandPoint);
    far->SetTabStop(false);
    DragAcceptFiles(far, true);
    far->SetColor(clRed);
    box->HorzScrollBar()->SetPosition(far->Left() - 100);
    ASSERT_TRUE(Shows(far, clRed));
    const QWidget* widget = far->Widget();
    EXPECT_EQ(widget->toolTip(), "far away");
    EXPECT_FALSE(widget->isEnabled());
    EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(widget->focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(widget->acceptDrops());
    DragAcceptFiles(far, false);
}

// Children moved one edge at a time, narrow ones widened past where they are found by their
// left edge and back: the ranges follow the farthest edges and each child shows when in sight.
TEST_F(ScrollBoxChildren, RangesAndSightFollowEachEdgeMoved)
{
    const auto farthest = [this](auto edge) {
        int most = 0;
        for (const TPanel* p : panels)
            most = std::max(most, edge(p));
        return most;
    };
    TPanel* last = panels[kCount - 1];
    TPanel* other = panels[5];
    const struct {
        const char* step;
        std::function<void()> move;
    } rows[] = {
        { "widened far", [&] { last->SetWidth(9000); } },
        { "wide one moved into sight", [&] { last->SetLeft(20); } },
        { "narrowed again", [&] { last->SetWidth(30); } },
        { "moved out of sight", [&] { last->SetLeft(20000); } },
        { "lowered", [&] { other->SetTop(200); } },
        { "taller", [&] { other->SetHeight(100); } },
        { "raised back", [&] { other->SetTop(4); } },
        { "moved far before the start", [&] { last->SetLeft(-5000); } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        row.move();
        EXPECT_EQ(
            box->HorzScrollBar()->Range(), farthest([](const TPanel* p) { return p->Left() + p->Width(); }));
        EXPECT_EQ(
            box->VertScrollBar()->Range(), farthest([](const TPanel* p) { return p->Top() + p->Height(); }));
        for (const TPanel* p : { last, other })
            if (InSight(p) && p->Top() + 10 < box->ClientHeight()) {
                EXPECT_TRUE(Shows(p, ColorOf(p == last ? kCount - 1 : 5)));
            }
    }
    EXPECT_EQ(last->Widget(), nullptr) << "far to the left of sight";
    box->HorzScrollBar()->SetPosition(0);
    last->SetLeft(20000);
    box->HorzScrollBar()->SetPosition(20000 - 100);
    EXPECT_TRUE(Shows(last, ColorOf(kCount - 1)));
}

TEST_F(ScrollBoxChildren, AChildWhoseWidgetHoldsItsOwnStateKeepsItAside)
{
    auto* button = new TButton(box);
    button->SetParent(box);
    button->SetCaption("Lejos");
    button->SetBounds(9000, 10, 80, 25);
    QWidget* widget = button->Widget();
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->isVisibleTo(box->Widget()));
    box->HorzScrollBar()->SetPosition(9000 - 50);
    ASSERT_EQ(button->Widget(), widget);
    EXPECT_TRUE(widget->isVisibleTo(box->Widget()));
    EXPECT_EQ(widget->mapTo(box->Widget(), QPoint(0, 0)), QPoint(kBorder + 50, kBorder + 10));
    EXPECT_EQ(static_cast<QPushButton*>(widget)->text(), "Lejos");
}

TEST_F(ScrollBoxChildren, ChildrenBeyondWhereOneWidgetReachesShowWhereTheyStand)
{
    // Farther than the largest widget Qt makes, seen from either side.
    const int far = 3 * QWIDGETSIZE_MAX;
    panels[7]->SetLeft(far);
    // The end of the row, where the far child stands at the right of the client area.
    const int end = far + panels[7]->Width() - box->ClientWidth();
    for (const int position : { end, 0, far / 2, end - 20 }) {
        SCOPED_TRACE(position);
        box->HorzScrollBar()->SetPosition(position);
        ASSERT_EQ(box->HorzScrollBar()->Position(), position);
        EXPECT_EQ(panels[7]->Left(), far - position);
        for (int i = 0; i < kCount; ++i)
            if (InSight(panels[i])) {
                EXPECT_TRUE(Shows(panels[i], ColorOf(i))) << i;
            }
    }
    EXPECT_TRUE(Shows(panels[7], ColorOf(7)));
}

TEST_F(ScrollBoxChildren, AScrolledChildKeepsItsPlaceThroughChangesOfItsOwn)
{
    box->HorzScrollBar()->SetPosition(1000);
    TPanel* child = panels[18];
    const int left = child->Left();
    ASSERT_EQ(left, 10 + 18 * kStep - 1000);
    child->Constraints()->SetMinWidth(70);
    EXPECT_EQ(child->Width(), 70);
    child->SetHeight(40);
    child->SetVisible(false);
    child->SetVisible(true);
    child->SetParent(nullptr);
    EXPECT_EQ(child->Left(), left) << "a child taken out keeps its Left";
    child->SetParent(box);
    EXPECT_EQ(child->Left(), left);
    EXPECT_EQ(child->Top(), 4);
    EXPECT_TRUE(Shows(child, ColorOf(18)));
}

namespace {

// Counts the widgets shown in a widget, new or kept ones.
class ChildrenShown : public QObject {
public:
    explicit ChildrenShown(QWidget* parent)
        : FParent(parent)
    {
        qApp->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && object->parent() == FParent)
            ++count;
        return false;
    }

private:
    QObject* FParent;
};

} // namespace

// Children placed within placings get widgets only where they end up, once the last placing ends:
// none is shown at the origin only to be given up.
TEST_F(ScrollBoxChildren, WithinPlacingsChildrenGetWidgetsOnlyWhereTheyEndUp)
{
    ASSERT_NE(panels[0]->Widget(), nullptr);
    ChildrenShown shown(panels[0]->Widget()->parentWidget());
    const auto addAt = [&](int left, TColor color) {
        auto* panel = new TPanel(box);
        panel->SetParent(box);
        panel->SetBevelOuter(bvNone);
        panel->SetColor(color);
        panel->SetBounds(left, 70, 30, 20);
        return panel;
    };
    TPanel* far = nullptr;
    TPanel* near = nullptr;
    {
        const TScrollBox::TPlacing outer(box);
        {
            const TScrollBox::TPlacing inner(box);
            far = addAt(9000, clRed);
            near = addAt(120, clBlue);
            delete addAt(150, clGreen);
        }
        EXPECT_EQ(near->Widget(), nullptr) << "docked before the last placing ended";
    }
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(far->Widget(), nullptr);
    EXPECT_TRUE(Shows(near, clBlue));

    // A scroll within a placing: what is in sight when it ends shows, and only that.
    {
        const TScrollBox::TPlacing placing(box);
        box->HorzScrollBar()->SetPosition(9000 - 20);
        near->SetLeft(near->Left() + 40);
    }
    EXPECT_TRUE(Shows(far, clRed));
    EXPECT_EQ(near->Widget(), nullptr);
    EXPECT_LT(WithWidgets(), 30);

    // Children placed within the range while sight stays put: those near it show, the rest not,
    // and what showed before still does.
    TPanel* inSight = nullptr;
    TPanel* behind = nullptr;
    {
        const TScrollBox::TPlacing placing(box);
        inSight = addAt(60, clYellow);
        behind = addAt(-5000, clGreen);
    }
    EXPECT_TRUE(Shows(inSight, clYellow));
    EXPECT_EQ(behind->Widget(), nullptr);
    EXPECT_TRUE(Shows(far, clRed));
}

// Widgets given up out of sight serve the children that come into sight next: each shows what was
// set on its own child, nothing of the one that had it before, and no more pile up than a few rows.
TEST_F(ScrollBoxChildren, AWidgetGivenUpServesTheNextChildWithNothingOfThePreviousOne)
{
    for (int i = 0; i < kCount; i += 2) {
        panels[i]->SetEnabled(false);
        panels[i]->SetHint("panel " + std::to_string(i));
        panels[i]->SetShowHint(true);
        panels[i]->SetCursor(crHandPoint);
    }
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    const int last = box->HorzScrollBar()->Range() - box->ClientWidth();
    for (int position = 0; position <= last; position += box->ClientWidth() / 2) {
        SCOPED_TRACE(position);
        box->HorzScrollBar()->SetPosition(position);
        for (int i = 0; i < kCount; ++i) {
            if (!InSight(panels[i]))
                continue;
            const QWidget* widget = panels[i]->Widget();
            ASSERT_NE(widget, nullptr) << i;
            const bool marked = i % 2 == 0;
            EXPECT_EQ(widget->isEnabled(), !marked) << i;
            EXPECT_EQ(widget->toolTip().toStdString(), marked ? "panel " + std::to_string(i) : "") << i;
            EXPECT_EQ(widget->cursor().shape(), marked ? Qt::PointingHandCursor : Qt::ArrowCursor) << i;
            EXPECT_TRUE(Shows(panels[i], ColorOf(i))) << i;
        }
        EXPECT_LT(QApplication::allWidgets().size(), widgetsBefore + 100);
    }
}

// A disabled bar does not scroll: asked to, it stays at 0; disabled once scrolled, it brings
// the children back to where they stand unscrolled.
TEST_F(ScrollBoxChildren, ADisabledBarMovesNoChild)
{
    TControlScrollBar* bar = box->HorzScrollBar();
    bar->SetPosition(300);
    ASSERT_EQ(panels[0]->Left(), 10 - 300);
    bar->SetVisible(false);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(panels[0]->Left(), 10);
    EXPECT_TRUE(Shows(panels[0], ColorOf(0)));
    bar->SetPosition(300);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(panels[0]->Left(), 10);
    bar->SetVisible(true);
    bar->SetPosition(300);
    EXPECT_EQ(panels[0]->Left(), 10 - 300) << "enabled again, it scrolls";
}

// Not a tab stop, a control is still focused by a click; a tab stop again, its widget takes the
// focus as it did before.
TEST_F(ScrollBoxChildren, ATabStopGivenBackRestoresTheWidgetsFocus)
{
    auto* edit = new TEdit(box);
    edit->SetParent(box);
    QWidget* widget = edit->Widget();
    const Qt::FocusPolicy own = widget->focusPolicy();
    ASSERT_NE(own, Qt::ClickFocus);
    edit->SetTabStop(false);
    EXPECT_EQ(widget->focusPolicy(), Qt::ClickFocus);
    edit->SetTabStop(false);
    edit->SetTabStop(true);
    EXPECT_EQ(widget->focusPolicy(), own);
    EXPECT_TRUE(edit->TabStop());
}

// A child wider than the margin around sight, starting before the near area and reaching into
// sight, shows at every position where part of it is in sight.
TEST_F(ScrollBoxChildren, AWideChildStartingBeforeTheNearAreaShowsWhereItReachesIntoSight)
{
    auto* wide = new TPanel(box);
    wide->SetParent(box);
    wide->SetBevelOuter(bvNone);
    wide->SetColor(clRed);
    wide->SetBounds(10, 70, 2000, 20);
    for (const int position : { 0, 600, 1000, 1700 }) {
        box->HorzScrollBar()->SetPosition(position);
        ASSERT_TRUE(InSight(wide)) << position;
        EXPECT_TRUE(Shows(wide, clRed)) << "at " << position;
    }
}
