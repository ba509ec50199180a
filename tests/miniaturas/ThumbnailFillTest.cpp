// A folder's intake lists its pictures at once and makes their thumbnails behind: those in sight
// first, again after a jump; the window takes input meanwhile, and a picture damaged past its
// header keeps its place, marked, and is told once after the work.
#include "BackingImage_p.h"
#include "CodecImage_p.h"
#include "ShellApi_p.h"
#include "StripFixture.h"

#include "ExtCtrls.h"
#include "Forms.h"
#include "MemoryBudget_p.h"
#include "TestFiles.h"
#include "ThumbnailFill.h"
#include "ThumbnailsReady.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>

using namespace striptest;
using namespace platform;

namespace {

constexpr int kPictures = 60;

QImage Plain(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Turns the event loop until condition holds; false after ten seconds.
bool TurnUntil(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QApplication::processEvents();
    }
    return true;
}

class ThumbnailFillTest : public StripTest {
protected:
    explicit ThumbnailFillTest(int threadLimit = 1)
    {
        previousLimit = TThumbnailFill::ThreadLimit();
        TThumbnailFill::SetThreadLimit(threadLimit);
        strip->SetBounds(0, 0, 1063, 118);
        strip->SetMiniaturaWidth(120);
        strip->SetShowIntakeProgress(false);
        strip->Widget()->show();
        for (int i = 0; i < kPictures; ++i)
            testsupport::WriteJpeg(dir.File(Name(i)), Plain(300, 200, qRgb(200, 40 + i * 3, 40)));
    }
    ~ThumbnailFillTest() override { TThumbnailFill::SetThreadLimit(previousLimit); }

    // Names that sort as they are numbered, as the folder lists them.
    static std::string Name(int i) { return platform::Format("p%02d.jpg", i); }
    bool Landed(int i) const
    {
        const auto* image = dynamic_cast<const TCodecImage*>(strip->GetPanel(i)->GetPicture()->Graphic());
        return image && ThumbnailSize(*image).width() > 0;
    }
    std::vector<int> LandedViews() const
    {
        std::vector<int> landed;
        for (int i = 0; i < strip->Count(); ++i)
            if (Landed(i))
                landed.push_back(i);
        return landed;
    }
    int Step() const { return strip->MiniaturaWidth() + strip->Separador(); }
    // The views the client area shows, as the first and one past the last.
    std::pair<int, int> InSight() const
    {
        const int position = strip->HorzScrollBar()->Position();
        return { position / Step(),
            std::min(strip->Count(), (position + strip->ClientWidth()) / Step() + 1) };
    }
    bool AllInSightLanded() const
    {
        const auto [from, to] = InSight();
        for (int i = from; i < to; ++i)
            if (!Landed(i))
                return false;
        return true;
    }
    QRgb Centre(int i) const
    {
        TPanelImagen* view = strip->GetPanel(i);
        view->PaintWindow(view->ClientRect());
        const QImage& pixels = BackingImageOf(view);
        return pixels.pixel(pixels.width() / 2, pixels.height() / 2);
    }

