// The strip as a screen reader reads it through Qt's accessibility: a list of its pictures,
// the selected one following clicks and keys, with the events Qt's list views raise.
#include "UPanelMiniaturas.h"

#include "Accessibility_p.h"
#include "Forms.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace miniaturas;
using namespace platform;

namespace {

// Ten thumbnails 60 wide with separators of 10 need at least 600 pixels, twice the 300 the fixture
// gives the strip. So the last picture starts out of view, which the scrolling checks below rely
// on.
constexpr int kPictures = 10;

struct RaisedEvent {
    QAccessible::Event type;
    int child;
    // What a reader finds the event is about.
    QAccessibleInterface* target = nullptr;
    // The target is left out, so a test can write an expected event as just its type and child.
    // The key and click test compares the targets in a loop of its own.
    bool operator==(const RaisedEvent& other) const { return type == other.type && child == other.child; }
};

// GoogleTest finds this operator by the argument's type and uses it to print lists that differ.
// The type comes out as its number, since it is a plain enum.
std::ostream& operator<<(std::ostream& os, const RaisedEvent& e)
{
    return os << "{" << e.type << ", " << e.child << "}";
}

// What went to Qt's accessibility about the strip's items, in order.
std::vector<RaisedEvent> g_events;

// The interface is looked up here, while the event is being delivered, because the event is only
// lent to the sink. The pointer kept in the list is not owned.
void Record(const QAccessibleEvent& event)
{
    g_events.push_back({ event.type(), event.child(), event.accessibleInterface() });
}

// The form is made the owner of the strip and the edit box, so no test deletes them. The form goes
// as a member, after the destructor's body has removed the sink, so nothing raised while the
// controls are torn down reaches the list of events.
class AccessibleStripTest : public ::testing::Test {
protected:
    AccessibleStripTest()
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
        for (int i = 0; i < kPictures; ++i) {
            auto* item = new TMiniaturaItem(strip->Miniaturas());
            item->SetFileName("/fotos/p" + std::to_string(i) + ".jpg");
            item->SetText("texto " + std::to_string(i));
        }
        form->Show();
        form->Widget()->activateWindow();
        // Keyboard focus needs an active window, and the key tests send their keys to whatever has
        // the focus. A constructor cannot use the ASSERT macros, so a failure here is recorded and
        // the setup goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
        QAccessible::setActive(true);
        // The list is a global shared by the tests, so it still holds what the last one recorded.
        // The sink is set only after the form is shown, which keeps the events of showing it out.
        g_events.clear();
        SetAccessibleEventSink(Record);
        list = QAccessible::queryAccessibleInterface(strip->Widget());
    }
    ~AccessibleStripTest() override
    {
        SetAccessibleEventSink(nullptr);
        QAccessible::setActive(false);
    }

    QAccessibleInterface* Item(int index) const { return list->child(index); }
    QWidget* ViewWidget(int index) const { return strip->GetPanel(index)->Widget(); }
    // Sets the starting selection and then drops the events this raised, so a test sees only those
    // of its own action. An index of -1 starts with nothing selected.
    void Select(int index)
    {
        strip->SetItemIndex(index);
        g_events.clear();
    }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TPanelMiniaturas* strip = nullptr;
    TEdit* edit = nullptr;
    QAccessibleInterface* list = nullptr;
};

TEST_F(AccessibleStripTest, TheChildrenAreThePicturesNamedByFileAndText)
{
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // A picture assigned in code has no file name; one may have no text.
    strip->Miniaturas()->GetItem(1)->SetFileName("");
    strip->Miniaturas()->GetItem(2)->SetText("");
    ASSERT_EQ(list->childCount(), kPictures);
    // A name is the file name without its folder, then a comma and the text: "/fotos/p0.jpg" with
    // "texto 0" reads "p0.jpg, texto 0". When either part is empty the other stands alone, with no
    // comma left over.
    const std::pair<int, QString> names[] = {
        { 0, "p0.jpg, texto 0" },
        { 1, "texto 1" },
        { 2, "p2.jpg" },
        { kPictures - 1, "p9.jpg, texto 9" },
    };
    for (const auto& [index, name] : names) {
        SCOPED_TRACE(index);
        QAccessibleInterface* item = Item(index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), name.toStdString());
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->indexOfChild(item), index);
        // Asked again, a reader gets the same item.
        EXPECT_EQ(Item(index), item);
    }
    // The valid indexes are 0 to 9. One past the end and -1 both give null instead of a
    // neighbouring item.
    EXPECT_EQ(Item(kPictures), nullptr);
    EXPECT_EQ(Item(-1), nullptr);
}

