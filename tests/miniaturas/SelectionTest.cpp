/*
 * Drives a thumbnail strip through selection, stepping, clicking, deletion, collection writes,
 * auto-scrolling and timed rotation, and checks what an outside observer sees. The fixture ties an
 * image and an edit to the strip and records its two callbacks in a shared event list. A typical
 * test fills the strip with pictures named by number, selects one, empties the event list so that
 * the set-up leaves no trace in it, acts, and then compares index, marks, associates and events.
 * The scrolling tests fix the strip's geometry and read the position lines from the trace, while
 * the rotation tests turn the Qt event loop themselves, since no tick arrives otherwise.
 */
#include "StripFixture.h"

#include "Forms.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>

using namespace striptest;
using platform::TPicture;

namespace {

class SelectionTest : public StripTest {
protected:
    SelectionTest()
    {
        image = new TImage(nullptr);
        edit = new platform::TEdit(nullptr);
        strip->SetAssociatedImage(image);
        strip->SetAssociatedText(edit);
        // The index is read inside the callback, so an event also proves that the strip had
        // already moved its index when it called out.
        strip->SetOnChange([this](TObject* sender, TPanelImagen* source) {
            events.push_back({ "change", sender, source, strip->ItemIndex() });
        });
        strip->SetOnClickPanel([this](TObject* sender, TPanelImagen* source) {
            events.push_back({ "click", sender, source, strip->ItemIndex() });
        });
    }
    ~SelectionTest() override
    {
        // The strip goes first, while the associates it refers to and the event list its callbacks
        // write to still exist. The pointer belongs to the base class, whose destructor runs after
        // this one, so it must not be left dangling.
        delete strip;
        strip = nullptr;
        delete image;
        delete edit;
    }
    // Pictures named by their text, so a test can tell which one is where.
    void AddNamed(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The item enters the collection through its constructor. Numbering restarts at p0 on
            // each call, so text and position agree only when the strip was empty before.
            auto* item = new TMiniaturaItem(strip->Miniaturas());
            item->SetText("p" + std::to_string(i));
        }
    }
    std::string TextAt(int index) const { return strip->GetPanel(index)->GetText(); }
    // A marked view holds its own item's current index and an unmarked one holds -1. Comparing
    // with the item also catches a view that kept an old number after a deletion shifted the
    // items: a view still holding 4 for an item now at 3 counts as unmarked.
    bool Marked(int index) const
    {
        const TPanelImagen* view = strip->GetPanel(index);
        return view->SelectedIndex() == view->Item()->Index();
    }
    std::vector<std::string> ScrollTrace() const
    {
        std::vector<std::string> lines;
        // The shared trace may hold other lines; rfind with position 0 is a prefix test that keeps
        // just the scroll requests.
        for (const auto& line : trace)
            if (line.rfind("Pos. actual", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    struct Event {
        std::string kind;
        TObject* sender;
        // Not owned: it points at a view of the strip, or is null when the event reports that
        // nothing is selected.
        TPanelImagen* source;
        int itemIndex;
    };
    std::vector<Event> events;
    TImage* image = nullptr;
    platform::TEdit* edit = nullptr;
};

} // namespace

TEST_F(SelectionTest, OutOfRangePositionsRaiseAndChangeNothing)
{
    struct Case {
        int count, selected, value;
    };
    // -1 is legal and means no selection, so the values tried are the count itself (0 of 0, 3 of
    // 3), one below -1, and one far beyond the end.
    const Case cases[] = { { 0, -1, 0 }, { 3, 1, 3 }, { 3, 1, -2 }, { 3, -1, 99 } };
    for (const auto& c : cases) {
        strip->ClearMiniaturas();
        AddNamed(c.count);
        strip->SetItemIndex(c.selected);
        events.clear();
        try {
            strip->SetItemIndex(c.value);
            ADD_FAILURE() << c.value << " accepted";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), "Error indice fuera de rango");
        }
        EXPECT_EQ(strip->ItemIndex(), c.selected);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(SelectionTest, ASelectionMovesTheMarkFillsTheAssociatesAndRaisesOnChangeLast)
{
    AddNamed(3);
    strip->SetItemIndex(1);
    EXPECT_TRUE(Marked(1));
    EXPECT_EQ(edit->Text(), "p1");
    strip->SetItemIndex(2);
    EXPECT_FALSE(Marked(1));
    // The old view must be reset to -1, not merely differ from its item's index, or a later
    // renumbering could make it look selected.
    EXPECT_EQ(strip->GetPanel(1)->SelectedIndex(), -1);
    EXPECT_TRUE(Marked(2));
    EXPECT_EQ(edit->Text(), "p2");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].sender, strip);
    EXPECT_EQ(events[1].source, strip->GetPanel(2));
    // The same position again: no mark changes, the associates are written and the event comes.
    edit->SetText("edited by hand");
    strip->SetItemIndex(2);
    EXPECT_EQ(edit->Text(), "p2");
    EXPECT_EQ(events.size(), 3u);
    // Deselecting is a change like the others: it empties the edit and raises an event, with a
    // null source.
    strip->SetItemIndex(-1);
    EXPECT_FALSE(Marked(2));
    EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(events.back().source, nullptr);
}

