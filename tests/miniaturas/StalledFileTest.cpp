// A file on a share that stopped answering: AddImage waits for it with the window alive, offers
// to cancel, and fails once at the stall limit; a folder names it among the files it added.
#include "StripFixture.h"

#include "Progress.h"
#include "ScriptedDialogs.h"
#include "StalledReads.h"
#include "TestFiles.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;
using namespace striptest;
using testsupport::StalledReads;
using Clock = std::chrono::steady_clock;

class StalledFileTest : public StripTest {
protected:
    StalledFileTest()
    {
        strip->SetBounds(0, 0, 400, 80);
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
            ++ticks;
            if (!dialogShown && !dialogs->progress.empty())
                dialogShown = Clock::now() - start;
        });
    }

    std::string Jpeg(const std::string& name)
    {
        const std::string path = dir.File(name);
        testsupport::WritePicture(path, "JPG", 40, 30, Qt::darkCyan);
        return path;
    }

    // The error AddImage raised, with the timer ticking meanwhile; "" when it added the picture.
    std::string AddImageError(const std::string& path)
    {
        start = lastTick = Clock::now();
        ticker.start();
        std::string message;
        try {
            strip->AddImage(path, "text");
        } catch (const platform::Exception& e) {
            message = e.Message();
        }
        waited = Clock::now() - start;
        longestGap = std::max(longestGap, Clock::now() - lastTick);
        ticker.stop();
        return message;
    }

    testsupport::TempDir dir;
    testsupport::ScriptedDialogsScope dialogs;
    QTimer ticker;
    int ticks = 0;
    // The longest the window went without its timer firing: a frozen one misses every tick.
    Clock::duration longestGap {};
    Clock::time_point start, lastTick;
    Clock::duration waited {};
    std::optional<Clock::duration> dialogShown;
};

TEST_F(StalledFileTest, AddImageKeepsTheLoopTurningOffersCancelAndEndsAtOnceOnIt)
{
    const std::string path = Jpeg("stalled.jpg");
    const StalledReads share;
    // Pressed on the dialog's third update, some 90 ms after it shows.
    dialogs->cancelAfterUpdates = 3;
    const std::string error = AddImageError(path);

    EXPECT_GE(StalledReads::Blocked(), 1);
    EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(strip->Count(), 0);
    ASSERT_EQ(dialogs->progress.size(), 1u);
    EXPECT_EQ(dialogs->progress[0].request.CancelText, "Cancel");
    EXPECT_FALSE(dialogs->progress[0].open);
    ASSERT_TRUE(dialogShown);
    EXPECT_GE(*dialogShown, platform::TLongOperation::DialogDelay);
    EXPECT_LT(*dialogShown, 1500ms);
    // The cancel ends the wait though the read is still stuck.
    EXPECT_LT(waited - *dialogShown, 1s);
    EXPECT_GE(ticks, 10);
    EXPECT_LT(longestGap, 250ms);
}

TEST_F(StalledFileTest, AddImageFailsOnceAtTheLimitNamingTheFileAndAddsNothing)
{
    const std::string path = Jpeg("stalled.jpg");
    const StalledReads share(1s);
    const std::string error = AddImageError(path);

    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("no progress for 1 s"), std::string::npos) << error;
    EXPECT_EQ(strip->Count(), 0);
    EXPECT_GE(waited, 1s);
    // Not read a second time once it stalled.
    EXPECT_LT(waited, 1900ms);
    EXPECT_GE(ticks, 20);
    EXPECT_LT(longestGap, 250ms);
}

TEST_F(StalledFileTest, AnOrdinaryFileIsAddedWithoutTheDialog)
{
    const std::string path = Jpeg("a.jpg");
    EXPECT_EQ(AddImageError(path), "");
    ASSERT_EQ(strip->Count(), 1);
    EXPECT_EQ(strip->Miniaturas()->GetItem(0)->FileName(), path);
    EXPECT_FALSE(strip->Miniaturas()->GetItem(0)->ImagenMiniatura()->Empty());
    EXPECT_TRUE(dialogs->progress.empty());
}

TEST_F(StalledFileTest, AFolderAddsTheOtherFilesAndNamesTheStalledOne)
{
    Jpeg("a.jpg");
    const std::string stalled = Jpeg("b-stalled.jpg");
    Jpeg("c.jpg");
    strip->SetShowIntakeProgress(false);
    const StalledReads share(1s, "stalled");
    std::string error;
    const auto started = Clock::now();
    try {
        strip->AddFolder(dir.Path());
        strip->WaitForThumbnails();
    } catch (const EIntakeError& e) {
        error = e.Message();
    }
    EXPECT_LT(Clock::now() - started, 1900ms);
    EXPECT_EQ(strip->Count(), 2);
    EXPECT_NE(error.find(stalled), std::string::npos) << error;
    EXPECT_NE(error.find("no progress"), std::string::npos) << error;
}

TEST_F(StalledFileTest, CancellingAFolderOfStalledFilesEndsItAtOnce)
{
    Jpeg("a-stalled.jpg");
    Jpeg("b-stalled.jpg");
    const StalledReads share(30s, "stalled");
    dialogs->cancelAfterUpdates = 3;
    const auto started = Clock::now();
    std::string error = "none";
    try {
        strip->AddFolder(dir.Path());
        strip->WaitForThumbnails();
    } catch (const EIntakeError& e) {
        error = e.Message();
    }
    EXPECT_GE(StalledReads::Blocked(), 1);
    ASSERT_EQ(dialogs->progress.size(), 1u);
    EXPECT_LT(Clock::now() - started, 2s);
    EXPECT_EQ(strip->Count(), 0);
    // A cancel is no failure of the files it left.
    EXPECT_EQ(error, "none");
}

} // namespace
