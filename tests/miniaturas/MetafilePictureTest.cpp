#include "StripFixture.h"

#include "BackingImage_p.h"
#include "EmfBuilder.h"
#include "ExtCtrls.h"
#include "Metafile.h"
#include "MetafileBuilders.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "WmfBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace striptest;
using namespace platform;
using namespace metafile_builders;

namespace {

// A red square on the left half, a blue triangle on the right, on a 200 x 100 ground.
template <typename Builder> void Draw(Builder& builder)
{
    builder.Pen(Rgb(255, 0, 0), 1).SolidBrush(Rgb(255, 0, 0)).Rectangle({ 10, 10 }, { 90, 90 });
    builder.Pen(Rgb(0, 0, 255), 1)
        .SolidBrush(Rgb(0, 0, 255))
        .Polygon({ { 110, 10 }, { 190, 10 }, { 190, 90 } });
}

bool Near(TColor c, int r, int g, int b)
{
    // The limit is exclusive: for an expected 255, a channel of 216 passes and 215 fails.
    return std::abs(GetRValue(c) - r) < 40 && std::abs(GetGValue(c) - g) < 40
        && std::abs(GetBValue(c) - b) < 40;
}

// Whether any pixel of a painted control's transparent backing was drawn; cheap enough to ask
// between two turns of the event loop.
bool AnythingDrawn(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        if (std::any_of(row, row + argb.width(), [](QRgb pixel) { return qAlpha(pixel) != 0; }))
            return true;
    }
    return false;
}

// Runs the event loop until Done holds or Limit has passed; the longest the loop went without
// running a timer of 10 ms meanwhile.
std::chrono::milliseconds LongestStallUntil(
    const std::function<bool()>& Done, std::chrono::milliseconds Limit)
{
    QElapsedTimer sinceTick, sinceStart;
    qint64 longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.restart());
        if (Done() || sinceStart.elapsed() > Limit.count())
            QApplication::exit();
    });
    sinceTick.start();
    sinceStart.start();
    ticks.start(10);
    QApplication::exec();
    return std::chrono::milliseconds(longest);
}

} // namespace

TEST_F(StripTest, MetafilesAreDrawnInTheirColoursAtTheirPlaces)
{
    testsupport::TempDir dir;
    WmfBuilder wmf({ 200, 100 });
    Draw(wmf);
    testsupport::WriteBytes(dir.File("drawing.wmf"), wmf.Placeable(96));
    EmfBuilder emf({ 200, 100 }, FrameForPixels({ 200, 100 }));
    Draw(emf);
    testsupport::WriteBytes(dir.File("drawing.emf"), emf.Bytes());

    strip->SetMiniaturaWidth(204);
    strip->SetHeight(104 + GetSystemMetrics(SM_CYHSCROLL) + 14);
    for (const char* name : { "drawing.wmf", "drawing.emf" }) {
        strip->ClearMiniaturas();
        strip->AddImage(dir.File(name), "");
        ASSERT_EQ(strip->Count(), 1) << name;
        EXPECT_EQ(strip->Miniaturas()->GetItem(0)->ImagenMiniatura()->Width(), 200) << name;
        TPanelImagen* view = strip->GetPanel(0);
        // The picture fills the frame's interior (2..W-2): one picture pixel is about one view pixel.
        const int w = view->Width() - 4, h = view->Height() - 4;
        auto at = [&](double fx, double fy) { return PixelAt(view, 2 + int(fx * w), 2 + int(fy * h)); };
        // Drawn by the helper on a worker: the thumbnail shows it once it lands.
        LongestStallUntil(
            [&] {
                view->PaintWindow(view->ClientRect());
                return Near(at(0.25, 0.5), 255, 0, 0);
            },
            std::chrono::seconds(10));
        EXPECT_TRUE(Near(at(0.25, 0.5), 255, 0, 0)) << name << " square";
        EXPECT_TRUE(Near(at(0.9, 0.2), 0, 0, 255)) << name << " triangle";
        EXPECT_TRUE(Near(at(0.6, 0.8), 255, 255, 255)) << name << " ground below the triangle";
        EXPECT_TRUE(Near(at(0.25, 0.97), 255, 255, 255)) << name << " ground below the square";
    }
}