TEST_F(SelectionTest, AClickSelectsAnotherThumbnailThenReportsTheClick)
{
    AddNamed(3);
    // One click on an unselected view gives two events, and both already see index 2 because the
    // selection is complete before the click is reported.
    strip->GetPanel(2)->Click();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "change");
    EXPECT_EQ(events[1].kind, "click");
    for (const auto& e : events) {
        EXPECT_EQ(e.sender, strip);
        EXPECT_EQ(e.source, strip->GetPanel(2));
        EXPECT_EQ(e.itemIndex, 2);
    }
    events.clear();
    strip->GetPanel(2)->Click();
    EXPECT_TRUE(events.empty()) << "a click on the selected thumbnail changes nothing";
}

TEST_F(SelectionTest, SteppingFollowsItsTable)
{
    struct Case {
        const char* name;
        int count, selected;
        void (TPanelMiniaturas::*step)();
        // For -2 the index must also stay as it was. An unchanged index alone does not mean
        // silence: First on the first picture selects it again and raises one event, while Prior
        // there raises none.
        int expected; // -2: no event at all
    };
    const Case cases[] = {
        { "First on empty", 0, -1, &TPanelMiniaturas::First, -2 },
        { "Last on empty", 0, -1, &TPanelMiniaturas::Last, -2 },
        { "Next on empty", 0, -1, &TPanelMiniaturas::Next, -2 },
        { "Prior on empty", 0, -1, &TPanelMiniaturas::Prior, -2 },
        { "First from none", 4, -1, &TPanelMiniaturas::First, 0 },
        { "Last from none", 4, -1, &TPanelMiniaturas::Last, 3 },
        { "Next from none", 4, -1, &TPanelMiniaturas::Next, 0 },
        { "Prior from none", 4, -1, &TPanelMiniaturas::Prior, 0 },
        { "First on first", 4, 0, &TPanelMiniaturas::First, 0 },
        { "Last on last", 4, 3, &TPanelMiniaturas::Last, 3 },
        { "Next", 4, 1, &TPanelMiniaturas::Next, 2 },
        { "Prior", 4, 2, &TPanelMiniaturas::Prior, 1 },
        { "Next onto the last", 4, 2, &TPanelMiniaturas::Next, 3 },
        { "Prior onto the first", 4, 1, &TPanelMiniaturas::Prior, 0 },
        { "First from the middle", 4, 2, &TPanelMiniaturas::First, 0 },
        { "Last from the middle", 4, 1, &TPanelMiniaturas::Last, 3 },
        { "Next on last", 4, 3, &TPanelMiniaturas::Next, -2 },
        { "Prior on first", 4, 0, &TPanelMiniaturas::Prior, -2 },
    };
    for (const auto& c : cases) {
        strip->ClearMiniaturas();
        AddNamed(c.count);
        strip->SetItemIndex(c.selected);
        events.clear();
        // Through a plain pointer: GCC's vptr check misreads a member pointer called on a field.
        TPanelMiniaturas* const target = strip;
        (target->*c.step)();
        if (c.expected == -2) {
            EXPECT_TRUE(events.empty()) << c.name;
            EXPECT_EQ(strip->ItemIndex(), c.selected) << c.name;
        } else {
            ASSERT_EQ(events.size(), 1u) << c.name;
            EXPECT_EQ(strip->ItemIndex(), c.expected) << c.name;
            EXPECT_TRUE(Marked(c.expected)) << c.name;
        }
    }
}

