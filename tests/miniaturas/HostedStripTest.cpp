// The strip inside a host program's own Qt layout.
#include "StripFixture.h"

#include "BackingImage_p.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace striptest {
namespace {

// A host window whose layout gives the strip its whole area.
std::unique_ptr<QWidget> MakeHost(TPanelMiniaturas* strip)
{
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(strip->Widget());
    return host;
}

void ShowAt(QWidget& host, int width, int height)
{
    host.resize(width, height);
    host.show();
    QApplication::processEvents();
}

class HostedStripTest : public StripTest {
protected:
    // Freed before the strip, as a program that closes its window first does.
    std::unique_ptr<QWidget> host = MakeHost(strip);
};

TEST_F(HostedStripTest, TakesTheSizeTheHostsLayoutGivesAndLaysOutItsThumbnailsForIt)
{
    AddItems(3);
    for (const auto& [width, height] : { std::pair(400, 140), std::pair(700, 260), std::pair(500, 120) }) {
        ShowAt(*host, width, height);
        EXPECT_EQ(strip->Width(), width);
        EXPECT_EQ(strip->Height(), height);
        ASSERT_GT(strip->MiniaturaHeight(), 0);
        for (int i = 0; i < strip->Count(); ++i)
            EXPECT_EQ(strip->GetPanel(i)->Height(), strip->MiniaturaHeight()) << "thumbnail " << i;
    }
}

TEST_F(HostedStripTest, KeepsItsMinimumWhenTheLayoutGivesLess)
{
    ShowAt(*host, 400, 40);
    EXPECT_EQ(strip->Height(), strip->Constraints()->MinHeight());
}

// The host freed first takes the strip's widget and its thumbnails' with it; the strip lets go of
// them and is then freed without touching them.
TEST_F(HostedStripTest, AHostFreedFirstLeavesTheStripWithoutWidgetsAndSafeToFree)
{
    AddItems(30);
    ShowAt(*host, 400, 140);
    strip->SetItemIndex(2);
    ASSERT_NE(strip->GetPanel(2)->Widget(), nullptr);
    host.reset();
    EXPECT_EQ(strip->Widget(), nullptr);
    for (int i = 0; i < strip->Count(); ++i)
        EXPECT_EQ(strip->GetPanel(i)->Widget(), nullptr) << "thumbnail " << i;
    delete strip;
    strip = nullptr;
}

TEST_F(HostedStripTest, AStripFreedFirstLeavesItsHostWithNoWidgetOfIts)
{
    AddItems(3);
    ShowAt(*host, 400, 140);
    delete strip;
    strip = nullptr;
    EXPECT_TRUE(host->findChildren<QWidget*>().isEmpty());
}

// Moved into a second host, the strip follows that one's layout and outlives the first.
TEST_F(HostedStripTest, MovesIntoAnotherHostAndOutlivesTheFirst)
{
    AddItems(3);
    ShowAt(*host, 400, 140);
    auto second = MakeHost(strip);
    host.reset();
    ASSERT_NE(strip->Widget(), nullptr);
    ShowAt(*second, 600, 200);
    EXPECT_EQ(strip->Width(), 600);
    EXPECT_EQ(strip->GetPanel(0)->Height(), strip->MiniaturaHeight());
    second.reset();
    EXPECT_EQ(strip->Widget(), nullptr);
}

// A copy of another item's picture shows in the item's view without being asked for.
TEST_F(HostedStripTest, AnItemAssignedAnotherShowsItsPictureAtTheNextPaint)
{
    const platform::TColor colors[] = { platform::clRed, platform::clBlue };
    for (const platform::TColor color : colors) {
        auto* item = new TMiniaturaItem(strip->Miniaturas());
        TPicture picture;
        picture.Bitmap()->SetWidth(20);
        picture.Bitmap()->SetHeight(20);
        picture.Bitmap()->Canvas()->Brush()->SetColor(color);
        picture.Bitmap()->Canvas()->FillRect(platform::Rect(0, 0, 20, 20));
        item->SetImagenMiniatura(&picture);
    }
    ShowAt(*host, 400, 140);
    TPanelImagen* view = strip->GetPanel(0);
    const int x = view->Width() / 2, y = view->Height() / 2;
    ASSERT_EQ(PixelAt(view, x, y), platform::clRed);
    strip->Miniaturas()->GetItem(0)->Assign(strip->Miniaturas()->GetItem(1));
    QApplication::processEvents();
    EXPECT_EQ(PixelAt(view, x, y), platform::clBlue);
}

} // namespace
} // namespace striptest
