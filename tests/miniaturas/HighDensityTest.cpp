// On a screen of two device pixels per pixel (this program runs with QT_SCALE_FACTOR=2), the
// thumbnails, the large view and the highlight are drawn in device pixels, not doubled.
#include "BackingImage_p.h"
#include "CodecImage_p.h"
#include "StripFixture.h"

#include "ExtCtrls.h"
#include "GraphUtil.h"
#include "Jpeg.h"
#include "TestFiles.h"

#include <QImage>
#include <QWidget>

using namespace striptest;
using namespace platform;

namespace {

constexpr TColor kPictureColor = RGB(40, 90, 160);

// A bitmap of one-pixel squares in two colours.
std::unique_ptr<TPicture> Checkerboard(int width, int height)
{
    auto picture = std::make_unique<TPicture>();
    TBitmap* bitmap = picture->Bitmap();
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->Canvas()->SetPixels(x, y, (x + y) % 2 ? clBlack : clYellow);
    return picture;
}

TColor CheckerAt(int x, int y)
{
    return (x + y) % 2 ? clBlack : ColorToRGB(clYellow);
}

TColor DevicePixel(const QImage& image, int x, int y)
{
    const QRgb rgb = image.pixel(x, y);
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// Where a device image differs from the checkerboard that starts at (left, top); "" when nowhere.
std::string CheckerboardMismatch(const QImage& image, int left, int top, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (DevicePixel(image, left + x, top + y) != CheckerAt(x, y))
                return "device pixel (" + std::to_string(left + x) + "," + std::to_string(top + y) + ")";
    return "";
}

class HighDensityTest : public StripTest {
protected:
    void SetUp() override
    {
        AddItems(1);
        view = strip->GetPanel(0);
        ASSERT_EQ(view->Widget()->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
        W = view->Width();
        H = view->Height();
    }
    void Show(const TPicture& picture)
    {
        strip->Miniaturas()->GetItem(0)->SetImagenMiniatura(&picture);
        view->PaintWindow(view->ClientRect());
    }

    TPanelImagen* view = nullptr;
    int W = 0, H = 0;
};

TEST_F(HighDensityTest, AViewsBackingImageHasItsDevicePixels)
{
    Show(*Checkerboard(8, 8));
    const QImage& backing = BackingImageOf(view);
    EXPECT_EQ(backing.size(), QSize(2 * W, 2 * H));
    EXPECT_EQ(backing.devicePixelRatio(), 2.0);
    // Pixels are still read in logical pixels: the frame on row and column 1, the ring outside.
    EXPECT_EQ(PixelAt(view, 1, 1), clBlack);
    EXPECT_EQ(PixelAt(view, W - 2, H - 2), clBlack);
    EXPECT_EQ(PixelAt(view, 0, 0), ColorToRGB(strip->Color()));
    // The frame's one pixel is two device pixels wide, and no more.
    EXPECT_EQ(DevicePixel(backing, 1, 10), ColorToRGB(strip->Color()));
    EXPECT_EQ(DevicePixel(backing, 2, 10), clBlack);
    EXPECT_EQ(DevicePixel(backing, 3, 10), clBlack);
    EXPECT_NE(DevicePixel(backing, 4, 10), clBlack);
}

TEST_F(HighDensityTest, AThumbnailShowsEveryDevicePixelOfItsPicture)
{
    // As many pixels as the picture rectangle has device pixels: drawn one to one.
    const int width = 2 * (W - 4), height = 2 * (H - 4);
    Show(*Checkerboard(width, height));
    EXPECT_EQ(CheckerboardMismatch(BackingImageOf(view), 4, 4, width, height), "");
}

TEST_F(HighDensityTest, TheHighlightLightensEveryDevicePixel)
{
    TPicture picture;
    TBitmap* bitmap = picture.Bitmap();
    bitmap->SetWidth(10);
    bitmap->SetHeight(10);
    bitmap->Canvas()->Brush()->SetColor(kPictureColor);
    bitmap->Canvas()->FillRect(Rect(0, 0, 10, 10));
    strip->SetSelectionType(tsHighlight);
    strip->SetItemIndex(0);
    Show(picture);
    const QImage& backing = BackingImageOf(view);
    const TColor lightened = ColorAdjustLuma(kPictureColor, 70, false);
    for (int y = 4; y < 2 * H - 4; ++y)
        for (int x = 4; x < 2 * W - 4; ++x) {
            const TColor c = DevicePixel(backing, x, y);
            ASSERT_LE(std::abs(GetRValue(c) - GetRValue(lightened)), 1) << x << "," << y;
            ASSERT_LE(std::abs(GetGValue(c) - GetGValue(lightened)), 1) << x << "," << y;
            ASSERT_LE(std::abs(GetBValue(c) - GetBValue(lightened)), 1) << x << "," << y;
        }
}

// Squares of one device pixel survive the highlight's copy and lightening; a highlight made at
// one device pixel per pixel would average every two by two of them into one grey.
TEST_F(HighDensityTest, TheHighlightKeepsDetailFinerThanAPixel)
{
    strip->SetSelectionType(tsHighlight);
    strip->SetItemIndex(0);
    Show(*Checkerboard(2 * (W - 4), 2 * (H - 4)));
    const QImage& backing = BackingImageOf(view);
    int largestStep = 0;
    for (int x = 8; x < 2 * W - 9; ++x)
        largestStep = std::max(largestStep,
            std::abs(GetGValue(DevicePixel(backing, x, H)) - GetGValue(DevicePixel(backing, x + 1, H))));
    EXPECT_GT(largestStep, 64);
}

TEST_F(HighDensityTest, AJpegThumbnailIsDecodedForItsDevicePixels)
{
    testsupport::TempDir dir;
    // Eight times the picture rectangle: an eighth covers its pixels, a quarter its device pixels.
    const int pictureWidth = W - 4, pictureHeight = H - 4;
    testsupport::WritePicture(dir.File("wide.jpg"), "JPG", 8 * pictureWidth, 8 * pictureHeight, Qt::darkCyan);
    strip->AddImage(dir.File("wide.jpg"), "");
    TPanelImagen* jpegView = strip->GetPanel(1);
    jpegView->PaintWindow(jpegView->ClientRect());
    const auto* jpeg = dynamic_cast<TJPEGImage*>(jpegView->GetPicture()->Graphic());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(LastDecodeWidth(*jpeg), 2 * pictureWidth);
}

// A folder's pictures are decoded ahead for the device pixels they are drawn at, so drawing them
// decodes nothing more.
TEST_F(HighDensityTest, AFoldersPicturesAreDecodedAheadForTheirDevicePixels)
{
    testsupport::TempDir dir;
    for (int i = 0; i < 3; ++i)
        testsupport::WritePicture(
            dir.File("p" + std::to_string(i) + ".jpg"), "JPG", 8 * W, 8 * H, Qt::darkCyan);
    strip->AddFolder(dir.File(""));
    strip->WaitForThumbnails();
    ASSERT_EQ(strip->Count(), 4);
    const long decodesBeforeDrawing = platform::JpegDecodeCount();
    for (int i = 1; i < strip->Count(); ++i)
        strip->GetPanel(i)->PaintWindow(strip->GetPanel(i)->ClientRect());
    EXPECT_EQ(platform::JpegDecodeCount(), decodesBeforeDrawing);
}

TEST(HighDensityImage, TheLargeViewShowsEveryDevicePixel)
{
    TImage image(nullptr);
    image.SetBounds(0, 0, 60, 40);
    image.SetStretch(true);
    image.Picture()->Assign(Checkerboard(120, 80).get());
    image.PaintWindow(image.ClientRect());
    const QImage& backing = BackingImageOf(&image);
    ASSERT_EQ(backing.size(), QSize(120, 80));
    EXPECT_EQ(backing.devicePixelRatio(), 2.0);
    EXPECT_EQ(CheckerboardMismatch(backing, 0, 0, 120, 80), "");
}

} // namespace