TEST_F(SelectionTest, DeletionKeepsTheNumberWhereItIsStillInRange)
{
    struct Case {
        int count, selected, deleted;
        int expectedIndex;
        const char* expectedText; // nullptr: nothing selected
    };
    // The selection keeps its number, not its picture. With 5 pictures and 2 selected, deleting 0
    // leaves p1 p2 p3 p4, so 2 now means p3. With 4 selected, deleting 1 leaves four pictures, so
    // the number drops to 3, which is p4.
    const Case cases[] = {
        { 5, 2, 4, 2, "p2" },
        { 5, 2, 0, 2, "p3" },
        { 5, 2, 2, 2, "p3" },
        { 5, 4, 1, 3, "p4" },
        { 5, 4, 4, 3, "p3" },
        { 1, 0, 0, -1, nullptr },
        { 3, -1, 1, -1, nullptr },
    };
    for (const auto& c : cases) {
        strip->ClearMiniaturas();
        AddNamed(c.count);
        strip->SetItemIndex(c.selected);
        events.clear();
        strip->DeleteMiniatura(c.deleted);
        SCOPED_TRACE(::testing::Message()
            << c.count << " pictures, selected " << c.selected << ", deleted " << c.deleted);
        EXPECT_EQ(strip->ItemIndex(), c.expectedIndex);
        // One event comes for each deletion, even when the selected picture is untouched or
        // nothing was selected.
        ASSERT_EQ(events.size(), 1u);
        if (c.expectedText) {
            EXPECT_EQ(TextAt(c.expectedIndex), c.expectedText);
            EXPECT_TRUE(Marked(c.expectedIndex));
            EXPECT_EQ(edit->Text(), c.expectedText);
            // Guards against a second mark left on a view whose number changed.
            for (int i = 0; i < strip->Count(); ++i)
                EXPECT_TRUE(i == c.expectedIndex || !Marked(i)) << "view " << i;
        } else {
            EXPECT_EQ(events[0].source, nullptr);
            EXPECT_EQ(edit->Text(), "");
            EXPECT_TRUE(image->Picture()->Empty());
        }
    }
}

TEST_F(SelectionTest, DeletingWhereNoViewStandsDoesNothing)
{
    AddNamed(2);
    strip->SetItemIndex(1);
    events.clear();
    // With two pictures, -1 and 2 lie just outside the valid positions. Unlike SetItemIndex,
    // deletion ignores them without raising an exception.
    strip->DeleteMiniatura(-1);
    strip->DeleteMiniatura(2);
    // The order stays p0, p1 even for an existing view and a valid target, and a null view is
    // accepted too.
    strip->MoveMiniatura(strip->GetPanel(0), 1);
    strip->MoveMiniatura(nullptr, 5);
    EXPECT_EQ(strip->Count(), 2);
    EXPECT_EQ(TextAt(0), "p0");
    EXPECT_EQ(strip->ItemIndex(), 1);
    EXPECT_TRUE(events.empty());
}

TEST_F(SelectionTest, ClearingSelectsNothingAndSaysSoOnce)
{
    AddNamed(5);
    strip->SetItemIndex(3);
    events.clear();
    strip->ClearMiniaturas();
    EXPECT_EQ(strip->Count(), 0);
    EXPECT_EQ(strip->ControlCount(), 0);
    EXPECT_EQ(strip->ItemIndex(), -1);
    EXPECT_EQ(edit->Text(), "");
    EXPECT_TRUE(image->Picture()->Empty());
    // Five views go but a single event comes, not one for each view removed.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].source, nullptr);
    // Nothing stale is left: stepping works on new pictures as on any strip.
    AddNamed(2);
    // Prior from no selection lands on 0. Had the old index 3 survived the clearing, this step
    // would start from a picture that no longer exists.
    strip->Prior();
    EXPECT_EQ(strip->ItemIndex(), 0);
}

TEST_F(SelectionTest, WritingTheWholeCollectionSelectsNothing)
{
    AddNamed(3);
    strip->SetItemIndex(2);
    TMiniaturas other(nullptr);
    new TMiniaturaItem(&other);
    // The new collection has one item, so the old index 2 would be out of range if it were kept.
    strip->SetMiniaturas(&other);
    EXPECT_EQ(strip->Count(), 1);
    EXPECT_EQ(strip->ItemIndex(), -1);
    EXPECT_EQ(strip->GetPanel(0)->SelectedIndex(), -1);
}

