#include "BackingImage_p.h"
#include "Progress_p.h"
#include "ShellApi_p.h"
#include "StripFixture.h"

#include "ScriptedDialogs.h"
#include "ShellApi.h"
#include "TestFiles.h"
#include "ThumbnailsReady.h"

#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

using namespace striptest;
using testsupport::TempDir;

namespace {

class IntakeTest : public StripTest {
protected:
    IntakeTest()
    {
        strip->SetOnAddedImage([this](const std::string& name) { added.push_back(name); });
    }
    void Picture(const std::string& name, const char* format = "JPG")
    {
        testsupport::WritePicture(dir.File(name), format, 12, 9, Qt::darkGreen);
    }
    std::vector<std::string> Relative() const
    {
        std::vector<std::string> names;
        for (const auto& path : added)
            names.push_back(path.substr(dir.Path().size() + 1));
        return names;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < strip->Count(); ++i)
            texts.push_back(strip->Miniaturas()->GetItem(i)->Text());
        return texts;
    }
    void Drop(std::vector<std::string> paths)
    {
        platform::HDROP drop = platform::NewDropHandle(std::move(paths));
        strip->Perform(platform::WM_DROPFILES, reinterpret_cast<std::uintptr_t>(drop), 0);
        strip->WaitForThumbnails();
    }
    // The intake error a call raises ("" when none).
    template <typename F> std::string IntakeError(F&& call)
    {
        try {
            call();
            strip->WaitForThumbnails();
        } catch (const EIntakeError& e) {
            return e.Message();
        }
        return "";
    }

    // count JPEG files named 000.jpg, 001.jpg ... inside folder.
    void Pictures(int count, const std::string& folder = "")
    {
        for (int i = 0; i < count; ++i)
            Picture(folder + platform::Format("%03d.jpg", i));
    }

    TempDir dir;
    std::vector<std::string> added;
};

// The time intakes read, moved on by the test.
class TestClock {
public:
    TestClock()
        : FPrevious(platform::SetLongOperationClock([this] { return now; }))
    {
    }
    ~TestClock() { platform::SetLongOperationClock(std::move(FPrevious)); }
    std::chrono::milliseconds now { 0 };

private:
    platform::TLongOperationClock FPrevious;
};

// Runs call from a real event loop, and the loop a little longer once it is done, so that
// anything left queued lands.
template <typename F> void RunInEventLoop(F&& call)
{
    QEventLoop loop;
    QTimer::singleShot(0, [&] {
        call();
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
    });
    loop.exec();
}

// Counts the user input that reaches it.
class InputCounter : public QWidget {
public:
    int presses = 0;
    int keys = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

void PostClickAndKey(QWidget* target)
{
    const QPointF at(5, 5);
    QCoreApplication::postEvent(target,
        new QMouseEvent(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier));
    QCoreApplication::postEvent(target,
        new QMouseEvent(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
}

} // namespace

TEST_F(IntakeTest, AFolderTreeArrivesGroupedByMaskDepthFirst)
{
    Picture("a.jpg");
    Picture("b.bmp", "BMP");
    Picture("sub/c.jpg");
    Picture("sub/deeper/d.jpg");
    Picture("z/e.bmp", "BMP");
    for (const std::string& root : { dir.Path(), dir.Path() + "/" }) {
        strip->ClearMiniaturas();
        added.clear();
        strip->AddFolder(root);
        EXPECT_EQ(Relative(),
            (std::vector<std::string> { "a.jpg", "sub/c.jpg", "sub/deeper/d.jpg", "b.bmp", "z/e.bmp" }))
            << root;
        EXPECT_EQ(Texts(), std::vector<std::string>(5, "..."));
    }
}

// The masks are a property; by default the four the demo has always searched for.
TEST_F(IntakeTest, FolderMasksChooseWhatAFolderGives)
{
    Picture("a.jpg");
    Picture("b.png", "PNG");
    Picture("sub/c.tif", "TIFF");
    Picture("d.webp", "WEBP");
    Picture("e.bmp", "BMP");
    const TStringList* masks = strip->FolderMasks();
    ASSERT_EQ(masks->Count(), 4);
    EXPECT_EQ(masks->Text(), "*.jpg\n*.bmp\n*.wmf\n*.emf\n");
    strip->AddFolder(dir.Path());
    EXPECT_EQ(Relative(), (std::vector<std::string> { "a.jpg", "e.bmp" }));

    strip->ClearMiniaturas();
    added.clear();
    strip->FolderMasks()->Add("*.png");
    strip->FolderMasks()->Add("*.tif");
    strip->FolderMasks()->Add("*.webp");
    strip->AddFolder(dir.Path());
    EXPECT_EQ(Relative(), (std::vector<std::string> { "a.jpg", "e.bmp", "b.png", "sub/c.tif", "d.webp" }));
}

TEST_F(IntakeTest, DotFoldersArePassedOverButDotFilesAreTaken)
{
    Picture(".hidden.jpg");
    Picture(".cache/skipped.jpg");
    Picture("UPPER.JPG");
    Picture("photo.jpeg");
    Picture("icon.ico", "ICO");
    strip->AddFolder(dir.Path());
    std::vector<std::string> names = Relative();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { ".hidden.jpg", "UPPER.JPG" }));
}

