// A file on a share that stopped answering: AddImage waits for it with the window alive, offers
// to cancel, and fails once at the stall limit; a folder names it among the files it added. A
// folder whose listing stalls: the walk waits for it with the window alive, fails it at the limit
// and goes on with the rest of the tree, and ends at once on a cancel.
#include "StripFixture.h"

#include "Progress.h"
#include "ScriptedDialogs.h"
#include "StalledReads.h"
#include "TestFiles.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;
using namespace striptest;
using testsupport::StalledListings;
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

    // A tree of three folders, a picture in each: the root, "listed" and "stalled".
    void MakeTree()
    {
        std::filesystem::create_directories(dir.File("listed"));
        std::filesystem::create_directories(dir.File("stalled/deeper"));
        Jpeg("a.jpg");
        Jpeg("listed/b.jpg");
        Jpeg("stalled/c.jpg");
        Jpeg("stalled/deeper/d.jpg");
    }

    std::vector<std::string> Added() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < strip->Count(); ++i)
            names.push_back(strip->Miniaturas()->GetItem(i)->FileName());
        return names;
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
        return ErrorWhileTicking([&] { strip->AddImage(path, "text"); });
    }

    // The error AddFolder raised, or its thumbnails met, with the timer ticking meanwhile.
    std::string AddFolderError(const std::string& path)
    {
        return ErrorWhileTicking([&] {
            strip->AddFolder(path);
            strip->WaitForThumbnails();
        });
    }

    std::string ErrorWhileTicking(const std::function<void()>& add)
    {
        start = lastTick = Clock::now();
        ticker.start();
        std::string message;
        try {
            add();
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

TEST_F(StalledFileTest, AStalledListingFailsItsFolderAtTheLimitAndTheRestOfTheTreeIsAdded)
{
    MakeTree();
    const StalledListings share(1s, "/stalled");
    const std::string error = AddFolderError(dir.Path());

    EXPECT_NE(error.find("\"" + dir.File("stalled") + "\""), std::string::npos) << error;
    EXPECT_NE(error.find("no progress for 1 s"), std::string::npos) << error;
    EXPECT_EQ(Added(), (std::vector<std::string> { dir.File("a.jpg"), dir.File("listed/b.jpg") }));
    EXPECT_EQ(StalledListings::Blocked(), 1);
    EXPECT_GE(waited, 1s);
    // The stalled folder is not listed a second time for its subfolders.
    EXPECT_LT(waited, 1900ms);
    EXPECT_GE(ticks, 20);
    EXPECT_LT(longestGap, 250ms);
}

TEST_F(StalledFileTest, CancellingDuringAStalledListingReturnsAtOnce)
{
    MakeTree();
    const StalledListings share(30s, "/stalled");
    dialogs->cancelAfterUpdates = 3;
    const std::string error = AddFolderError(dir.Path());

    EXPECT_EQ(StalledListings::Blocked(), 1);
    ASSERT_EQ(dialogs->progress.size(), 1u);
    EXPECT_EQ(dialogs->progress[0].request.CancelText, "Cancel");
    ASSERT_TRUE(dialogShown);
    EXPECT_LT(waited - *dialogShown, 1s);
    for (const std::string& added : Added())
        EXPECT_EQ(added.find("/stalled/"), std::string::npos) << added;
    // A cancel is no failure of the folder it left.
    EXPECT_EQ(error, "");
}

TEST_F(StalledFileTest, TheLoopTurnsDuringASlowListingThatThenAnswers)
{
    MakeTree();
    StalledListings share(30s, "/stalled");
    // Only a loop that turns fires the timer that lets the listing answer.
    QTimer::singleShot(300ms, [&share] { share.Release(); });
    const std::string error = AddFolderError(dir.Path());

    EXPECT_EQ(error, "");
    EXPECT_EQ(Added(),
        (std::vector<std::string> { dir.File("a.jpg"), dir.File("listed/b.jpg"), dir.File("stalled/c.jpg"),
            dir.File("stalled/deeper/d.jpg") }));
    EXPECT_GE(StalledListings::Blocked(), 1);
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 5s);
    EXPECT_LT(longestGap, 250ms);
}

} // namespace