TEST_F(SelectionTest, AFailedCollectionWriteLeavesNoEmptyItemAndSelectsNothing)
{
    AddNamed(3);
    strip->SetItemIndex(2);
    TMiniaturas notAll(nullptr);
    new TMiniaturaItem(&notAll);
    notAll.GetItem(0)->SetText("copia");
    // A plain collection item cannot be converted to a thumbnail item, so the write fails at the
    // second element, after the first has been copied. The count of 1 below shows that the
    // half-made second item is taken out again.
    new platform::TCollectionItem(&notAll);
    events.clear();
    EXPECT_THROW(strip->SetMiniaturas(&notAll), platform::EConvertError);
    ASSERT_EQ(strip->Count(), 1);
    EXPECT_EQ(TextAt(0), "copia");
    EXPECT_EQ(strip->ItemIndex(), -1);
    EXPECT_EQ(edit->Text(), "");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].source, nullptr);

    // A source that is no collection changes nothing at all.
    strip->SetItemIndex(0);
    events.clear();
    platform::TStringList notACollection;
    EXPECT_THROW(strip->SetMiniaturas(&notACollection), platform::EConvertError);
    EXPECT_EQ(strip->Count(), 1);
    EXPECT_EQ(strip->ItemIndex(), 0);
    EXPECT_TRUE(events.empty());
}

// Items taken out by the collection itself, not by the strip's deletions: the selection stays on
// its picture, or goes when that picture goes, and no event is raised.
TEST_F(SelectionTest, ItemsLeavingOtherwiseKeepTheSelectionOnItsPicture)
{
    struct Row {
        const char* name;
        std::function<void(TMiniaturas*)> remove;
        int itemIndex;
        std::string selected;
    };
    const Row rows[] = {
        { "one before it", [](TMiniaturas* m) { delete m->GetItem(0); }, 1, "p2" },
        { "one after it", [](TMiniaturas* m) { delete m->GetItem(3); }, 2, "p2" },
        { "the selected one", [](TMiniaturas* m) { delete m->GetItem(2); }, -1, "" },
        { "all", [](TMiniaturas* m) { m->Clear(); }, -1, "" },
    };
    for (const Row& row : rows) {
        strip->ClearMiniaturas();
        AddNamed(4);
        strip->SetItemIndex(2);
        events.clear();
        // Goes to the collection directly, bypassing DeleteMiniatura, whose rule is to keep the
        // number and raise an event.
        row.remove(strip->Miniaturas());
        EXPECT_TRUE(events.empty()) << row.name;
        ASSERT_EQ(strip->ItemIndex(), row.itemIndex) << row.name;
        for (int i = 0; i < strip->Count(); ++i)
            EXPECT_EQ(Marked(i), i == row.itemIndex) << row.name << ", view " << i;
        if (row.itemIndex >= 0) {
            EXPECT_EQ(strip->Miniaturas()->GetItem(row.itemIndex)->Text(), row.selected) << row.name;
        }
        // Stepping goes on from there.
        strip->Next();
        // One before: 1 + 1 = 2 of three pictures. One after: 2 + 1 is capped at 2, the last.
        // Selected one gone: -1 + 1 = 0. All gone: the index stays -1.
        EXPECT_EQ(
            strip->ItemIndex(), strip->Count() == 0 ? -1 : std::min(row.itemIndex + 1, strip->Count() - 1))
            << row.name;
    }
}

// An associate freed while the strip refers to it is let go; one replaced is no longer watched.
TEST_F(SelectionTest, AFreedAssociateIsLetGo)
{
    AddNamed(2);
    delete image;
    // Cleared so that the fixture's destructor does not delete the image a second time.
    image = nullptr;
    EXPECT_EQ(strip->AssociatedImage(), nullptr);
    strip->SetItemIndex(1);
    EXPECT_EQ(edit->Text(), "p1");

    auto* first = new platform::TEdit(nullptr);
    strip->SetAssociatedText(first);
    strip->SetAssociatedText(edit);
    // Freeing the replaced edit must not clear the association, which by now belongs to the other
    // one.
    delete first;
    EXPECT_EQ(strip->AssociatedText(), edit);
    delete edit;
    edit = nullptr;
    EXPECT_EQ(strip->AssociatedText(), nullptr);
    // With both associates gone, a selection must still work and write to neither.
    strip->SetItemIndex(0);
    EXPECT_EQ(strip->ItemIndex(), 0);
}