TEST_F(IntakeTest, ALinkCycleAndAnUnreadableFolderEndTheWalk)
{
    Picture("a.jpg");
    Picture("sub/b.jpg");
    std::filesystem::create_directory_symlink(dir.Path(), dir.File("sub/loop"));
    std::filesystem::create_directory_symlink(dir.File("sub"), dir.File("alias"));
    std::filesystem::create_directory(dir.File("locked"));
    Picture("locked/c.jpg");
    ::chmod(dir.File("locked").c_str(), 0);
    const std::string error = IntakeError([&] { strip->AddFolder(dir.Path()); });
    std::vector<std::string> names = Relative();
    const bool rootReadsEverything = ::access(dir.File("locked/c.jpg").c_str(), R_OK) == 0;
    EXPECT_EQ(error,
        rootReadsEverything
            ? ""
            : "Cannot add \"" + dir.File("locked") + "\": Cannot list the folder. Permission denied");
    // Each real folder once: sub/b.jpg comes through one of its two names only.
    EXPECT_EQ(std::count_if(
                  names.begin(), names.end(), [](const std::string& n) { return n.find("b.jpg") != n.npos; }),
        1);
    EXPECT_EQ(names.front(), "a.jpg");
    EXPECT_EQ(names.size(), rootReadsEverything ? 3u : 2u);
}

TEST_F(IntakeTest, AFolderWithoutPicturesOrMissingAddsNothing)
{
    testsupport::WriteBytes(dir.File("notes.txt"), "x");
    strip->AddFolder(dir.Path());
    strip->AddFolder(dir.File("missing"));
    EXPECT_EQ(strip->Count(), 0);
}

TEST_F(IntakeTest, ABadFileInAFolderIsReportedOnceAfterTheRest)
{
    Picture("1.jpg");
    testsupport::WriteBytes(dir.File("2.jpg"), "this is no picture");
    Picture("3.jpg");
    testsupport::WriteBytes(dir.File("4.bmp"), "BM broken");
    Picture("5.bmp", "BMP");
    const std::string error = IntakeError([&] { strip->AddFolder(dir.Path()); });
    EXPECT_EQ(strip->Count(), 3);
    EXPECT_EQ(strip->ControlCount(), 3);
    ASSERT_FALSE(error.empty());
    // Both are named, in intake order.
    EXPECT_EQ(error.rfind("2 files could not be added:\n\"" + dir.File("2.jpg") + "\": ", 0), 0u) << error;
    EXPECT_NE(error.find("\n\"" + dir.File("4.bmp") + "\": "), std::string::npos) << error;
}

// More files than several chunks of header checks, each chunk's checked while the items of the one
// before are made: the good files arrive in the walk's order, Count is final when AddFolder
// returns, and the bad ones, spread over the chunks, are named once after the work.
TEST_F(IntakeTest, AFolderOfManyChunksArrivesInTheWalksOrder)
{
    std::vector<std::string> good;
    int bad = 0;
    for (int i = 0; i < 150; ++i) {
        const std::string name = platform::Format("%s/%03d.jpg", i < 100 ? "a" : "b", i);
        if (i % 23 == 5) {
            testsupport::WriteBytes(dir.File(name), "this is no picture");
            ++bad;
        } else {
            Picture(name);
            good.push_back(name);
        }
    }
    int countOnReturn = -1;
    const std::string error = IntakeError([&] {
        strip->AddFolder(dir.Path());
        countOnReturn = strip->Count();
    });
    EXPECT_EQ(countOnReturn, static_cast<int>(good.size()));
    EXPECT_EQ(Relative(), good);
    EXPECT_EQ(error.rfind(platform::Format("%d files could not be added:\n", bad), 0), 0u) << error;
}

