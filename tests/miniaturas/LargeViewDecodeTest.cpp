// The large view of a large picture takes no input away: it shows the thumbnail enlarged at once
// and the picture decoded at its size once a worker has made it; a selection that moved on
// never shows the decode it left behind. With the event loop running, as the window has it.
#include "BackingImage_p.h"
#include "CodecImage_p.h"
#include "StripFixture.h"

#include "ExtCtrls.h"
#include "Forms.h"
#include "MemoryBudget_p.h"
#include "TestFiles.h"
#include "WorkerPool_p.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using namespace striptest;
using platform::TCodecImage;
using platform::TCodecImageAccess;
using platform::TMemoryBudget;
using testsupport::TempDir;
using testsupport::WriteJpeg;

namespace {

// Above the size whose view decodes within a frame.
constexpr int kWidth = 2400, kHeight = 1800;

// White with one black line 8 pixels wide down the middle: a thumbnail keeps a faint grey of it,
// the view at its size a sharp dark one.
QImage Line()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(kWidth / 2 - 4, 0, 8, kHeight, Qt::black);
    return image;
}

QImage Red()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// Keeps the pool's one worker busy until freed, so that a decode asked for meanwhile waits: the
// test then sees it on its way, however fast the machine would have made it.
class HeldWorker {
public:
    HeldWorker()
        : FPreviousThreads(platform::TWorkerPool::Instance().ThreadCount())
    {
        platform::TWorkerPool::Instance().SetThreadCount(1);
        platform::TWorkerPool::Instance().Add(FHold, 1);
        FHold->WaitUntilHeld();
    }
    ~HeldWorker()
    {
        Free();
        platform::TWorkerPool::Instance().SetThreadCount(FPreviousThreads);
    }
    void Free() { FHold->Free(); }

private:
    class Hold : public platform::TWorkSource {
    public:
        bool RunOne() override
        {
            std::unique_lock lock(FMutex);
            if (FHeld)
                return false;
            FHeld = true;
            FChanged.notify_all();
            FChanged.wait(lock, [this] { return FFreed; });
            return true;
        }
        void WaitUntilHeld()
        {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [this] { return FHeld; });
        }
        void Free()
        {
            const std::lock_guard lock(FMutex);
            FFreed = true;
            FChanged.notify_all();
        }

    private:
        std::mutex FMutex;
        std::condition_variable FChanged;
        bool FHeld = false, FFreed = false;
    };
    const int FPreviousThreads;
    const std::shared_ptr<Hold> FHold = std::make_shared<Hold>();
};

class LargeViewDecodeTest : public StripTest {
protected:
    LargeViewDecodeTest()
    {
        form = new platform::TForm(nullptr);
        form->SetBounds(0, 0, 800, 640);
        strip->SetParent(form);
        strip->SetBounds(0, 0, 700, 118);
        strip->SetMiniaturaWidth(120);
        image = new platform::TImage(form);
        image->SetParent(form);
        image->SetBounds(0, 130, 618, 468);
        image->SetStretch(true);
        image->SetProportional(true);
        strip->SetAssociatedImage(image);
        form->Widget()->show();
    }
    ~LargeViewDecodeTest() override
    {
        strip->SetAssociatedImage(nullptr);
        strip->SetParent(nullptr);
        delete form;
    }

    const TCodecImage* Shown() const { return dynamic_cast<const TCodecImage*>(image->Picture()->Graphic()); }
    // The darkest grey across the middle of the view, where the line shows.
    int Darkest() const
    {
        const QImage shown = BackingImageOf(image);
        int darkest = 255;
        for (int x = 250; x < 370; ++x)
            darkest = std::min(darkest, qGray(shown.pixel(x, 150)));
        return darkest;
    }
    // Runs the event loop until done() holds or 10 s have passed, checking each() meanwhile.
    bool RunUntil(
        const std::function<bool()>& done, const std::function<void()>& each = [] {})
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10'000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            each();
        }
        return done();
    }

    TempDir dir;
    platform::TForm* form = nullptr;
    platform::TImage* image = nullptr;
};

TEST_F(LargeViewDecodeTest, ShowsTheThumbnailEnlargedAtOnceAndTheDecodeOnceItLands)
{
    const std::string file = dir.File("line.jpg");
    WriteJpeg(file, Line(), true);
    strip->AddImage(file, "");
    // Nothing of the intake's decode is held, so that the view has to decode the file.
    TMemoryBudget::Instance().SetCapacity(0);
    TMemoryBudget::Instance().SetCapacity(TMemoryBudget::DefaultCapacity());
    HeldWorker worker;
    strip->SetItemIndex(0);
    QApplication::processEvents();
    ASSERT_NE(Shown(), nullptr);
    EXPECT_TRUE(TCodecImageAccess::ViewDecodeOnItsWay(*Shown()));
    EXPECT_GT(Darkest(), 100) << "the thumbnail, enlarged";
    worker.Free();
    ASSERT_TRUE(RunUntil([&] { return !TCodecImageAccess::ViewDecodeOnItsWay(*Shown()); }));
    EXPECT_LT(Darkest(), 60) << "the decode at the view's size";
    EXPECT_GE(platform::LastDecodeWidth(*Shown()), 618);
}

TEST_F(LargeViewDecodeTest, ASelectionThatMovedOnNeverShowsTheDecodeItLeft)
{
    WriteJpeg(dir.File("1-line.jpg"), Line(), true);
    WriteJpeg(dir.File("2-red.jpg"), Red(), true);
    strip->AddFolder(dir.Path());
    ASSERT_EQ(strip->Count(), 2);
    // The view decodes a picture whose thumbnail is made; the workers may not have made it yet.
    strip->WaitForThumbnails();
    TMemoryBudget::Instance().SetCapacity(0);
    TMemoryBudget::Instance().SetCapacity(TMemoryBudget::DefaultCapacity());
    HeldWorker worker;
    strip->SetItemIndex(0);
    QApplication::processEvents();
    ASSERT_TRUE(TCodecImageAccess::ViewDecodeOnItsWay(*Shown())) << "the line's decode is on its way";
    strip->SetItemIndex(1);
    worker.Free();
    bool lineSeen = false;
    const auto lookForTheLine = [&] { lineSeen = lineSeen || Darkest() < 60; };
    ASSERT_TRUE(RunUntil([&] { return !TCodecImageAccess::ViewDecodeOnItsWay(*Shown()); }, lookForTheLine));
    // Long past the line's decode too.
    QElapsedTimer clock;
    clock.start();
    RunUntil([&] { return clock.elapsed() > 500; }, lookForTheLine);
    EXPECT_FALSE(lineSeen);
    const QColor shown = BackingImageOf(image).pixel(300, 150);
    EXPECT_TRUE(shown.red() > 200 && shown.green() < 60) << std::hex << shown.rgb();
}

} // namespace
