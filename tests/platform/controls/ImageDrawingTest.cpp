/*
 * Checks where an image control places its picture, which pixels it leaves clear, and that a new
 * picture reaches the screen without a repaint request. Most tests set up a control without a
 * parent, call PaintWindow themselves and read pixels from its backing image; the placement test
 * only compares DestRect, and the last one shows a form and waits for the event loop to paint. The
 * backing image holds the result of the latest paint, so a changed property needs another
 * PaintWindow before its pixels are read.
 */
#include "BackingImage_p.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "TestFiles.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Callers often pass the result straight to Assign, where the bitmap is destroyed at the end of
// that statement, so the tests rely on the picture keeping its own content.
std::unique_ptr<TBitmap> Filled(int width, int height, TColor color)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    bitmap->Canvas()->Brush()->SetColor(color);
    bitmap->Canvas()->FillRect(Rect(0, 0, width, height));
    return bitmap;
}

bool IsOpaque(const QImage& image, int x, int y, QRgb rgb)
{
    const QRgb pixel = image.pixel(x, y);
    // The alpha byte is checked apart and masked out of the colour comparison, so a pixel of the
    // right colour that is partly transparent still fails.
    return qAlpha(pixel) == 255 && (pixel & 0xFFFFFF) == (rgb & 0xFFFFFF);
}

bool IsClear(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 0;
}

struct Placement {
    const char* what;
    int pictureWidth, pictureHeight;
    bool stretch, proportional, center;
    TRect expected;
};

// Expected edges are left, top, right, bottom in a 100 x 80 control. Proportional scaling takes
// the smaller ratio: 20 x 40 could grow 5 times across but only 2 times down, giving 40 x 80.
// Centring halves what is left: 40 x 20 becomes 100 x 50, 30 rows remain, so it spans 15 to 65.
const Placement kPlacements[] = {
    { "natural size", 40, 20, false, false, false, Rect(0, 0, 40, 20) },
    { "stretched", 40, 20, true, false, false, Rect(0, 0, 100, 80) },
    { "wide, scaled up to the width", 40, 20, true, true, false, Rect(0, 0, 100, 50) },
    { "tall, scaled up to the height", 20, 40, true, true, false, Rect(0, 0, 40, 80) },
    { "small and proportional only: kept", 40, 20, false, true, false, Rect(0, 0, 40, 20) },
    { "large and proportional only: scaled down", 400, 100, false, true, false, Rect(0, 0, 100, 25) },
    { "centred", 40, 20, true, true, true, Rect(0, 15, 100, 65) },
    { "centred at natural size", 40, 20, false, false, true, Rect(30, 30, 70, 50) },
};

TEST(ImageDrawing, PlacesThePictureByStretchProportionalAndCenter)
{
    TImage image(nullptr);
    image.SetBounds(0, 0, 100, 80);
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.what);
        image.Picture()->Assign(Filled(p.pictureWidth, p.pictureHeight, clRed).get());
        // The control is reused for every row, so all three flags are set each time and none
        // carries over.
        image.SetStretch(p.stretch);
        image.SetProportional(p.proportional);
        image.SetCenter(p.center);
        const TRect dest = image.DestRect();
        EXPECT_EQ(dest, p.expected) << dest.Left << "," << dest.Top << " " << dest.Right << ","
                                    << dest.Bottom;
    }
}

TEST(ImageDrawing, AProportionalPictureFillsItsPartFromTheTopLeftAndLeavesTheRestClear)
{
    TImage image(nullptr);
    image.SetBounds(0, 0, 100, 100);
    image.SetStretch(true);
    image.SetProportional(true);
    image.Picture()->Assign(Filled(40, 20, clRed).get());

    image.PaintWindow(image.ClientRect());
    const QImage& shown = BackingImageOf(&image);
    // The 40 x 20 picture grows 2.5 times to 100 x 50, so row 49 is its last and row 50 the first
    // clear one.
    for (const QPoint p : { QPoint(0, 0), QPoint(50, 25), QPoint(99, 49) })
        EXPECT_TRUE(IsOpaque(shown, p.x(), p.y(), qRgb(255, 0, 0))) << p.x() << "," << p.y();
    for (const QPoint p : { QPoint(0, 50), QPoint(50, 75), QPoint(99, 99) })
        EXPECT_TRUE(IsClear(shown, p.x(), p.y())) << p.x() << "," << p.y();
}

TEST(ImageDrawing, ATransparentBitmapLeavesOutItsBottomLeftColour)
{
    // Lime fills the bitmap, its bottom left pixel included, and red covers 5 to 14 both ways. The
    // control does not stretch, so bitmap and control coordinates agree.
    auto bitmap = Filled(20, 20, clLime);
    bitmap->Canvas()->Brush()->SetColor(clRed);
    bitmap->Canvas()->FillRect(Rect(5, 5, 15, 15));
    TImage image(nullptr);
    image.SetBounds(0, 0, 40, 40);
    image.Picture()->Assign(bitmap.get());

    image.PaintWindow(image.ClientRect());
    // Painted first without transparency, to show that the lime is drawn until the flag is set.
    EXPECT_TRUE(IsOpaque(BackingImageOf(&image), 1, 1, qRgb(0, 255, 0)));

    image.SetTransparent(true);
    image.PaintWindow(image.ClientRect());
    EXPECT_TRUE(IsClear(BackingImageOf(&image), 1, 1));
    EXPECT_TRUE(IsOpaque(BackingImageOf(&image), 10, 10, qRgb(255, 0, 0)));
}

// As the demo's large view shows a BMP file.
TEST(ImageDrawing, ATransparentImageLeavesOutTheBottomLeftColourOfABmpFile)
{
    testsupport::TempDir dir;
    QImage file(20, 20, QImage::Format_RGB32);
    file.fill(Qt::green);
    // The painter is a temporary, so painting has ended before the image is written to the file.
    QPainter(&file).fillRect(5, 5, 10, 10, Qt::red);
    testsupport::WritePicture(dir.File("b.bmp"), "BMP", file);
    TImage image(nullptr);
    // Stretching 20 pixels to 300 makes each one 15 wide: the red square covers 75 to 224, so 10,
    // 10 falls in the green and 150, 150 in the red.
    image.SetBounds(0, 0, 300, 300);
    image.SetStretch(true);
    image.SetTransparent(true);
    image.Picture()->LoadFromFile(dir.File("b.bmp"));
    image.PaintWindow(image.ClientRect());
    EXPECT_TRUE(IsClear(BackingImageOf(&image), 10, 10));
    EXPECT_TRUE(IsOpaque(BackingImageOf(&image), 150, 150, qRgb(255, 0, 0)));
}

TEST(ImageDrawing, ANewPictureIsShownWithoutBeingAskedFor)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 200);
    auto* image = new TImage(&form);
    image->SetParent(&form);
    image->SetBounds(0, 0, 50, 50);
    image->Picture()->Assign(Filled(50, 50, clRed).get());
    form.Show();
    ASSERT_TRUE(QTest::qWaitFor(
        [image] {
            // Before the first paint the backing image may be null and has no pixel to read, so
            // that is tested first.
            return !BackingImageOf(image).isNull()
                && IsOpaque(BackingImageOf(image), 25, 25, qRgb(255, 0, 0));
        },
        2000));

    // Nothing here asks for a repaint; the assignment alone must lead to the blue pixels.
    image->Picture()->Assign(Filled(50, 50, clBlue).get());
    EXPECT_TRUE(
        QTest::qWaitFor([image] { return IsOpaque(BackingImageOf(image), 25, 25, qRgb(0, 0, 255)); }, 2000));
}

} // namespace