TEST_F(IntakeTest, DropsTakeFilesAndFoldersInTheOrderDropped)
{
    Picture("one.jpg");
    Picture("tree/two.jpg");
    Picture("tree/sub/three.bmp", "BMP");
    Picture("four.bmp", "BMP");
    Drop({ dir.File("one.jpg") });
    EXPECT_EQ(Texts(), (std::vector<std::string> { "" }));
    Drop({ dir.File("tree") });
    Drop({ dir.File("four.bmp"), dir.File("tree"), dir.File("one.jpg") });
    EXPECT_EQ(Relative(),
        (std::vector<std::string> { "one.jpg", "tree/two.jpg", "tree/sub/three.bmp", "four.bmp",
            "tree/two.jpg", "tree/sub/three.bmp", "one.jpg" }));
    EXPECT_EQ(Texts(), (std::vector<std::string> { "", "...", "...", "", "...", "...", "" }));
    EXPECT_EQ(platform::LiveDropHandles(), 0);
}

TEST_F(IntakeTest, ADropReportsWhatFailedAndKeepsTheRest)
{
    Picture("y.jpg");
    testsupport::WriteBytes(dir.File("x.txt"), "text");
    const std::string error = IntakeError([&] { Drop({ dir.File("x.txt"), dir.File("y.jpg") }); });
    EXPECT_EQ(error, "Cannot add \"" + dir.File("x.txt") + "\": Unknown picture file extension (.txt)");
    EXPECT_EQ(Relative(), (std::vector<std::string> { "y.jpg" }));
    EXPECT_EQ(strip->Count(), 1);
    EXPECT_EQ(platform::LiveDropHandles(), 0);
}

TEST_F(IntakeTest, LongPathsArriveWhole)
{
    std::string name(200, 'n');
    const std::string relative = name + "/" + name + "/pic.jpg";
    Picture(relative);
    ASSERT_GT(dir.File(relative).size(), 400u);
    Drop({ dir.File(relative) });
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], dir.File(relative));
}

TEST_F(IntakeTest, NamesThatAreNotUtf8LoadLikeAnyOther)
{
    const std::string name = "caf\xe9.jpg";
    Picture(name);
    strip->AddFolder(dir.Path());
    ASSERT_EQ(Relative(), (std::vector<std::string> { name }));
    EXPECT_EQ(strip->Miniaturas()->GetItem(0)->ImagenMiniatura()->Width(), 12);
}