    testsupport::TempDir dir;
    int previousLimit = 0;
};

// A bitmap's headers saying width x height of 24-bit pixels, with no pixels behind them.
std::string BmpHeaders(std::uint32_t width, std::uint32_t height)
{
    std::string bytes = "BM";
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(54 + width * height * 3, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    return bytes;
}

// Worker threads make the thumbnails while the event loop takes input.
class FillInputTest : public ThumbnailFillTest {
protected:
    FillInputTest()
        : ThumbnailFillTest(4)
    {
    }
};

} // namespace

// Without worker threads the event loop makes one thumbnail a turn, so the order they land in
// is the plan's.
TEST_F(ThumbnailFillTest, ThumbnailsInSightComeFirstAndAJumpReplansWhatWaits)
{
    int ready = 0;
    strip->SetOnThumbnailsReady([&](TObject* sender) {
        EXPECT_EQ(sender, strip);
        ++ready;
    });
    strip->AddFolder(dir.Path());
    ASSERT_EQ(strip->Count(), kPictures) << "every item is made when AddFolder returns";
    // The intake turns the loop while it lists, and a loaded machine may make a thumbnail in a
    // turn: only one of those in sight.
    const auto firstSight = 1 + strip->ClientWidth() / Step();
    const std::vector<int> landedAtReturn = LandedViews();
    for (const int i : landedAtReturn)
        EXPECT_LT(i, firstSight) << "view " << i << " came before every view in sight";
    EXPECT_EQ(Centre(kPictures - 1), qRgb(0xE4, 0xE4, 0xE4))
        << "a quiet placeholder until the thumbnail comes";

    // In sight: the middle of the strip. One thumbnail of what it showed first may have begun
    // meanwhile.
    strip->HorzScrollBar()->SetPosition(30 * Step());
    strip->Widget()->grab();
    ASSERT_TRUE(TurnUntil([&] { return AllInSightLanded(); }));
    const auto [from, to] = InSight();
    ASSERT_EQ(from, 30);
    int begunBefore = 0;
    for (const int i : LandedViews()) {
        if (i >= from && i < to)
            continue;
        EXPECT_LT(i, firstSight) << "view " << i << " came before every view in sight";
        ++begunBefore;
    }
    EXPECT_LE(begunBefore, static_cast<int>(landedAtReturn.size()) + 1);
    EXPECT_FALSE(Landed(10));
    EXPECT_NE(Centre(from), qRgb(0xE4, 0xE4, 0xE4));

    // A jump to the end: those in sight there come before those beside them, which stand near
    // sight on one side only, and before the rest still waiting.
    const std::vector<int> landedBeforeJump = LandedViews();
    strip->Last();
    strip->Widget()->grab();
    std::set<int> cameEarly;
    ASSERT_TRUE(TurnUntil([&] {
        if (AllInSightLanded())
            return true;
        const auto [first, end] = InSight();
        for (const int i : LandedViews())
            if ((i < first || i >= end)
                && std::find(landedBeforeJump.begin(), landedBeforeJump.end(), i) == landedBeforeJump.end())
                cameEarly.insert(i);
        return false;
    }));
    EXPECT_EQ(InSight().second, kPictures);
    EXPECT_TRUE(cameEarly.empty()) << "view " << *cameEarly.begin() << " came before every view in sight";
    EXPECT_FALSE(Landed(10)) << "the start waits behind the new sight";
    EXPECT_EQ(ready, 0);

    strip->WaitForThumbnails();
    EXPECT_EQ(LandedViews().size(), std::size_t(kPictures));
    EXPECT_EQ(ready, 1);
}

// What a look at a file's head refuses never gets an item; the intake names it in its one error,
// which a caller waiting for the thumbnails gets.
TEST_F(ThumbnailFillTest, WhatTheHeadRefusesGetsNoItemAndIsToldAfterTheWork)
{
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        { "x-letter.jpg", "These are the minutes of the meeting, not a picture." },
        { "x-empty.png", "" },
        { "x-too-large.bmp", BmpHeaders(70000, 70000) },
        { "x-cut.bmp", BmpHeaders(64, 64) + std::string(64 * 3, '\x7F') },
    };
    for (const Row& row : rows)
        testsupport::WriteBytes(dir.File(row.name), row.bytes);
    strip->FolderMasks()->Add("*.png");
    strip->AddFolder(dir.Path());
    EXPECT_EQ(strip->Count(), kPictures) << "AddFolder returns with every item made, and raises nothing";
    std::string error;
    int failed = 0;
    try {
        strip->WaitForThumbnails();
    } catch (const EIntakeError& e) {
        error = e.Details();
        failed = e.FailedCount();
    }
    EXPECT_EQ(failed, 4);
    for (const Row& row : rows)
        EXPECT_NE(error.find("\"" + dir.File(row.name) + "\": "), std::string::npos) << row.name << error;
}