TEST_F(StripTest, AMetafileTheConverterRejectsFailsInAddImage)
{
    testsupport::TempDir dir;
    testsupport::WriteBytes(dir.File("bad.wmf"), "not a metafile");
    testsupport::WriteBytes(dir.File("bad.emf"), std::string(200, '\0'));
    const std::pair<const char*, const char*> cases[] = { { "bad.wmf", "WMF" }, { "bad.emf", "EMF" } };
    for (const auto& [name, format] : cases) {
        try {
            strip->AddImage(dir.File(name), "");
            ADD_FAILURE() << name << " loaded";
        } catch (const EInvalidGraphic& e) {
            // The message has to name the format that failed, whatever else it says.
            EXPECT_NE(e.Message().find(format), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(strip->Count(), 0);
}

// Drawings that take the helper seconds, or more than its limits allow, while the window goes on:
// the large view is shown or refused within those limits, and the event loop never stalls.
TEST_F(StripTest, AHostileMetafileInTheLargeViewNeverStallsTheWindow)
{
    struct Hostile {
        const char* name;
        std::string bytes;
    };
    const Hostile cases[] = {
        { "tiny extent", metafile_test::TinyExtentWmf(1) },
        { "long polylines", metafile_test::LongPolylinesWmf(4, 8000) },
    };
    testsupport::TempDir dir;
    for (const Hostile& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        testsupport::ScriptedDialogsScope dialogs;
        const std::string file = dir.File("hostile.wmf");
        testsupport::WriteBytes(file, hostile.bytes);
        QWidget window;
        TImage image(nullptr);
        image.Widget()->setParent(&window);
        image.SetStretch(true);
        window.resize(500, 375);
        window.show();
        image.SetBounds(0, 0, 500, 375);
        strip->ClearMiniaturas();
        strip->SetAssociatedImage(&image);
        strip->AddImage(file, "");
        ASSERT_EQ(strip->Count(), 1);

        const auto start = std::chrono::steady_clock::now();
        strip->SetItemIndex(0);
        const auto shownOrRefused
            = [&] { return AnythingDrawn(BackingImageOf(&image)) || !dialogs->Boxes().empty(); };
        const auto stall = LongestStallUntil(shownOrRefused, std::chrono::seconds(20));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(shownOrRefused());
        EXPECT_LT(stall, std::chrono::milliseconds(100));
        // The helper's limits: 5 s of CPU, 10 s in all.
        EXPECT_LT(took, std::chrono::seconds(11));
        for (const auto& box : dialogs->Boxes())
            EXPECT_EQ(box.Text.rfind("WMF conversion failed: helper ", 0), 0u) << box.Text;
        strip->SetAssociatedImage(nullptr);
        image.Widget()->setParent(nullptr);
    }
}

// The thumbnail, enlarged, stands in for a large view the helper takes seconds to draw, and
// the view is painted again, sharp, once that drawing lands.
TEST_F(StripTest, TheThumbnailStandsInUntilTheLargeViewLands)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("slow.wmf");
    testsupport::WriteBytes(file, metafile_test::TinyExtentWmf(1));
    QWidget window;
    TImage image(nullptr);
    image.Widget()->setParent(&window);
    image.SetStretch(true);
    window.resize(500, 375);
    window.show();
    image.SetBounds(0, 0, 500, 375);
    strip->SetAssociatedImage(&image);
    strip->AddImage(file, "");
    ASSERT_EQ(strip->Count(), 1);
    TPanelImagen* thumbnail = strip->GetPanel(0);
    const auto thumbnailDrawn = [&] {
        thumbnail->PaintWindow(thumbnail->ClientRect());
        // The blue line crosses the middle.
        return Near(PixelAt(thumbnail, thumbnail->Width() / 2, thumbnail->Height() / 2), 0, 0, 255);
    };
    LongestStallUntil(thumbnailDrawn, std::chrono::seconds(10));
    ASSERT_TRUE(thumbnailDrawn());

    strip->SetItemIndex(0);
    image.PaintWindow(image.ClientRect());
    const QImage standIn = BackingImageOf(&image).copy();
    EXPECT_TRUE(AnythingDrawn(standIn)) << "the view is blank while its drawing is made";
    const auto refined = [&] { return BackingImageOf(&image) != standIn; };
    LongestStallUntil(refined, std::chrono::seconds(11));
    EXPECT_TRUE(refined());
    strip->SetAssociatedImage(nullptr);
}

// A metafile's drawing at a thumbnail's size is kept compact, as a raster picture's thumbnail is:
// each picture drawn so keeps a few kilobytes, where the drawing's 32-bit pixels alone take 38.
TEST(MetafileThumbnail, IsKeptCompact)
{
    WmfBuilder wmf({ 200, 100 });
    Draw(wmf);
    const auto bytes = std::make_shared<const std::string>(wmf.Placeable(96));
    TBitmap target;
    target.SetWidth(116);
    target.SetHeight(83);
    std::vector<std::unique_ptr<TMetafile>> pictures;
    const auto drawOne = [&] {
        auto picture = std::make_unique<TMetafile>(false);
        picture->LoadFromBytes(bytes);
        target.Canvas()->StretchDraw(TRect(0, 0, 116, 83), picture.get());
        pictures.push_back(std::move(picture));
    };
    for (int i = 0; i < 5; ++i)
        drawOne();
    constexpr int kMeasured = 40;
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < kMeasured; ++i)
        drawOne();
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_TRUE(Near(target.Canvas()->Pixels(29, 41), 255, 0, 0));
    EXPECT_LE(after > before ? (after - before) / kMeasured : 0, std::size_t { 16 * 1024 });
}
