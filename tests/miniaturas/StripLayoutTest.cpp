/*
 * Pins down where a strip puts its views and how views, items and scroll bar stay in step. Most
 * tests fill the fixture's strip with AddItems, change one property or item, then compare Lefts()
 * with literal positions that follow gap + index * (width + gap). Several first push a view to a
 * position no layout would give, so its survival or loss tells whether a layout ran. The trace
 * shared through the fixture serves the same end, since placing one view adds two entries.
 */
#include "StripFixture.h"

#include "Streaming.h"

using namespace striptest;
using platform::GetSystemMetrics;
using platform::SM_CYHSCROLL;

// Later tests build on these values: width 50 and gap 10 are why their three views stand at 10, 70
// and 130.
TEST_F(StripTest, ConstructedWithItsDefaults)
{
    EXPECT_EQ(strip->Height(), 105);
    EXPECT_EQ(strip->Width(), 300);
    EXPECT_EQ(strip->Constraints()->MinHeight(), 90);
    EXPECT_EQ(strip->Constraints()->MinWidth(), 65);
    EXPECT_FALSE(strip->VertScrollBar()->Visible());
    EXPECT_TRUE(strip->HorzScrollBar()->Visible());
    EXPECT_EQ(strip->MiniaturaWidth(), 50);
    EXPECT_EQ(strip->Separador(), 10);
    EXPECT_EQ(strip->ItemIndex(), -1);
    EXPECT_TRUE(strip->AutoSlide());
    EXPECT_EQ(strip->SelectionType(), tsRectangle);
    EXPECT_EQ(strip->SelectionColor(), 0x00FF00);
    EXPECT_FALSE(strip->GetAnimated());
    EXPECT_EQ(strip->GetAnimateInterval(), 750u);
    EXPECT_EQ(strip->Count(), 0);
    EXPECT_EQ(strip->GetPanel(0), nullptr);
}

TEST_F(StripTest, ViewsStandInOneRowAtWidthAndGap)
{
    struct Case {
        int width, gap;
        std::vector<int> lefts;
    };
    // With width 120 and gap 10, index 2 stands at 10 + 2 * 130 = 270. A gap of 0 puts the first
    // view at 0 and lets neighbours touch.
    const Case cases[]
        = { { 50, 10, { 10, 70, 130 } }, { 120, 10, { 10, 140, 270 } }, { 30, 0, { 0, 30, 60 } } };
    AddItems(3);
    for (const auto& c : cases) {
        strip->SetMiniaturaWidth(c.width);
        strip->SetSeparador(c.gap);
        EXPECT_EQ(Lefts(), c.lefts) << c.width << "/" << c.gap;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(strip->GetPanel(i)->Top(), 4);
            EXPECT_EQ(strip->GetPanel(i)->Width(), c.width);
            // Top 4 plus this height leaves 10 pixels between the view and the scroll bar's
            // height.
            EXPECT_EQ(strip->GetPanel(i)->Height(), strip->Height() - GetSystemMetrics(SM_CYHSCROLL) - 14);
        }
    }
}

TEST_F(StripTest, ScrolledViewsStandShiftedByThePosition)
{
    // Ten views of 120 need about 1300 pixels against the default strip width of 300, which leaves
    // room to scroll by 100.
    strip->SetMiniaturaWidth(120);
    AddItems(10);
    const std::vector<int> unscrolled = Lefts();
    strip->HorzScrollBar()->SetPosition(100);
    // Were the position cut back to a smaller range, the shifts compared below would mean nothing.
    ASSERT_EQ(strip->HorzScrollBar()->Position(), 100);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Lefts()[i], unscrolled[i] - 100);
    // Placing them anew keeps them where scrolling put them.
    strip->ArrangeMiniaturas();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Lefts()[i], unscrolled[i] - 100);
}

TEST_F(StripTest, HeightFollowsTheStripAtOnce)
{
    AddItems(2);
    strip->SetHeight(150);
    EXPECT_EQ(strip->GetPanel(0)->Height(), 150 - GetSystemMetrics(SM_CYHSCROLL) - 14);
    EXPECT_EQ(strip->GetPanel(1)->Height(), strip->MiniaturaHeight());
}

TEST_F(StripTest, AnEqualWidthOrGapReLaysOutNothing)
{
    AddItems(2);
    strip->GetPanel(1)->SetLeft(999);
    strip->SetMiniaturaWidth(50);
    strip->SetSeparador(10);
    EXPECT_EQ(strip->GetPanel(1)->Left(), 999);
    // A changed gap does lay out, so the 999 goes. Negative gaps are used as they are: -5, then -5
    // + 45 = 40.
    strip->SetSeparador(-5);
    EXPECT_EQ(Lefts(), (std::vector<int> { -5, 40 }));
}