TEST_F(SelectionTest, TheAssociatedImageHoldsACopy)
{
    AddNamed(2);
    TPicture red;
    red.Bitmap()->SetWidth(8);
    red.Bitmap()->SetHeight(6);
    strip->Miniaturas()->GetItem(0)->SetImagenMiniatura(&red);
    strip->SetItemIndex(0);
    ASSERT_EQ(image->Picture()->Width(), 8);
    // Different graphic objects show that the image does not share the thumbnail's, which is why
    // the later change to 3 by 3 does not reach it.
    EXPECT_NE(image->Picture()->Graphic(), strip->GetPanel(0)->GetPicture()->Graphic());
    TPicture other;
    other.Bitmap()->SetWidth(3);
    other.Bitmap()->SetHeight(3);
    strip->Miniaturas()->GetItem(0)->SetImagenMiniatura(&other);
    EXPECT_EQ(image->Picture()->Width(), 8) << "a later change shows only at the next selection";
    // Selecting the same position again rewrites the associates, so this is enough to refresh the
    // copy.
    strip->SetItemIndex(0);
    EXPECT_EQ(image->Picture()->Width(), 3);
}

TEST_F(SelectionTest, AHandlerMayAssignTheIndexAgain)
{
    AddNamed(4);
    bool nested = false;
    strip->SetOnChange([&](TObject*, TPanelImagen* source) {
        events.push_back({ "change", strip, source, strip->ItemIndex() });
        // The nested assignment raises its own change event before the outer one returns, giving
        // change at 1, change at 3, then the click. The flag limits the reassignment to one.
        if (!nested && strip->ItemIndex() == 1) {
            nested = true;
            strip->SetItemIndex(3);
        }
    });
    strip->GetPanel(1)->Click();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].itemIndex, 1);
    EXPECT_EQ(events[1].itemIndex, 3);
    EXPECT_EQ(events[2].kind, "click");
    EXPECT_EQ(events[2].source, strip->GetPanel(1)) << "the click still names the clicked view";
    EXPECT_TRUE(Marked(3));
    EXPECT_FALSE(Marked(1));
}

// The strip of the main window: 1063 wide, thumbnails 120 wide with a gap of 10.
class AutoSlideTest : public SelectionTest {
protected:
    AutoSlideTest()
    {
        // View i starts at 10 + 130 * i, so view 2 is at 270 and view 10 at 1310, the figures the
        // scrolling tests rest on.
        strip->SetWidth(1063);
        strip->SetMiniaturaWidth(120);
    }
    // The furthest the strip can scroll, or 0 when the contents are narrower than the client area.
    int MaxPosition() const { return std::max(0, strip->HorzScrollBar()->Range() - strip->ClientWidth()); }
};

TEST_F(AutoSlideTest, BothViewsAskAndTheSecondDecides)
{
    for (const int count : { 12, 20 }) {
        strip->ClearMiniaturas();
        AddNamed(count);
        strip->SetItemIndex(2);
        ASSERT_EQ(strip->HorzScrollBar()->Position(), 0);
        trace.clear();
        // The view losing the mark asks first and the one gaining it second, each for its left
        // edge minus half the width (1063 / 2 = 531): 270 - 531 = -261 and 1310 - 531 = 779. The
        // first is below zero and leaves the position at 0, so the second request also starts from
        // 0.
        strip->SetItemIndex(10);
        EXPECT_EQ(ScrollTrace(),
            (std::vector<std::string> {
                "Pos. actual= 0     Pos. Nueva=-261", "Pos. actual= 0     Pos. Nueva=779" }));
        // The target is cut to the end of the scroll range, which a short strip reaches before
        // 779.
        EXPECT_EQ(strip->HorzScrollBar()->Position(), std::min(779, MaxPosition())) << count;
        EXPECT_EQ(strip->GetPanel(10)->Left(), 1310 - strip->HorzScrollBar()->Position());
        strip->SetItemIndex(-1);
        strip->HorzScrollBar()->SetPosition(0);
    }
}

