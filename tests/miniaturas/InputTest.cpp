// The keyboard, the wheel and the hints, driven through the native widgets as a user drives them:
// each step selects as a click does.
#include "UPanelMiniaturas.h"

#include "Forms.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace miniaturas;
using namespace platform;

namespace {

// Sends mouse, key, wheel and tooltip events to the Qt widgets behind a strip of ten thumbnails
// and checks what they select and show. The fixture puts the strip and an edit associated with it
// on an active form, and records in changes the view that each change event passes. A test usually
// calls Select to set its starting point and empty that record, sends its input, and then compares
// the selected index, the edit's text and the recorded views.
constexpr int kPictures = 10;
// Views 60 wide with gaps of 10: a client width of 296 shows four whole views.
constexpr int kViewsPerPage = 4;

class InputTest : public ::testing::Test {
protected:
    InputTest()
    {
        form->SetBounds(0, 0, 400, 200);
        strip = new TPanelMiniaturas(form.get());
        strip->SetParent(form.get());
        strip->SetBounds(0, 0, 300, 105);
        strip->SetMiniaturaWidth(60);
        strip->SetSeparador(10);
        edit = new TEdit(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(0, 120, 100, 20);
        strip->SetAssociatedText(edit);
        // The texts p0 to p9 let a test tell from the edit alone which item was selected last.
        for (int i = 0; i < kPictures; ++i)
            (new TMiniaturaItem(strip->Miniaturas()))->SetText("p" + std::to_string(i));
        // Set after the items are added, so nothing raised while filling the strip is recorded.
        strip->SetOnChange([this](TObject*, TPanelImagen* source) { changes.push_back(source); });
        form->Show();
        form->Widget()->activateWindow();
        // Qt gives a widget the keyboard focus only in an active window, so the focus tests depend
        // on this wait. It is an EXPECT because the ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    }

    QWidget* ViewWidget(int index) const { return strip->GetPanel(index)->Widget(); }
    // The widget under a point beside a view, in the view's coordinates.
    QWidget* WidgetBeside(int index, QPoint at) const
    {
        QWidget* frame = strip->Widget();
        // childAt takes coordinates of the frame, hence the mapping, and gives null where the
        // frame has no child.
        return frame->childAt(ViewWidget(index)->mapTo(frame, at));
    }
    // A negative index leaves the selection as it is, so a case that starts with none must call
    // SetItemIndex(-1) itself. The record is emptied last, which drops the change that the setup
    // raised.
    void Select(int index)
    {
        if (index >= 0)
            strip->SetItemIndex(index);
        changes.clear();
    }
    // A wheel turn as the window system delivers it: to the widget under the pointer first.
    static void Turn(QWidget* target, QPoint angle, bool fromWindowSystem = true)
    {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        if (fromWindowSystem) {
            // sendEvent clears the spontaneous mark, so an event that is to pass for the window
            // system's goes to notify directly.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            qApp->notify(target, &wheel);
        } else {
            QApplication::sendEvent(target, &wheel);
        }
    }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TPanelMiniaturas* strip = nullptr;
    TEdit* edit = nullptr;
    std::vector<TPanelImagen*> changes;
};

TEST_F(InputTest, AClickOnAThumbnailGivesTheStripTheKeys)
{
    // The focus starts elsewhere, so that only the click can have moved it to the strip.
    edit->SetFocus();
    ASSERT_FALSE(strip->Widget()->hasFocus());
    QTest::mouseClick(ViewWidget(2), Qt::LeftButton);
    EXPECT_TRUE(strip->Widget()->hasFocus());
    EXPECT_EQ(strip->ItemIndex(), 2);
    // The key goes to whichever widget has the focus, as a real key press would, and so also
    // proves that the click prepared the strip for it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(strip->ItemIndex(), 3);
}

// A dotted line just inside the border while the strip has the focus; the views look the same.
TEST_F(InputTest, TheFocusLineShowsInsideTheBorderAndLeavesTheViewsAlone)
{
    // A click on the selected thumbnail changes nothing but the focus.
    Select(1);
    edit->SetFocus();
    const QImage before = strip->Widget()->grab().toImage();
    QTest::mouseClick(ViewWidget(1), Qt::LeftButton);
    ASSERT_TRUE(strip->Widget()->hasFocus());
    const QImage focused = strip->Widget()->grab().toImage();
    edit->SetFocus();
    const QImage after = strip->Widget()->grab().toImage();

    // One pixel inside the 2-pixel border; the top row lies above the views, which start 4 down.
    const int row = 3, bottom = 2 + strip->ClientHeight() - 2, left = 3, right = 2 + strip->ClientWidth() - 2;
    int dots = 0, changedOutsideTheLine = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            // With a client width of 296, right is 2 + 296 - 2 = 296, one column in from the last
            // client column, 297. Changes on the left, right and bottom sides are allowed but not
            // counted, as only the top row has to show its dots.
            const bool onLine = y == row || y == bottom || x == left || x == right;
            if (focused.pixel(x, y) == before.pixel(x, y))
                continue;
            if (onLine && y == row)
                ++dots;
            else if (!onLine)
                ++changedOutsideTheLine;
        }
    // The strip is 300 wide, so more than 75 pixels of the row must change: a few stray ones are
    // not enough, and a solid line is not required.
    EXPECT_GT(dots, strip->Width() / 4);
    EXPECT_EQ(changedOutsideTheLine, 0);
    // Losing the focus must remove the line completely.
    EXPECT_EQ(after, before);
}

TEST_F(InputTest, KeysStepThroughSetItemIndexAndStopAtTheEnds)
{
    // kViewsPerPage depends on this width: four views and the three gaps between them take 270,
    // while a fifth view would need 340.
    ASSERT_EQ(strip->ClientWidth(), 296);
    struct Case {
        Qt::Key key;
        int from, to;
        bool changes;
    };
    // Home on the first picture still raises a change, unlike Left or PageUp there. A page past
    // the end stops at the last picture: from 7, four more would be 11, so 9 is selected. With no
    // selection, Right, Left and PageDown all select the first picture.
    const Case cases[] = {
        { Qt::Key_Right, 3, 4, true },
        { Qt::Key_Left, 3, 2, true },
        { Qt::Key_Right, kPictures - 1, kPictures - 1, false },
        { Qt::Key_Left, 0, 0, false },
        { Qt::Key_Right, -1, 0, true },
        { Qt::Key_Left, -1, 0, true },
        { Qt::Key_Home, 5, 0, true },
        { Qt::Key_Home, 0, 0, true },
        { Qt::Key_End, 2, kPictures - 1, true },
        { Qt::Key_PageDown, 1, 1 + kViewsPerPage, true },
        { Qt::Key_PageDown, 7, kPictures - 1, true },
        { Qt::Key_PageDown, kPictures - 1, kPictures - 1, false },
        { Qt::Key_PageDown, -1, 0, true },
        { Qt::Key_PageUp, 6, 6 - kViewsPerPage, true },
        { Qt::Key_PageUp, 2, 0, true },
        { Qt::Key_PageUp, 0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " from " + std::to_string(c.from));
        // Clears what the previous case left, since Select does nothing for a start of -1.
        strip->SetItemIndex(-1);
        Select(c.from);
        QTest::keyClick(strip->Widget(), c.key);
        EXPECT_EQ(strip->ItemIndex(), c.to);
        EXPECT_EQ(edit->Text(), "p" + std::to_string(c.to));
        if (c.changes) {
            // Stops here on a wrong count, because the next line reads the first element.
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(changes[0], strip->GetPanel(c.to));
        } else {
            EXPECT_TRUE(changes.empty());
        }
    }
}

// A page is as many views as stand whole in sight, gaps counted, whatever the geometry.
TEST_F(InputTest, APageIsTheViewsWhollyInSight)
{
    const struct {
        int width, gap, page;
    } geometries[] = { { 60, 10, 4 }, { 40, 30, 4 }, { 20, 50, 4 }, { 100, 0, 2 } };
    for (const auto& g : geometries) {
        SCOPED_TRACE(std::to_string(g.width) + " wide, gaps of " + std::to_string(g.gap));
        strip->SetMiniaturaWidth(g.width);
        strip->SetSeparador(g.gap);
        strip->SetItemIndex(-1);
        strip->HorzScrollBar()->SetPosition(0);
        int whole = 0;
        for (int i = 0; i < strip->Count(); ++i)
            whole += strip->GetPanel(i)->Left() >= 0
                && strip->GetPanel(i)->Left() + strip->GetPanel(i)->Width() <= strip->ClientWidth();
        ASSERT_EQ(whole, g.page);
        Select(0);
        QTest::keyClick(strip->Widget(), Qt::Key_PageDown);
        EXPECT_EQ(strip->ItemIndex(), g.page);
        QTest::keyClick(strip->Widget(), Qt::Key_PageUp);
        EXPECT_EQ(strip->ItemIndex(), 0);
    }
}

TEST_F(InputTest, AStepScrollsTheSelectionIntoSightLikeAClick)
{
    QTest::keyClick(strip->Widget(), Qt::Key_End);
    const int last = strip->HorzScrollBar()->Position();
    EXPECT_GT(last, 0);
    TPanelImagen* view = strip->GetPanel(kPictures - 1);
    // Left has to move with the scrolling for this to hold: unscrolled, nine views and nine gaps
    // put the last view at 630 or beyond, far outside 296.
    EXPECT_LE(view->Left() + view->Width(), strip->ClientWidth());
    QTest::keyClick(strip->Widget(), Qt::Key_Home);
    EXPECT_EQ(strip->HorzScrollBar()->Position(), 0);
}

TEST_F(InputTest, OtherKeysGoOnToTheParent)
{
    Select(3);
    // Built by hand so that its accepted flag can be read afterwards. Qt offers an ignored key to
    // the parents in turn, so the flag stays false only if none of them takes it either.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(strip->Widget(), &key);
    EXPECT_FALSE(key.isAccepted());
    EXPECT_EQ(strip->ItemIndex(), 3);
    EXPECT_TRUE(changes.empty());
}

TEST_F(InputTest, TheWheelStepsOverTheThumbnailsAndTheGaps)
{
    // The gap of 10 ahead of the view at 1.
    QWidget* gap = WidgetBeside(1, { -5, 10 });
    ASSERT_NE(gap, nullptr);
    ASSERT_NE(gap, ViewWidget(0));
    // The widget in the gap is not a view, yet it resolves to the strip, so the gap cases reach
    // the strip without passing through a thumbnail.
    ASSERT_EQ(TControl::FromWidget(gap), strip);
    struct Case {
        const char* where;
        QWidget* target;
        QPoint angle;
        int from, to;
        std::size_t changes;
        bool fromWindowSystem;
    };
    // A negative angle, downwards or sideways, moves to the next picture and a positive one to the
    // previous. Two notches in one event make two steps with a change for each, 4 to 5 to 6. At
    // the end nothing is raised, and with no selection even an upward turn selects the first
    // picture.
    const Case cases[] = {
        { "down on a view", ViewWidget(1), { 0, -WHEEL_DELTA }, 4, 5, 1, true },
        { "up on a view", ViewWidget(1), { 0, WHEEL_DELTA }, 4, 3, 1, true },
        { "down in a gap", gap, { 0, -WHEEL_DELTA }, 4, 5, 1, true },
        { "up in a gap", gap, { 0, WHEEL_DELTA }, 4, 3, 1, true },
        { "sideways on a view", ViewWidget(1), { -WHEEL_DELTA, 0 }, 4, 5, 1, true },
        { "two notches", ViewWidget(1), { 0, -2 * WHEEL_DELTA }, 4, 6, 2, true },
        { "past the end", ViewWidget(1), { 0, -WHEEL_DELTA }, kPictures - 1, kPictures - 1, 0, true },
        { "no selection", gap, { 0, WHEEL_DELTA }, -1, 0, 1, true },
        { "sent from code to a view", ViewWidget(1), { 0, -WHEEL_DELTA }, 4, 5, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        strip->SetItemIndex(-1);
        Select(c.from);
        Turn(c.target, c.angle, c.fromWindowSystem);
        EXPECT_EQ(strip->ItemIndex(), c.to);
        EXPECT_EQ(edit->Text(), "p" + std::to_string(c.to));
        EXPECT_EQ(changes.size(), c.changes);
    }
}

TEST_F(InputTest, PartsOfANotchAddUpToOneStep)
{
    Select(4);
    // Half a notch is kept until the next event: -60 selects nothing, and a second -60 completes
    // -120 and moves from 4 to 5 with a single change.
    Turn(ViewWidget(1), { 0, -WHEEL_DELTA / 2 });
    EXPECT_EQ(strip->ItemIndex(), 4);
    Turn(ViewWidget(1), { 0, -WHEEL_DELTA / 2 });
    EXPECT_EQ(strip->ItemIndex(), 5);
    EXPECT_EQ(changes.size(), 1u);
}

// What the pointer resting on a thumbnail shows: the file it came from and its text.
TEST_F(InputTest, AThumbnailsTooltipNamesItsFileAndText)
{
    struct Case {
        std::string fileName, text, shown;
    };
    // The file name comes first and the text on a second line. When either is empty, the line
    // break goes with it.
    const Case cases[] = {
        { "/fotos/playa.jpg", "Sin texto asociado...", "/fotos/playa.jpg\nSin texto asociado..." },
        { "/fotos/playa.jpg", "", "/fotos/playa.jpg" },
        { "", "p0", "p0" },
    };
    TMiniaturaItem* item = strip->Miniaturas()->GetItem(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        item->SetFileName(c.fileName);
        item->SetText(c.text);
        QWidget* view = ViewWidget(0);
        // Sent directly to the view, so the test does not have to wait for the delay before a
        // tooltip appears.
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view, &hover);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text().toStdString(), c.shown);
        QToolTip::hideText();
    }
}

} // namespace