// A file the header check refuses and one damaged past its header: the damaged one keeps its
// place with the broken-picture mark, and one error box, after the work, names both.
TEST_F(ThumbnailFillTest, AFileDamagedPastItsHeaderShowsTheMarkAndOneErrorAfterTheWork)
{
    const std::string damaged = dir.File(Name(1));
    const std::string whole = testsupport::ReadBytes(damaged);
    testsupport::WriteBytes(damaged, whole.substr(0, whole.size() / 2));
    const std::string letter = dir.File("x-letter.jpg");
    testsupport::WriteBytes(letter, "These are the minutes of the meeting, not a picture.");
    std::vector<std::string> told;
    const auto previous = Application->OnException;
    Application->OnException = [&](TObject*, const std::exception& e) { told.push_back(e.what()); };

    strip->AddFolder(dir.Path());
    EXPECT_EQ(strip->Count(), kPictures);
    EXPECT_TRUE(told.empty()) << "nothing is told before the thumbnails are made";
    ASSERT_TRUE(testsupport::RunUntilThumbnailsReady(*strip));
    QApplication::processEvents();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("2 files could not be added:", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("\"" + damaged + "\": "), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("\"" + letter + "\": "), std::string::npos) << told[0];
    told.clear();
    EXPECT_FALSE(Landed(1));
    EXPECT_EQ(Centre(1), qRgb(0xC0, 0x30, 0x30)) << "the broken-picture mark";
    EXPECT_NEAR(qRed(Centre(2)), 200, 4) << "its neighbours show their own pictures";

    // Selected, it shows the error naming the file in the large view, once.
    TImage image(nullptr);
    image.SetBounds(0, 0, 800, 600);
    image.SetStretch(true);
    strip->SetAssociatedImage(&image);
    strip->SetItemIndex(1);
    std::string shown;
    for (int paint = 0; paint < 2; ++paint)
        try {
            image.PaintWindow(image.ClientRect());
        } catch (const Exception& e) {
            shown += e.Message();
        }
    QApplication::processEvents();
    for (const std::string& message : told)
        shown += message;
    EXPECT_EQ(shown.find(damaged), shown.rfind(damaged)) << shown;
    EXPECT_NE(shown.find(damaged), std::string::npos) << shown;
    strip->SetAssociatedImage(nullptr);
    Application->OnException = previous;
}

TEST_F(FillInputTest, InputWhileThumbnailsAreMadeLosesNothing)
{
    testsupport::TempDir more;
    for (int i = 0; i < 10; ++i)
        testsupport::WriteJpeg(more.File(Name(i)), Plain(300, 200, qRgb(40, 40, 200)));
    struct Row {
        const char* name;
        std::function<void()> input;
        int count;
    };
    const Row rows[] = {
        { "clicks and keys",
            [&] {
                QTest::mouseClick(strip->GetPanel(2)->Widget(), Qt::LeftButton);
                EXPECT_EQ(strip->ItemIndex(), 2);
                QTest::keyClick(strip->Widget(), Qt::Key_End);
                EXPECT_EQ(strip->ItemIndex(), kPictures - 1);
                QTest::keyClick(strip->Widget(), Qt::Key_Home);
                EXPECT_EQ(strip->ItemIndex(), 0);
            },
            kPictures },
        { "deletes",
            [&] {
                strip->DeleteMiniatura(30);
                strip->DeleteMiniatura(0);
            },
            kPictures - 2 },
        { "clear", [&] { strip->ClearMiniaturas(); }, 0 },
        { "clear, then the folder again",
            [&] {
                strip->ClearMiniaturas();
                strip->AddFolder(dir.Path());
            },
            kPictures },
        { "a second folder", [&] { strip->AddFolder(more.Path()); }, kPictures + 10 },
        { "a drop",
            [&] {
                strip->Perform(WM_DROPFILES,
                    reinterpret_cast<std::uintptr_t>(
                        NewDropHandle({ more.File(Name(0)), more.File(Name(1)) })),
                    0);
                EXPECT_EQ(strip->Count(), kPictures) << "the drop returns before its files join";
            },
            kPictures + 2 },
    };
    int ready = 0;
    strip->SetOnThumbnailsReady([&](TObject*) { ++ready; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        strip->ClearMiniaturas();
        strip->WaitForThumbnails();
        ready = 0;
        strip->AddFolder(dir.Path());
        QApplication::processEvents();
        row.input();
        strip->WaitForThumbnails();
        EXPECT_EQ(strip->Count(), row.count);
        EXPECT_EQ(LandedViews().size(), static_cast<std::size_t>(row.count))
            << "every one left has its thumbnail";
        EXPECT_GE(ready, 1);
        // A thumbnail being made when its picture went ends unseen.
        EXPECT_TRUE(TurnUntil([] { return TMemoryBudget::Instance().Reserved() == 0; }));
    }
}

TEST_F(FillInputTest, AStripFreedWhileThumbnailsAreMadeLeavesNothingRunning)
{
    strip->AddFolder(dir.Path());
    QApplication::processEvents();
    delete strip;
    // What was on its way to the freed strip is dropped, and nothing stays reserved.
    EXPECT_TRUE(TurnUntil([] { return TMemoryBudget::Instance().Reserved() == 0; }));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until)
        QApplication::processEvents();
    strip = new TPanelMiniaturas(nullptr);
    strip->AddFolder(dir.Path());
    strip->WaitForThumbnails();
    EXPECT_EQ(LandedViews().size(), std::size_t(kPictures));
}