TEST_F(AutoSlideTest, WithoutAutoSlideNothingScrolls)
{
    AddNamed(20);
    strip->SetAutoSlide(false);
    trace.clear();
    strip->SetItemIndex(15);
    strip->Last();
    EXPECT_TRUE(ScrollTrace().empty());
    EXPECT_EQ(strip->HorzScrollBar()->Position(), 0);
}

TEST_F(AutoSlideTest, WhenEverythingFitsThePositionStaysAtZero)
{
    AddNamed(5);
    strip->SetItemIndex(4);
    strip->SetItemIndex(0);
    EXPECT_EQ(strip->HorzScrollBar()->Position(), 0);
    // The first selection has no old view and makes one request; the second makes two, for the old
    // view and the new one. The last of the five views ends at 650, well inside 1063, so none of
    // them moves the strip.
    EXPECT_EQ(ScrollTrace().size(), 3u);
}

namespace {

// Runs the event loop until done() holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a condition met during the last pass counts even if the time ran out.
    // With a condition that is never true, the function is a plain wait that keeps timers running.
    return done();
}

} // namespace

TEST_F(SelectionTest, RotationStepsOnTicksAndWrapsToTheFirst)
{
    AddNamed(3);
    strip->SetAnimateInterval(15);
    strip->SetAnimated(true);
    std::vector<int> seen;
    // Replaces the recording handler after the rotation has started; no tick is lost, because the
    // event loop has not run in between.
    strip->SetOnChange([&](TObject*, TPanelImagen*) { seen.push_back(strip->ItemIndex()); });
    ASSERT_TRUE(WaitFor([&] { return seen.size() >= 5; }, 3000));
    strip->SetAnimated(false);
    // Only the first five are compared, as further ticks may arrive before the wait ends. Rotation
    // wraps from 2 to 0, where Next would stay on the last.
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 5), (std::vector<int> { 0, 1, 2, 0, 1 }));
}

TEST_F(SelectionTest, RotationOnOnePictureReselectsIt)
{
    AddNamed(1);
    strip->SetAnimateInterval(10);
    strip->SetAnimated(true);
    int changes = 0;
    strip->SetOnChange([&](TObject*, TPanelImagen*) { ++changes; });
    // The index never leaves 0, so the count grows only if each tick selects the picture again and
    // raises the event.
    ASSERT_TRUE(WaitFor([&] { return changes >= 3; }, 3000));
    EXPECT_EQ(strip->ItemIndex(), 0);
}

TEST_F(SelectionTest, RotationWithIntervalZeroOrOnAnEmptyStripDoesNothing)
{
    strip->SetAnimateInterval(10);
    strip->SetAnimated(true);
    WaitFor([] { return false; }, 80);
    EXPECT_TRUE(events.empty()) << "ticks on an empty strip";
    AddNamed(2);
    // Set before the loop runs again, so no tick of the old 10 ms interval can meet the two new
    // pictures. Animation stays switched on; it is the zero interval that silences it.
    strip->SetAnimateInterval(0);
    WaitFor([] { return false; }, 80);
    EXPECT_TRUE(events.empty()) << "interval 0 gives no ticks";
    EXPECT_TRUE(strip->GetAnimated());
}

TEST_F(SelectionTest, ChangingTheIntervalRestartsTheCountdown)
{
    AddNamed(2);
    strip->SetAnimateInterval(400);
    strip->SetAnimated(true);
    QElapsedTimer clock;
    clock.start();
    // A new interval every few milliseconds, for more than two intervals: no tick may come.
    for (int i = 0; clock.elapsed() < 900; ++i) {
        WaitFor([] { return false; }, 20);
        // Alternating 400 and 401 makes each call a real change of value. The calls come some 20
        // ms apart, so a countdown that restarts never runs out, while one that did not would tick
        // twice within the 900 ms.
        strip->SetAnimateInterval(i % 2 ? 400 : 401);
    }
    EXPECT_TRUE(events.empty()) << "after " << clock.elapsed() << " ms";
    // Once the changes stop, the countdown must finish, which shows that the silence came from the
    // restarts and not from a stopped timer.
    ASSERT_TRUE(WaitFor([&] { return !events.empty(); }, 5000));
}