TEST_F(AccessibleStripTest, AnItemStandsWhereItsThumbnailIsShown)
{
    QWidget* view = ViewWidget(2);
    // Accessibility works in screen coordinates, so the view's corner is mapped to the screen
    // before it is compared.
    const QRect shown(view->mapToGlobal(QPoint(0, 0)), view->size());
    EXPECT_EQ(Item(2)->rect(), shown);
    EXPECT_EQ(list->childAt(shown.center().x(), shown.center().y()), Item(2));
    // The gap before a thumbnail, and the room under the thumbnails, hold no item.
    EXPECT_EQ(list->childAt(shown.left() - 5, shown.center().y()), nullptr);
    // QRect's bottom() is the last row inside the rectangle, so this point is on the third row
    // under the thumbnail. The 5 pixels to the left above fall within the separator of 10.
    EXPECT_EQ(list->childAt(shown.center().x(), shown.bottom() + 3), nullptr);
    EXPECT_FALSE(Item(2)->state().offscreen);
    // The last thumbnail stands beyond the client width until the strip scrolls to it.
    EXPECT_TRUE(Item(kPictures - 1)->state().offscreen);
    strip->SetItemIndex(kPictures - 1);
    // Without this, an unscrolled strip could not be told apart from a wrong offscreen state in
    // the next check.
    ASSERT_GT(strip->HorzScrollBar()->Position(), 0);
    EXPECT_FALSE(Item(kPictures - 1)->state().offscreen);
    // The view's place is read after the scroll, which moved it on the screen.
    QWidget* lastView = ViewWidget(kPictures - 1);
    const QRect last(lastView->mapToGlobal(QPoint(0, 0)), lastView->size());
    EXPECT_EQ(Item(kPictures - 1)->rect(), last);
    EXPECT_EQ(list->childAt(last.center().x(), last.center().y()), Item(kPictures - 1));
}

TEST_F(AccessibleStripTest, KeysAndClicksMoveTheSelectedAndFocusedItemWithItsEvents)
{
    // One row: the item selected at the start, the action, the item selected afterwards and the
    // events expected in exact order. The new item's SelectionAdd comes before the old one's
    // SelectionRemove, and Focus comes last.
    struct Case {
        const char* name;
        int from;
        std::function<void()> act;
        int to;
        std::vector<RaisedEvent> events;
    };
    const Case cases[] = {
        { "Right", 2, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); }, 3,
            { { QAccessible::SelectionAdd, 3 }, { QAccessible::SelectionRemove, 2 },
                { QAccessible::Focus, 3 } } },
        { "End", 2, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_End); }, kPictures - 1,
            { { QAccessible::SelectionAdd, kPictures - 1 }, { QAccessible::SelectionRemove, 2 },
                { QAccessible::Focus, kPictures - 1 } } },
        { "Right from none", -1, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); }, 0,
            { { QAccessible::SelectionAdd, 0 }, { QAccessible::Focus, 0 } } },
        { "click", 1, [this] { QTest::mouseClick(ViewWidget(3), Qt::LeftButton); }, 3,
            { { QAccessible::SelectionAdd, 3 }, { QAccessible::SelectionRemove, 1 },
                { QAccessible::Focus, 3 } } },
        // Selecting what is selected moves nothing.
        { "End at the end", kPictures - 1, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_End); },
            kPictures - 1, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The focus is set before Select, so that events raised by gaining it are cleared together
        // with those of the starting selection.
        strip->SetFocus();
        Select(c.from);
        // The key rows send to QApplication::focusWidget(), so without the focus they would test
        // some other widget or none.
        ASSERT_TRUE(strip->Widget()->hasFocus());
        c.act();
        EXPECT_EQ(strip->ItemIndex(), c.to);
        EXPECT_EQ(g_events, c.events);
        for (const RaisedEvent& e : g_events)
            EXPECT_EQ(e.target, Item(e.child));
        EXPECT_TRUE(Item(c.to)->state().selected);
        EXPECT_TRUE(Item(c.to)->state().focused);
        EXPECT_EQ(list->focusChild(), Item(c.to));
        // Starting from -1 there is no old item to look at, and when the selection stays where it
        // was the old item must still be selected.
        if (c.from >= 0 && c.from != c.to) {
            EXPECT_FALSE(Item(c.from)->state().selected);
            EXPECT_FALSE(Item(c.from)->state().focused);
        }
    }
}

TEST_F(AccessibleStripTest, WithoutTheKeyboardTheSelectedItemIsNotFocused)
{
    edit->SetFocus();
    Select(4);
    // The selection moves by a call and not by a key, because the edit box holds the focus. Going
    // from 4 to 5 therefore raises the two selection events and no Focus.
    strip->Next();
    const std::vector<RaisedEvent> expected
        = { { QAccessible::SelectionAdd, 5 }, { QAccessible::SelectionRemove, 4 } };
    EXPECT_EQ(g_events, expected);
    EXPECT_TRUE(Item(5)->state().selected);
    EXPECT_FALSE(Item(5)->state().focused);
    EXPECT_EQ(list->focusChild(), nullptr);
}

TEST_F(AccessibleStripTest, NothingIsRaisedWhileNoReaderListens)
{
    // Only Qt's accessibility is switched off; the sink stays in place, so an empty list means
    // that nothing was sent. The moved selection shows that the key did arrive.
    QAccessible::setActive(false);
    strip->SetFocus();
    Select(2);
    QTest::keyClick(strip->Widget(), Qt::Key_Right);
    EXPECT_EQ(strip->ItemIndex(), 3);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(AccessibleStripTest, ADeletedPictureTakesItsItemAlong)
{
    Select(kPictures - 1);
    // This pointer is used again after the picture is deleted. The interface must outlive its
    // picture and answer as invalid, since a reader may still hold it.
    QAccessibleInterface* last = Item(kPictures - 1);
    ASSERT_TRUE(last->isValid());
    strip->DeleteMiniatura(kPictures - 1);
    EXPECT_EQ(list->childCount(), kPictures - 1);
    EXPECT_FALSE(last->isValid());
    EXPECT_EQ(list->indexOfChild(last), -1);
    EXPECT_EQ(Item(kPictures - 2)->text(QAccessible::Name).toStdString(), "p8.jpg, texto 8");
    // Deleting the selected last picture passes the selection to the new last one, index 8.
    EXPECT_TRUE(Item(kPictures - 2)->state().selected);
}

} // namespace
