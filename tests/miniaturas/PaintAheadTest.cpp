// A view that comes near sight has its thumbnail's pixels decoded on a worker thread, so that
// painting it as it scrolls into sight decodes nothing. The pixels must be those a paint decodes
// itself, held only while the view is near sight, and a strip freed meanwhile must be safe.
#include "BackingImage_p.h"
#include "CodecImage_p.h"
#include "DecodeAhead_p.h"
#include "StripFixture.h"

#include "Jpeg.h"
#include "TestFiles.h"
#include "ThumbnailFill.h"

#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>
#include <thread>

using namespace striptest;
using namespace platform;

namespace {

constexpr int kPictures = 60;

// Every pixel differs, and every picture, so a wrong decode or another picture shows.
QImage Gradient(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * y + seed * 40) % 256));
    return image;
}

bool Eventually(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Workers {
    int threadLimit;
    bool decodedAhead;
};

class PaintAheadTest : public StripTest, public ::testing::WithParamInterface<Workers> {
protected:
    PaintAheadTest()
    {
        previousLimit = TThumbnailFill::ThreadLimit();
        TThumbnailFill::SetThreadLimit(GetParam().threadLimit);
        strip->SetBounds(0, 0, 1063, 118);
        strip->SetMiniaturaWidth(120);
        strip->Widget()->show();
        for (int i = 0; i < kPictures; ++i) {
            const std::string file = dir.File("p" + std::to_string(i) + ".jpg");
            testsupport::WriteJpeg(file, Gradient(240 + i, 160, i));
            strip->AddImage(file, "");
        }
    }
    ~PaintAheadTest() override { TThumbnailFill::SetThreadLimit(previousLimit); }

    int Step() const { return strip->MiniaturaWidth() + strip->Separador(); }
    TJPEGImage& Picture(int i) const
    {
        return dynamic_cast<TJPEGImage&>(*strip->GetPanel(i)->GetPicture()->Graphic());
    }
    // The views the client area shows at a position, as the first and one past the last.
    std::pair<int, int> InSight() const
    {
        const int position = strip->HorzScrollBar()->Position();
        return { position / Step(), std::min(kPictures, (position + strip->ClientWidth()) / Step() + 1) };
    }
    void ScrollTo(int position)
    {
        strip->HorzScrollBar()->SetPosition(position);
        PaintInSight();
    }
    void PaintInSight() { strip->Widget()->grab(); }
    int WithWidgets() const
    {
        int count = 0;
        for (int i = 0; i < kPictures; ++i)
            count += strip->GetPanel(i)->Widget() != nullptr;
        return count;
    }

    testsupport::TempDir dir;
    int previousLimit = 0;
};

} // namespace

TEST_P(PaintAheadTest, AViewScrolledIntoSightPaintsThePixelsItWouldDecodeItself)
{
    // Far at first; a page before sight, near; then in sight.
    const int first = 30;
    ASSERT_EQ(strip->GetPanel(first)->Widget(), nullptr);
    ScrollTo(first * Step() - strip->ClientWidth());
    ASSERT_NE(strip->GetPanel(first)->Widget(), nullptr);
    strip->HorzScrollBar()->SetPosition(first * Step());
    const auto [from, to] = InSight();
    ASSERT_EQ(from, first);
    if (GetParam().decodedAhead)
        ASSERT_TRUE(Eventually([&, from = from, to = to] {
            for (int i = from; i < to; ++i)
                if (!ThumbnailDecodedAhead(Picture(i)))
                    return false;
            return true;
        }));
    else
        EXPECT_FALSE(ThumbnailDecodedAhead(Picture(first)));

    const long decodesBefore = ThumbnailDrawDecodeCount();
    PaintInSight();
    const long decodedByPaint = ThumbnailDrawDecodeCount() - decodesBefore;
    EXPECT_EQ(decodedByPaint, GetParam().decodedAhead ? 0 : to - from);
    std::vector<QImage> painted;
    for (int i = from; i < to; ++i) {
        painted.push_back(BackingImageOf(strip->GetPanel(i)).copy());
        ASSERT_FALSE(painted.back().isNull());
    }

    // The same views painted again from their own decodes.
    for (int i = from; i < to; ++i) {
        Picture(i).NotDrawnSoon();
        strip->GetPanel(i)->Invalidate();
    }
    PaintInSight();
    EXPECT_EQ(ThumbnailDrawDecodeCount() - decodesBefore, decodedByPaint + (to - from));
    for (int i = from; i < to; ++i)
        EXPECT_TRUE(BackingImageOf(strip->GetPanel(i)) == painted[static_cast<std::size_t>(i - from)])
            << "view " << i;
}

TEST_P(PaintAheadTest, DecodedPixelsGoWhenTheirViewLeavesSight)
{
    const int threads = GetParam().threadLimit - 1;
    const int end = kPictures * Step();
    for (int position = 0; position < end; position += strip->ClientWidth()) {
        ScrollTo(position);
        // Decodes whose view went may still be ending on a worker.
        EXPECT_LE(TDecodeAhead::Count(), WithWidgets() + threads) << "at " << position;
    }
    for (int i = 0; i < kPictures; ++i) {
        if (!strip->GetPanel(i)->Widget()) {
            EXPECT_FALSE(ThumbnailDecodedAhead(Picture(i))) << "view " << i;
        }
    }
    ScrollTo(0);
    ASSERT_TRUE(Eventually([&] { return TDecodeAhead::Count() <= WithWidgets(); }));
    EXPECT_FALSE(ThumbnailDecodedAhead(Picture(kPictures - 1)));
}

TEST_P(PaintAheadTest, AStripFreedWhileDecodesAreInFlightLeavesNothingBehind)
{
    // Every position docks a page of views and starts their decodes; nothing waits for them.
    for (int position = 0; position < kPictures * Step(); position += strip->ClientWidth() / 2)
        strip->HorzScrollBar()->SetPosition(position);
    delete strip;
    strip = nullptr;
    EXPECT_TRUE(Eventually([] { return TDecodeAhead::Count() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Workers, PaintAheadTest,
    ::testing::Values(Workers { 1, false }, Workers { 4, true }),
    [](const auto& info) { return info.param.decodedAhead ? "OnWorkers" : "WithoutWorkers"; });