TEST_F(IntakeTest, ARealDropOnAViewReachesTheStrip)
{
    Picture("dropped.jpg");
    Picture("first.jpg");
    strip->AddImage(dir.File("first.jpg"), "");
    // The strip takes drops once it is registered, as reading a stored layout does.
    platform::DragAcceptFiles(strip->Handle(), true);
    QWidget* window = strip->Widget();
    window->show();
    QWindow* native = window->windowHandle();
    ASSERT_NE(native, nullptr);
    // Over the first view, through the window as the windowing system delivers a drag.
    QWidget* view = strip->GetPanel(0)->Widget();
    const QPointF over = QPointF(view->mapTo(window, QPoint(5, 5)));
    QMimeData data;
    data.setUrls({ QUrl("https://example.org/not-a-file.jpg"),
        QUrl::fromLocalFile(QString::fromStdString(dir.File("dropped.jpg"))) });
    QDragEnterEvent enter(over.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(native, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    testsupport::ScriptedDialogsScope dialogs;
    QApplication::sendEvent(native, &drop);
    // The file manager has its drag back before the files join the strip.
    EXPECT_EQ(Relative(), (std::vector<std::string> { "first.jpg" }));
    EXPECT_EQ(platform::LiveDropHandles(), 0);
    EXPECT_TRUE(dialogs->Boxes().empty()) << "not while the file manager waits for the drop";
    ASSERT_TRUE(testsupport::RunUntilThumbnailsReady(*strip));
    EXPECT_EQ(Relative(), (std::vector<std::string> { "first.jpg", "dropped.jpg" }));
    EXPECT_EQ(Texts(), (std::vector<std::string> { "", "" }));
    // The web address is no file: the drop's one error box names it, once the work is done.
    ASSERT_EQ(dialogs->Boxes().size(), 1u);
    EXPECT_EQ(dialogs->Boxes()[0].Text,
        "Cannot add \"https://example.org/not-a-file.jpg\": Cannot open file "
        "\"https://example.org/not-a-file.jpg\". Not a local file.");
}

// Without a window the intake's progress arrives as events: after each picture and each folder
// entered, the total growing while the walk finds more.
TEST_F(IntakeTest, ProgressReachesTheCallerWithGrowingCounts)
{
    Pictures(100);
    Pictures(5, "sub/");
    Picture("z.bmp", "BMP");
    constexpr int kAll = 106;
    testsupport::ScriptedDialogsScope dialogs;
    strip->SetShowIntakeProgress(false);
    std::vector<std::pair<int, int>> reports;
    strip->SetOnIntakeProgress([&](TObject* sender, int done, int total, bool& cancel) {
        EXPECT_EQ(sender, strip);
        EXPECT_FALSE(cancel);
        reports.emplace_back(done, total);
    });
    strip->AddFolder(dir.Path());

    EXPECT_EQ(added.size(), static_cast<std::size_t>(kAll));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::pair(kAll, kAll));
    for (std::size_t i = 1; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(reports[i].first, reports[i - 1].first);
        EXPECT_LE(reports[i].first, reports[i - 1].first + 1);
        EXPECT_GE(reports[i].second, reports[i - 1].second);
        EXPECT_LE(reports[i].first, reports[i].second);
    }
    // Every picture is told of, and the first ones before the walk has found them all.
    for (int done = 1; done <= kAll; ++done)
        EXPECT_NE(
            std::find_if(reports.begin(), reports.end(), [&](const auto& r) { return r.first == done; }),
            reports.end())
            << done;
    const auto first
        = std::find_if(reports.begin(), reports.end(), [](const auto& r) { return r.first == 1; });
    ASSERT_NE(first, reports.end());
    EXPECT_LT(first->second, kAll);
    EXPECT_TRUE(dialogs->progress.empty());
}

// A cancel from the progress event stops the intake there: what was added stays, each with its
// OnAddedImage, the rest is not tried and raises nothing, a failure before the cancel is still
// reported. A cancel as the walk enters the folder adds nothing and walks no further.
TEST_F(IntakeTest, ACancelStopsTheIntakeAndKeepsWhatCameBefore)
{
    Picture("1.jpg");
    testsupport::WriteBytes(dir.File("2.jpg"), "this is no picture");
    Picture("3.jpg");
    Picture("4.jpg");
    Picture("sub/5.jpg");
    testsupport::WriteBytes(dir.File("6.bmp"), "BM broken");
    Picture("7.bmp", "BMP");
    struct Row {
        const char* name;
        bool drop;
        int cancelAtDone;
        std::vector<std::string> added;
        int failed;
    };
    const Row rows[] = {
        { "at the walk's first folder", false, 0, {}, 0 },
        { "after the first picture", false, 1, { "1.jpg" }, 0 },
        { "after a failure", false, 4, { "1.jpg", "3.jpg", "4.jpg" }, 1 },
        { "in a subfolder", false, 5, { "1.jpg", "3.jpg", "4.jpg", "sub/5.jpg" }, 1 },
        { "in a dropped folder", true, 2, { "3.jpg", "4.jpg" }, 0 },
    };
    strip->SetShowIntakeProgress(false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        strip->ClearMiniaturas();
        added.clear();
        int reportsAfterCancel = -1;
        strip->SetOnIntakeProgress([&](TObject*, int done, int, bool& cancel) {
            if (reportsAfterCancel >= 0)
                ++reportsAfterCancel;
            else if (done == row.cancelAtDone)
                cancel = true, reportsAfterCancel = 0;
        });
        std::string error;
        if (row.drop) {
            // Only 3.jpg and 4.jpg are dropped files; the folder after them is not entered.
            error = IntakeError([&] { Drop({ dir.File("3.jpg"), dir.File("4.jpg"), dir.File("sub") }); });
            EXPECT_EQ(platform::LiveDropHandles(), 0);
        } else {
            error = IntakeError([&] { strip->AddFolder(dir.Path()); });
        }
        EXPECT_EQ(Relative(), row.added);
        EXPECT_EQ(reportsAfterCancel, 0);
        EXPECT_EQ(strip->Count(), static_cast<int>(row.added.size()));
        if (row.failed == 0) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(dir.File("2.jpg")), std::string::npos) << error;
            EXPECT_EQ(error.find("files could not be added"), std::string::npos) << error;
        }
    }
}