TEST_F(StripTest, RefreshPlacesTheViewEvenWhileUpdatesAreSuspended)
{
    AddItems(3);
    strip->Miniaturas()->BeginUpdate();
    strip->GetPanel(2)->SetLeft(999);
    strip->GetPanel(1)->SetLeft(888);
    trace.clear();
    strip->Miniaturas()->GetItem(2)->Refresh();
    // Refresh places its own view only: index 2 returns to 10 + 2 * 60 while index 1 keeps 888
    // until EndUpdate.
    EXPECT_EQ(strip->GetPanel(2)->Left(), 130);
    EXPECT_EQ(strip->GetPanel(1)->Left(), 888);
    EXPECT_EQ(trace.size(), 2u);
    strip->Miniaturas()->EndUpdate();
    EXPECT_EQ(strip->GetPanel(1)->Left(), 70);
}

TEST_F(StripTest, PlacingOneViewWritesTheClientRectAndScrollTrace)
{
    AddItems(1);
    // Drops what adding the item wrote, so the entries counted below come from Refresh alone.
    trace.clear();
    strip->Miniaturas()->GetItem(0)->Refresh();
    const platform::TRect client = strip->ClientRect();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], platform::Format("ClientRect: (0,0)-(%d,%d)", client.Right, client.Bottom));
    EXPECT_EQ(trace[1], "Horiz. Scroll;  ScrollPos= 0     Position=0");
}

TEST_F(StripTest, FreeingAnItemMovesTheLaterViewsOneSlotLeft)
{
    AddItems(4);
    // Taken before the deletion to prove that the same view objects move down a slot instead of
    // being rebuilt.
    TPanelImagen* third = strip->GetPanel(2);
    TPanelImagen* fourth = strip->GetPanel(3);
    delete strip->Miniaturas()->GetItem(1);
    ASSERT_EQ(strip->Count(), 3);
    EXPECT_EQ(strip->GetPanel(1), third);
    EXPECT_EQ(strip->GetPanel(2), fourth);
    EXPECT_EQ(Lefts(), (std::vector<int> { 10, 70, 130 }));
    EXPECT_EQ(strip->Miniaturas()->GetItem(2)->Index(), 2);
    EXPECT_EQ(strip->ControlCount(), 3);
}

TEST_F(StripTest, ViewsAndItemsStayInStep)
{
    AddItems(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(strip->GetPanel(i)->Item(), strip->Miniaturas()->GetItem(i));
        EXPECT_EQ(strip->IndexOfMiniatura(strip->Miniaturas()->GetItem(i)), i);
        EXPECT_EQ(strip->GetPanel(i)->GetStrip(), strip);
        EXPECT_EQ(strip->GetPanel(i)->Owner(), strip);
        EXPECT_EQ(strip->GetPanel(i)->Parent(), strip);
    }
    // An index out of range gives null from the strip but an exception from its item collection.
    EXPECT_EQ(strip->GetPanel(-1), nullptr);
    EXPECT_EQ(strip->GetPanel(3), nullptr);
    EXPECT_THROW(strip->Miniaturas()->GetItem(3), platform::EListError);
}

TEST_F(StripTest, SelectionTypeReplacesOnlyTheSelectedView)
{
    AddItems(2);
    strip->GetPanel(0)->SetLeft(500);
    strip->SetSelectionType(tsHighlight);
    EXPECT_EQ(strip->GetPanel(0)->Left(), 500) << "nothing selected: only the value is stored";
    EXPECT_EQ(strip->SelectionType(), tsHighlight);
}

TEST(StripOwnership, AStripFreedWithItemsFreesItsViewsAndLeavesItsOwner)
{
    auto* owner = new platform::TComponent(nullptr);
    auto* strip = new TPanelMiniaturas(owner);
    for (int i = 0; i < 5; ++i)
        new TMiniaturaItem(strip->Miniaturas());
    ASSERT_EQ(strip->ComponentCount(), 6) << "five views and the timer";
    // The strip goes before its owner and has to leave the owner's list, or deleting the owner
    // would free it twice.
    delete strip;
    EXPECT_EQ(owner->ComponentCount(), 0);
    delete owner;
}

TEST_F(StripTest, AStoredLayoutGivesTheFolderMasksAndTheThumbnailFit)
{
    EXPECT_EQ(strip->ThumbnailFit(), tfStretch);
    platform::TReader::ReadRoot(strip,
        "object Strip: TPanelMiniaturas\n"
        "  ThumbnailFit = tfProportional\n"
        "  FolderMasks.Strings = (\n"
        "    '*.png'\n"
        "    '*.tif')\n"
        "end\n");
    EXPECT_EQ(strip->ThumbnailFit(), tfProportional);
    EXPECT_EQ(strip->FolderMasks()->Text(), "*.png\n*.tif\n");
    // An unknown enumeration name makes the reader throw.
    EXPECT_THROW(platform::TReader::ReadRoot(
                     strip, "object Strip: TPanelMiniaturas\n  ThumbnailFit = tfSideways\nend\n"),
        platform::Exception);
}