// Large enough that most still wait when the workers go.
TEST_F(FillInputTest, ThumbnailsStillComeWhenTheWorkersAreTakenAway)
{
    testsupport::TempDir large;
    for (int i = 0; i < 40; ++i)
        testsupport::WriteJpeg(large.File(Name(i)), Plain(3000, 2000, qRgb(40, 200, 40)));
    strip->AddFolder(large.Path());
    TThumbnailFill::SetThreadLimit(1);
    strip->WaitForThumbnails();
    EXPECT_EQ(LandedViews().size(), 40u);
}

// While thumbnails are made, a thin bar at the foot of the strip tells how far they are, in
// words in its hint, and stays there as the views scroll; it goes once they are all made.
TEST_F(ThumbnailFillTest, AThinBarTellsHowFarTheThumbnailsAre)
{
    const auto bar = [this]() -> TControl* {
        for (int i = 0; i < strip->ControlCount(); ++i)
            if (!dynamic_cast<TPanelImagen*>(strip->Controls(i)))
                return strip->Controls(i);
        return nullptr;
    };
    strip->AddFolder(dir.Path());
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->Hint(), "Thumbnails made: 0 of 60");
    ASSERT_TRUE(TurnUntil([&] { return LandedViews().size() >= 5; }));
    EXPECT_EQ(
        bar()->Hint(), platform::Format("Thumbnails made: %d of 60", static_cast<int>(LandedViews().size())));
    strip->HorzScrollBar()->SetPosition(20 * Step());
    const TRect client = strip->ClientRect();
    EXPECT_EQ(bar()->Left(), 0);
    EXPECT_EQ(bar()->Width(), client.Width());
    EXPECT_EQ(bar()->Top() + bar()->Height(), client.Height());
    EXPECT_LE(bar()->Height(), client.Height() - strip->GetPanel(0)->Top() - strip->GetPanel(0)->Height())
        << "below the views";
    strip->WaitForThumbnails();
    EXPECT_EQ(bar(), nullptr);
}

// The caller keeps its own pace between the header checks: a second one here, added to the
// caller's, would keep the event loop waiting up to twice as long.
TEST_F(ThumbnailFillTest, HeaderChecksLetTheirCallerTurnAfterEachCheck)
{
    std::vector<String> files;
    for (int i = 0; i < kPictures; ++i)
        files.push_back(dir.File(Name(i)));
    TThumbnailFill fill;
    int turns = 0;
    ASSERT_TRUE(fill.CheckHeaders(files, { 118, 98 }, [&turns] { return ++turns > 0; }));
    EXPECT_GE(turns, kPictures);
    // A turn that says stop drops the checks not begun.
    TThumbnailFill stopped;
    turns = 0;
    EXPECT_FALSE(stopped.CheckHeaders(files, { 118, 98 }, [&turns] { return ++turns < 5; }));
    EXPECT_EQ(turns, 5);
}
