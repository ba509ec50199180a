// A strip of many pictures: only the thumbnails near the client area have widgets, and a
// thumbnail far away gets one when it comes into sight. The user must see no difference.
#include "BackingImage_p.h"
#include "StripFixture.h"

#include <QImage>
#include <QTest>
#include <QWidget>

using namespace striptest;
using namespace platform;

namespace {

constexpr int kBorder = 2;

TColor ColorOf(int i)
{
    return RGB(i % 256, 255 - i % 256, (i * 53) % 256);
}

class LongStripTest : public StripTest {
protected:
    void Fill(int count)
    {
        strip->SetBounds(0, 0, 1063, 118);
        strip->SetMiniaturaWidth(120);
        for (int i = 0; i < count; ++i) {
            auto* item = new TMiniaturaItem(strip->Miniaturas());
            TPicture picture;
            picture.Bitmap()->SetWidth(16);
            picture.Bitmap()->SetHeight(12);
            picture.Bitmap()->Canvas()->Brush()->SetColor(ColorOf(i));
            picture.Bitmap()->Canvas()->FillRect(Rect(0, 0, 16, 12));
            item->SetImagenMiniatura(&picture);
        }
        strip->Widget()->show();
    }
    // The view stands where the layout puts it and, where it is in sight, shows its picture.
    ::testing::AssertionResult ShowsItsPicture(int i) const
    {
        const TPanelImagen* view = strip->GetPanel(i);
        const int left
            = i * strip->MiniaturaWidth() + (i + 1) * strip->Separador() - strip->HorzScrollBar()->Position();
        if (view->Left() != left || view->Top() != 4)
            return ::testing::AssertionFailure()
                << "view at " << view->Left() << "," << view->Top() << ", not " << left << ",4";
        if (!view->Widget() || !view->Widget()->isVisibleTo(strip->Widget()))
            return ::testing::AssertionFailure() << "no widget in sight";
        if (view->Widget()->mapTo(strip->Widget(), QPoint(0, 0)) != QPoint(kBorder + left, kBorder + 4))
            return ::testing::AssertionFailure() << "widget elsewhere than the view";
        // The middle of the picture's part in sight (the picture leaves two pixels of frame).
        const int from = std::max(left + 2, 0), to = std::min(left + view->Width() - 2, strip->ClientWidth());
        if (from >= to)
            return ::testing::AssertionSuccess();
        const QRgb pixel
            = strip->Widget()->grab().toImage().pixel(kBorder + (from + to) / 2, kBorder + 4 + 30);
        if (RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)) != ColorOf(i))
            return ::testing::AssertionFailure()
                << "shows " << std::hex << pixel << " instead of " << ColorOf(i);
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult InSightShowTheirPictures() const
    {
        for (int i = 0; i < strip->Count(); ++i) {
            const TPanelImagen* view = strip->GetPanel(i);
            if (view->Left() + view->Width() > 0 && view->Left() < strip->ClientWidth())
                if (auto shown = ShowsItsPicture(i); !shown)
                    return shown << " (view " << i << ")";
        }
        return ::testing::AssertionSuccess();
    }
};

} // namespace

TEST_F(LongStripTest, AFarThumbnailSelectedShowsItsPictureWhereItStands)
{
    Fill(300);
    for (const int k : { 250, 3, 299, 140 }) {
        SCOPED_TRACE(k);
        strip->SetItemIndex(k);
        EXPECT_TRUE(ShowsItsPicture(k));
        EXPECT_TRUE(InSightShowTheirPictures());
    }
}

TEST_F(LongStripTest, AClickOnAThumbnailThatCameIntoSightLateSelectsIt)
{
    Fill(300);
    std::vector<TPanelImagen*> clicked;
    strip->SetOnClickPanel([&](TObject*, TPanelImagen* source) { clicked.push_back(source); });
    strip->HorzScrollBar()->SetPosition(200 * 130);
    TPanelImagen* view = strip->GetPanel(201);
    ASSERT_NE(view->Widget(), nullptr);
    QTest::mouseClick(view->Widget(), Qt::LeftButton, {}, QPoint(60, 30));
    EXPECT_EQ(strip->ItemIndex(), 201);
    EXPECT_EQ(clicked, (std::vector<TPanelImagen*> { view }));
}

TEST_F(LongStripTest, ScrollingThroughEveryThumbnailKeepsOnlyThoseNearInSightPainted)
{
    Fill(300);
    const int end = strip->HorzScrollBar()->Range() - strip->ClientWidth();
    for (int position = 0; position <= end; position += 500) {
        strip->HorzScrollBar()->SetPosition(position);
        strip->Widget()->repaint();
    }
    int painted = 0;
    for (int i = 0; i < strip->Count(); ++i)
        painted += !BackingImageOf(strip->GetPanel(i)).isNull();
    EXPECT_LT(painted, 40) << "what a thumbnail far away painted is kept nowhere";
    strip->HorzScrollBar()->SetPosition(0);
    EXPECT_TRUE(InSightShowTheirPictures());
}

TEST_F(LongStripTest, ARowLongerThanOneWidgetReachesPlacesEveryThumbnail)
{
    // Gaps of a million pixels: the row is far longer than the largest widget Qt makes.
    strip->SetSeparador(1000000);
    Fill(40);
    ASSERT_GT(strip->HorzScrollBar()->Range(), 2 * QWIDGETSIZE_MAX);
    for (const int k : { 39, 20, 0, 33 }) {
        SCOPED_TRACE(k);
        trace.clear();
        strip->SetItemIndex(k);
        EXPECT_TRUE(ShowsItsPicture(k));
        for (int i = 0; i < strip->Count(); ++i)
            ASSERT_EQ(
                strip->GetPanel(i)->Left(), i * 120 + (i + 1) * 1000000 - strip->HorzScrollBar()->Position());
    }
    // From the first thumbnail to the 34th: the request asks for its left edge at the middle.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(),
        Format(
            "Pos. actual= %d     Pos. Nueva=%d", 0 * 120 + 1 * 1000000 - 531, 33 * 120 + 34 * 1000000 - 531));
    EXPECT_EQ(strip->HorzScrollBar()->Position(), 33 * 120 + 34 * 1000000 - 531);
}

TEST_F(LongStripTest, AClickFarFromTheOldSelectionSelectsTheClickedThumbnail)
{
    Fill(300);
    strip->SetItemIndex(0);
    // Unmarking the old selection first scrolls back to it, far from the clicked thumbnail.
    strip->HorzScrollBar()->SetPosition(250 * 130);
    TPanelImagen* view = strip->GetPanel(251);
    ASSERT_NE(view->Widget(), nullptr);
    QTest::mouseClick(view->Widget(), Qt::LeftButton, {}, QPoint(60, 30));
    EXPECT_EQ(strip->ItemIndex(), 251);
    EXPECT_TRUE(ShowsItsPicture(251));
}