// Cancelled as the walk enters a subfolder, with pictures already found and being prepared but
// none added yet: none of them is added.
TEST_F(IntakeTest, ACancelWhilePicturesFoundAreBeingPreparedAddsNoneOfThem)
{
    Pictures(3);
    Picture("sub/x.jpg");
    strip->SetShowIntakeProgress(false);
    int foundAtCancel = 0;
    strip->SetOnIntakeProgress([&](TObject*, int done, int found, bool& cancel) {
        if (done == 0 && found > 0 && foundAtCancel == 0)
            cancel = true, foundAtCancel = found;
    });
    EXPECT_EQ(IntakeError([&] { strip->AddFolder(dir.Path()); }), "");
    EXPECT_EQ(foundAtCancel, 3);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(strip->Count(), 0);
}

// The dialog shows only once an intake has lasted half a second, with its counts and folder,
// and its cancel button ends the intake like the event's cancel.
TEST_F(IntakeTest, TheProgressDialogAppearsOnlyPastHalfASecond)
{
    Pictures(10);
    struct Row {
        const char* name;
        int msPerPicture;
        bool show;
        int cancelAfterUpdates;
        int firstDoneShown; // -1: no dialog
        std::size_t added;
    };
    const Row rows[] = {
        { "a short intake", 49, true, -1, -1, 10 },
        { "a long one", 100, true, -1, 5, 10 },
        { "a long one, turned off", 100, false, -1, -1, 10 },
        { "a long one, cancelled", 100, true, 2, 5, 6 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        strip->ClearMiniaturas();
        added.clear();
        testsupport::ScriptedDialogsScope dialogs;
        dialogs->cancelAfterUpdates = row.cancelAfterUpdates;
        TestClock clock;
        int lastDone = 0;
        strip->SetShowIntakeProgress(row.show);
        strip->SetOnIntakeProgress([&](TObject*, int done, int, bool&) {
            if (done > lastDone)
                clock.now += std::chrono::milliseconds(row.msPerPicture), lastDone = done;
        });
        EXPECT_EQ(IntakeError([&] { strip->AddFolder(dir.Path()); }), "");
        EXPECT_EQ(added.size(), row.added);
        EXPECT_TRUE(dialogs->Boxes().empty());
        if (row.firstDoneShown < 0) {
            EXPECT_TRUE(dialogs->progress.empty());
            continue;
        }
        ASSERT_EQ(dialogs->progress.size(), 1u);
        const auto& shown = dialogs->progress[0];
        EXPECT_FALSE(shown.open);
        EXPECT_EQ(shown.request.CancelText, "Cancel");
        ASSERT_FALSE(shown.updates.empty());
        const platform::TProgressState& first = shown.updates.front();
        EXPECT_EQ(first.Done, row.firstDoneShown);
        EXPECT_EQ(first.Total, 10);
        EXPECT_EQ(first.Text, "Loading pictures…\nFound: 10    Added: 5\n" + dir.Path() + "/");
        EXPECT_EQ(shown.updates.back().Done, static_cast<int>(row.added));
    }
}

// The dialog is told the total is known only once every mask's search of the whole tree has
// ended: before, the count found still grows; from then on, it is the count of the intake.
TEST_F(IntakeTest, TheTotalIsKnownOnlyOnceTheSearchHasEnded)
{
    Pictures(20);
    Pictures(10, "sub/");
    for (int i = 0; i < 10; ++i)
        Picture(platform::Format("sub/%03d.bmp", i), "BMP");
    testsupport::ScriptedDialogsScope dialogs;
    TestClock clock;
    strip->SetOnIntakeProgress(
        [&](TObject*, int, int, bool&) { clock.now += std::chrono::milliseconds(100); });
    EXPECT_EQ(IntakeError([&] { strip->AddFolder(dir.Path()); }), "");
    ASSERT_EQ(dialogs->progress.size(), 1u);
    const auto& updates = dialogs->progress[0].updates;
    ASSERT_FALSE(updates.empty());
    EXPECT_FALSE(updates.front().TotalKnown) << "the search goes on at first";
    EXPECT_TRUE(updates.back().TotalKnown);
    bool known = false;
    for (const platform::TProgressState& update : updates) {
        SCOPED_TRACE(update.Done);
        EXPECT_TRUE(update.TotalKnown || !known) << "once known, it stays known";
        known = update.TotalKnown;
        if (known) {
            EXPECT_EQ(update.Total, 40);
        }
    }
}

// With the event loop running between pictures, the first thumbnails are painted while the
// intake goes on, and input sent to a window meanwhile is dropped rather than delivered once it
// is over, with or without the dialog.
TEST_F(IntakeTest, ThumbnailsPaintAsTheyArriveAndInputMeanwhileIsDropped)
{
    Pictures(30);
    InputCounter target;
    target.resize(40, 40);
    target.show();
    strip->SetBounds(0, 0, 400, 90);
    strip->Widget()->show();
    // What is posted outside an intake lands.
    PostClickAndKey(&target);
    QCoreApplication::processEvents();
    ASSERT_EQ(target.presses, 1);
    ASSERT_EQ(target.keys, 1);

    for (const bool show : { false, true }) {
        SCOPED_TRACE(show);
        strip->ClearMiniaturas();
        added.clear();
        testsupport::ScriptedDialogsScope dialogs;
        TestClock clock;
        int lastDone = 0;
        bool paintedDuring = false;
        strip->SetShowIntakeProgress(show);
        strip->SetOnIntakeProgress([&](TObject*, int done, int, bool&) {
            if (done == lastDone)
                return;
            lastDone = done;
            // No turn follows the last picture: what it posts waits for the intake's end.
            if (done < 30)
                clock.now += std::chrono::milliseconds(100);
            PostClickAndKey(&target);
            if (done == 10)
                paintedDuring = !BackingImageOf(strip->GetPanel(0)).isNull();
        });
        RunInEventLoop([&] { strip->AddFolder(dir.Path()); });
        EXPECT_EQ(added.size(), 30u);
        EXPECT_TRUE(paintedDuring);
        EXPECT_EQ(target.presses, 1);
        EXPECT_EQ(target.keys, 1);
        EXPECT_EQ(dialogs->progress.size(), show ? 1u : 0u);
    }
}

// What an event asks of the strip while its intake lets events run: another folder or drop is
// refused with an error, as it would begin an intake inside the intake; clearing the strip ends
// the intake as well, which would otherwise fill it again.
TEST_F(IntakeTest, AnEventDuringAnIntakeCannotStartAnotherOne)
{
    Pictures(12);
    enum Action { kAddFolder, kDrop, kClear };
    struct Row {
        const char* name;
        Action action;
        bool refused;
        std::size_t added;
        int count;
    };
    const Row rows[] = {
        { "AddFolder", kAddFolder, true, 12, 12 },
        { "a drop", kDrop, true, 12, 12 },
        { "ClearMiniaturas", kClear, false, 3, 0 },
    };
    strip->SetShowIntakeProgress(false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        strip->ClearMiniaturas();
        added.clear();
        TestClock clock;
        std::string error = "not run";
        strip->SetOnIntakeProgress([&](TObject*, int done, int, bool&) {
            clock.now += std::chrono::milliseconds(100);
            if (done != 3 || error != "not run")
                return;
            // Runs in the event loop's next turn, inside the intake.
            QTimer::singleShot(0, [&] {
                error = "";
                try {
                    if (row.action == kAddFolder)
                        strip->AddFolder(dir.Path());
                    else if (row.action == kDrop)
                        Drop({ dir.File("000.jpg") });
                    else
                        strip->ClearMiniaturas();
                } catch (const platform::Exception& e) {
                    error = e.Message();
                }
            });
        });
        EXPECT_EQ(IntakeError([&] { strip->AddFolder(dir.Path()); }), "");
        EXPECT_EQ(error.find("while other pictures are being added") != std::string::npos, row.refused)
            << error;
        EXPECT_EQ(added.size(), row.added);
        EXPECT_EQ(strip->Count(), row.count);
        EXPECT_EQ(platform::LiveDropHandles(), 0);
    }
}
