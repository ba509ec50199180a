// Automatic drags of a list, driven through the window as a user's mouse would.

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <QListWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;

namespace {

// One OnDragOver call as the list received it, in the list's own coordinates.
struct Over {
    TDragState state;
    int x, y;
};

struct Drop {
    TObject* source;
    int x, y;
};

// Shows a form with an automatic-drag list of four rows and, to its right, a panel without drag
// handlers. The list's handlers log into clicks, overs and drops, which the tests compare after
// sending mouse events to the window.
class ListDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        form->SetBounds(0, 0, 400, 300);
        list->SetParent(form.get());
        list->SetBounds(10, 10, 200, 120);
        for (const char* row : { "(0) - a", "(1) - b", "(2) - c", "(3) - d" })
            list->Items()->Add(row);
        list->SetDragMode(dmAutomatic);
        list->OnClick = [this](TObject*) { ++clicks; };
        list->OnDragOver
            = [this](TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept) {
                  overs.push_back({ State, X, Y });
                  // The list accepts only itself as source, so a drop on its own rows goes
                  // through.
                  Accept = Source == Sender;
              };
        list->OnDragDrop = [this](TObject*, TObject* Source, int X, int Y) {
            drops.push_back({ Source, X, Y });
        };
        panel->SetParent(form.get());
        panel->SetBounds(250, 10, 100, 100);
        form->Show();
        // The window handle exists only once the form has been shown, and the mouse events need an
        // exposed window. A failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    }

    QWindow* Window() const { return form->Widget()->windowHandle(); }
    // A point of the list's rows area, in the window.
    QPoint InRows(int x, int y) const
    {
        // The viewport excludes the list's frame, so a point given here is the same x and y that
        // the drag handlers report.
        const QWidget* rows = static_cast<QListWidget*>(list->Widget())->viewport();
        return rows->mapTo(form->Widget(), QPoint(x, y));
    }
    QPoint InPanel(int x, int y) const { return panel->Widget()->mapTo(form->Widget(), QPoint(x, y)); }

    // The form owns the list and the panel, so it is declared before them and they are not deleted
    // separately.
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TListBox* list = new TListBox(form.get());
    TPanel* panel = new TPanel(form.get());
    int clicks = 0;
    std::vector<Over> overs;
    std::vector<Drop> drops;
};

TEST_F(ListDrag, DraggingARowOntoTheListDropsTheListOnItselfAtTheReleasePoint)
{
    QTest::mousePress(Window(), Qt::LeftButton, {}, InRows(20, 6));
    QTest::mouseMove(Window(), InRows(20, 14));
    QTest::mouseMove(Window(), InRows(22, 32));
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, InRows(22, 32));

    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].source, list);
    EXPECT_EQ(drops[0].x, 22);
    EXPECT_EQ(drops[0].y, 32);
    // 32 / ItemHeight gives 2 only for row heights from 11 to 16; the 45 / ItemHeight == 3 of the
    // next test narrows that to 12 to 15.
    EXPECT_EQ(drops[0].y / list->ItemHeight(), 2);
    ASSERT_GE(overs.size(), 3u);
    EXPECT_EQ(overs.front().state, dsDragEnter);
    EXPECT_EQ(overs[1].state, dsDragMove);
    // A drag that ends in a drop still closes with a leave.
    EXPECT_EQ(overs.back().state, dsDragLeave);
    // The press chose its row; the drag's moves chose no other.
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ListDrag, DraggingTheChosenRowLeavesItChosen)
{
    // This click chooses row 1 and is the only one counted: pressing the row already chosen and
    // dragging from it add none.
    QTest::mouseClick(Window(), Qt::LeftButton, {}, InRows(20, 19));
    ASSERT_EQ(list->ItemIndex(), 1);
    QTest::mousePress(Window(), Qt::LeftButton, {}, InRows(20, 19));
    QTest::mouseMove(Window(), InRows(20, 30));
    QTest::mouseMove(Window(), InRows(20, 45));
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, InRows(20, 45));

    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].y / list->ItemHeight(), 3);
    EXPECT_EQ(list->ItemIndex(), 1) << "the release over row 3 chose nothing";
    EXPECT_EQ(clicks, 1);
}

TEST_F(ListDrag, ReleasingOverAControlThatDoesNotAcceptDropsNothing)
{
    QTest::mousePress(Window(), Qt::LeftButton, {}, InRows(20, 6));
    // This move stays over the list, so the drag enters it before going on to the panel.
    QTest::mouseMove(Window(), InRows(40, 6));
    QTest::mouseMove(Window(), InPanel(50, 50));
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, InPanel(50, 50));

    EXPECT_TRUE(drops.empty());
    ASSERT_FALSE(overs.empty());
    EXPECT_EQ(overs.back().state, dsDragLeave) << "the list hears that the drag left it";
}

TEST_F(ListDrag, AClickWithoutMovingIsNoDrag)
{
    QTest::mouseClick(Window(), Qt::LeftButton, {}, InRows(20, 19));
    // Not even an enter is reported, while the click still chooses its row.
    EXPECT_TRUE(overs.empty());
    EXPECT_TRUE(drops.empty());
    EXPECT_EQ(list->ItemIndex(), 1);
}

TEST_F(ListDrag, AListWithManualDragModeStartsNoDrag)
{
    // Replaces the automatic mode from SetUp. The move below covers the same 26 pixels downwards
    // as the drag that drops in the first test, so only the mode makes the difference.
    list->SetDragMode(dmManual);
    QTest::mousePress(Window(), Qt::LeftButton, {}, InRows(20, 6));
    QTest::mouseMove(Window(), InRows(20, 32));
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, InRows(20, 32));
    EXPECT_TRUE(overs.empty());
    EXPECT_TRUE(drops.empty());
}

} // namespace
