// Folders and drops are read and decoded ahead on worker threads. What a user and a derived strip
// see must be what loading the files one by one gives: the same AddImage calls, items, texts,
// events, trace lines, places, pixels and error; and the prepared pictures must really be used.
#include "BackingImage_p.h"
#include "CodecImage_p.h"
#include "ShellApi_p.h"
#include "StripFixture.h"
#include "WinApi_p.h"

#include "FileSearch.h"
#include "Jpeg.h"
#include "ShellApi.h"
#include "TestFiles.h"
#include "ThumbnailFill.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

using namespace striptest;
using platform::String;
using platform::TJPEGImage;
using platform::TThumbnailFill;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteJpeg;

namespace {

// A picture whose every pixel differs, so that any other scaling or decode shows.
QImage Gradient(int width, int height, int seed)
{
    // Red follows x and green follows y, so a shifted or stretched picture shows. Blue is offset
    // by 40 for each seed: the top left pixel has blue 40 for seed 1 and 80 for seed 2, so
    // pictures of different seeds cannot be mistaken for each other.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * y + seed * 40) % 256));
    return image;
}

// What the strip sees of one intake.
struct Intake {
    // Each file and text handed to AddImage, including files that then fail or are skipped.
    std::vector<std::pair<std::string, std::string>> calls;
    std::vector<std::string> added;
    std::vector<std::string> trace;
    // Stays empty when the intake raises no EIntakeError.
    std::string error;
};

// Records every AddImage and every OnAddedImage; optionally adds only every other file.
class RecordingStrip : public TPanelMiniaturas {
public:
    // Both strips of a comparison get the same bounds and thumbnail width here, since places and
    // pixels are compared. The intake is held by reference and must outlive the strip, so the
    // tests declare it first.
    RecordingStrip(Intake& intake, bool everyOther = false)
        : TPanelMiniaturas(nullptr)
        , FIntake(intake)
        , FEveryOther(everyOther)
    {
        SetBounds(0, 0, 700, 118);
        SetMiniaturaWidth(120);
        SetOnAddedImage([this](const String& name) { FIntake.added.push_back(name); });
    }
    void AddImage(const String& AFileName, const String& AText) override
    {
        // Recorded before the base class is called, so a file whose loading throws is still in the
        // list.
        FIntake.calls.emplace_back(AFileName, AText);
        // The size already counts the present call, so calls 1, 3, 5 and 7 go on to the base class
        // and 2, 4 and 6 add nothing.
        if (!FEveryOther || FIntake.calls.size() % 2)
            TPanelMiniaturas::AddImage(AFileName, AText);
    }

private:
    Intake& FIntake;
    bool FEveryOther;
};

// The folder intake as it ran before pictures were prepared ahead: search, then each file in
// turn, with one error for all failures at the end.
void AddFolderOneByOne(TPanelMiniaturas* strip, const std::string& folder)
{
    // The masks are searched one after another into one list, so every JPEG, even one in a
    // subfolder, comes before the first BMP. The intake under test has to keep this order too.
    platform::TStringList list;
    for (const char* mask : { "*.jpg", "*.bmp", "*.wmf", "*.emf" })
        FindFiles(folder, mask, true, list);
    TIntakeFailures failures;
    for (int i = 0; i < list.Count(); ++i) {
        // The try stands inside the loop, so a bad file costs only itself and the files after it
        // are still added.
        try {
            strip->AddImage(list[i], "...");
        } catch (const platform::Exception& e) {
            failures.Add(list[i], e.Message());
        }
    }
    failures.RaiseIfAny();
}

// Each test gets a fresh folder tree and runs with the thread limit given as its parameter. The
// tests fill one strip through the intake and a reference strip file by file, each inside Run, and
// then compare the two records and the two strips.
class DecodeAheadTest : public ::testing::TestWithParam<int> {
protected:
    DecodeAheadTest()
    {
        // The limit is static and so shared by the whole program; the destructor puts it back for
        // the tests that follow.
        previousLimit = TThumbnailFill::ThreadLimit();
        TThumbnailFill::SetThreadLimit(GetParam());
        // Decoded at 1/8 these still cover a thumbnail, so drawing one needs no second decode.
        WriteJpeg(dir.File("a.jpg"), Gradient(1000, 800, 1), false);
        WriteJpeg(dir.File("b.jpg"), Gradient(960, 720, 2), true);
        testsupport::WriteBytes(dir.File("c.jpg"), "this is no picture");
        WriteJpeg(dir.File("sub/d.jpg"), Gradient(1200, 900, 3), false);
        WriteJpeg(dir.File("sub/e.jpg"), Gradient(1100, 700, 4), true);
        testsupport::WritePicture(dir.File("sub/f.bmp"), "BMP", Gradient(90, 60, 5));
        std::string truncated = ReadBytes(dir.File("a.jpg"));
        // Half of a good JPEG keeps a readable header but runs out of pixel data, unlike c.jpg,
        // which has no header at all.
        truncated.resize(truncated.size() / 2);
        testsupport::WriteBytes(dir.File("sub/g.jpg"), truncated);
        WriteJpeg(dir.File("sub/deeper/h.jpg"), Gradient(1000, 1000, 6), false);
        // The line goes to whichever intake is current. That is null until the first Run, so
        // nothing that traces may happen before it.
        platform::SetDebugOutputSink([this](const std::string& line) { current->trace.push_back(line); });
    }
    ~DecodeAheadTest() override
    {
        platform::SetDebugOutputSink(nullptr);
        TThumbnailFill::SetThreadLimit(previousLimit);
    }

    // Makes the intake current and keeps the message of its error. Any other exception passes
    // through and fails the test. The intake stays current afterwards, so later trace lines still
    // land in the last one run; the tests compare traces before they paint.
    template <typename F> void Run(Intake& intake, F&& call)
    {
        current = &intake;
        try {
            call();
        } catch (const EIntakeError& e) {
            intake.error = e.Message();
        }
    }

    static void ExpectSameStrip(TPanelMiniaturas* strip, TPanelMiniaturas* reference)
    {
        // Stops here when the counts differ, since the loop would index past the end of the
        // shorter strip. It leaves only this helper, not the calling test.
        ASSERT_EQ(strip->Count(), reference->Count());
        for (int i = 0; i < strip->Count(); ++i) {
            TPanelImagen* view = strip->GetPanel(i);
            TPanelImagen* expected = reference->GetPanel(i);
            EXPECT_EQ(view->GetText(), expected->GetText()) << i;
            EXPECT_EQ(view->Left(), expected->Left()) << i;
            EXPECT_EQ(view->Width(), expected->Width()) << i;
            EXPECT_EQ(view->Height(), expected->Height()) << i;
            EXPECT_EQ(view->GetPicture()->Width(), expected->GetPicture()->Width()) << i;
            // The backing images are compared below, so both views are painted first; no window
            // has to be shown for that.
            view->PaintWindow(view->ClientRect());
            expected->PaintWindow(expected->ClientRect());
            EXPECT_TRUE(BackingImageOf(view) == BackingImageOf(expected)) << "the pixels of view " << i;
        }
    }

    TempDir dir;
    Intake* current = nullptr;
    int previousLimit = 0;
};

} // namespace

TEST_P(DecodeAheadTest, AFolderArrivesAsWhenItsFilesAreLoadedOneByOne)
{
    // One damaged past its header keeps its place in an intake, unlike one by one (IntakeTest).
    std::filesystem::remove(dir.File("sub/g.jpg"));
    // Seven files remain: a, b, c, d, e, f.bmp and h. c.jpg fails, which leaves six items, and
    // five of those are JPEGs, hence the five decodes expected below.
    Intake ahead, oneByOne;
    RecordingStrip strip(ahead), reference(oneByOne);
    const long decodesBefore = platform::JpegDecodeCount();
    Run(ahead, [&] {
        strip.AddFolder(dir.Path());
        EXPECT_EQ(strip.Count(), 6) << "every item is made when AddFolder returns";
        strip.WaitForThumbnails();
    });
    // The counter covers the whole program, so it is read before the reference strip adds its own
    // decodes.
    const long decodes = platform::JpegDecodeCount() - decodesBefore;
    Run(oneByOne, [&] { AddFolderOneByOne(&reference, dir.Path()); });

    EXPECT_EQ(ahead.calls, oneByOne.calls);
    EXPECT_EQ(ahead.added, oneByOne.added);
    EXPECT_EQ(ahead.trace, oneByOne.trace);
    EXPECT_EQ(ahead.error, oneByOne.error);
    // Searching backwards from position 0 can only match at the start, so this checks how the
    // message begins. The rest may follow freely.
    EXPECT_EQ(ahead.error.rfind("Cannot add \"" + dir.File("c.jpg") + "\"", 0), 0u) << ahead.error;
    ASSERT_EQ(strip.Count(), 6);
    // One decode for each good JPEG's thumbnail, and none more to draw them.
    EXPECT_EQ(decodes, 5);
    const long decodesBeforePainting = platform::JpegDecodeCount();
    ExpectSameStrip(&strip, &reference);
    // Both strips were painted in between, so neither needed another decode.
    EXPECT_EQ(platform::JpegDecodeCount() - decodesBeforePainting, 0);
}

TEST_P(DecodeAheadTest, ADropArrivesAsWhenItsFilesAreLoadedOneByOne)
{
    testsupport::WriteBytes(dir.File("notes.txt"), "text");
    // The order mixes single files with a folder and puts notes.txt before c.jpg, so the error's
    // list can be checked for drop order and not just for its contents.
    const std::vector<std::string> paths { dir.File("b.jpg"), dir.File("sub"), dir.File("notes.txt"),
        dir.File("c.jpg"), dir.File("a.jpg") };
    std::filesystem::remove(dir.File("sub/g.jpg"));
    Intake ahead, oneByOne;
    RecordingStrip strip(ahead), reference(oneByOne);
    Run(ahead, [&] {
        strip.Perform(
            platform::WM_DROPFILES, reinterpret_cast<std::uintptr_t>(platform::NewDropHandle(paths)), 0);
        strip.WaitForThumbnails();
    });
    Run(oneByOne, [&] {
        for (const std::string& path : paths) {
            try {
                // Pictures from a folder arrive with the text "...", a file dropped by itself with
                // an empty one. The recorded calls hold the texts, so the drop must make the same
                // difference.
                if (platform::DirectoryExists(path))
                    AddFolderOneByOne(&reference, path);
                else
                    reference.AddImage(path, "");
            } catch (const platform::Exception&) {
                // The drop's one error is checked on its own below.
            }
        }
    });
    EXPECT_EQ(ahead.calls, oneByOne.calls);
    EXPECT_EQ(ahead.added, oneByOne.added);
    EXPECT_EQ(ahead.trace, oneByOne.trace);
    // The drop's one error names the failures in drop order.
    EXPECT_EQ(ahead.error.rfind("2 files could not be added:\n\"" + dir.File("notes.txt") + "\": ", 0), 0u)
        << ahead.error;
    // The errors of the two intakes are not compared, because the reference swallows its own path
    // by path and its message stays empty.
    EXPECT_NE(ahead.error.find("\n\"" + dir.File("c.jpg") + "\": "), std::string::npos) << ahead.error;
    ExpectSameStrip(&strip, &reference);
    // Handling the message must also release the drop handle made for it.
    EXPECT_EQ(platform::LiveDropHandles(), 0);
}

TEST_P(DecodeAheadTest, AnAddImageThatSkipsFilesStillGetsEveryCallAndTheRestLoadAsUsual)
{
    std::filesystem::remove(dir.File("sub/g.jpg"));
    Intake ahead, oneByOne;
    RecordingStrip strip(ahead, true), reference(oneByOne, true);
    Run(ahead, [&] {
        strip.AddFolder(dir.Path());
        strip.WaitForThumbnails();
    });
    Run(oneByOne, [&] { AddFolderOneByOne(&reference, dir.Path()); });
    // All seven files reach the override although only four go on to the base class. A picture
    // prepared for a skipped file must not turn up in the next item, which the comparison of
    // pixels would show.
    EXPECT_EQ(ahead.calls.size(), 7u);
    EXPECT_EQ(ahead.calls, oneByOne.calls);
    EXPECT_EQ(ahead.added, oneByOne.added);
    EXPECT_EQ(ahead.error, oneByOne.error);
    ExpectSameStrip(&strip, &reference);
}

// Every TEST_P above runs twice, with a limit of 1 and of 4. The expectations are the same for
// both, so the order of calls and events may not depend on which worker finishes first.
INSTANTIATE_TEST_SUITE_P(Threads, DecodeAheadTest, ::testing::Values(1, 4),
    [](const auto& info) { return info.param == 1 ? "OnTheLoadingThread" : "OnFourThreads"; });

// A picture made from a checked file, with nothing to turn between the checks.
void FillInto(platform::TThumbnailFill& fill, platform::TPicture& picture, const String& file,
    const platform::TDrawRequest& request, const std::function<void()>& betweenCheckAndLoad = nullptr)
{
    // The check comes first and gets the same request as the load, so that the load can use what
    // was prepared. A failure returns from this helper only.
    ASSERT_TRUE(fill.CheckHeaders({ file }, request, [] { return true; }));
    if (betweenCheckAndLoad)
        betweenCheckAndLoad();
    fill.LoadInto(picture, file, request, nullptr);
    // The picture may still be filling when LoadInto returns, so it is read only after this wait.
    fill.WaitUntilFinished();
}

TEST(PreparedPicture, AFileChangedAfterItsHeaderCheckLoadsAsItIsNow)
{
    TempDir dir;
    WriteJpeg(dir.File("a.jpg"), Gradient(64, 48, 1), false);
    TThumbnailFill fill;
    platform::TPicture picture;
    // The file goes from 64 x 48 to 80 x 30 between check and load. One side grows and the other
    // shrinks, so a size left over from the check shows in both expectations.
    FillInto(fill, picture, dir.File("a.jpg"), { 20, 20 },
        [&] { WriteJpeg(dir.File("a.jpg"), Gradient(80, 30, 2), false); });
    EXPECT_EQ(picture.Width(), 80);
    EXPECT_EQ(picture.Height(), 30);
}

TEST(PreparedPicture, DrawsAsALoadOfItsOwnAtTheThumbnailSizeAndAtAnyOther)
{
    TempDir dir;
    WriteJpeg(dir.File("p.jpg"), Gradient(640, 480, 7), true);
    // Loads the picture either through a fill or directly, both for 116 x 83, and draws it at the
    // size given. Every third pixel each way is returned: 100 x 67 of them at 300 x 200.
    auto drawn = [&](bool prepared, int width, int height) {
        TThumbnailFill fill;
        platform::TPicture picture;
        if (prepared)
            FillInto(fill, picture, dir.File("p.jpg"), { 116, 83 });
        else
            picture.LoadFromFile(dir.File("p.jpg"), { 116, 83 });
        platform::TBitmap bitmap;
        bitmap.SetWidth(width);
        bitmap.SetHeight(height);
        bitmap.Canvas()->StretchDraw(platform::Rect(0, 0, width, height), picture.Graphic());
        std::vector<platform::TColor> pixels;
        for (int y = 0; y < height; y += 3)
            for (int x = 0; x < width; x += 3)
                pixels.push_back(bitmap.Canvas()->Pixels(x, y));
        return pixels;
    };
    // The size asked for at loading, then one below it and one above it. The two ways of loading
    // must agree at each.
    for (const auto& [width, height] :
        { std::pair { 116, 83 }, std::pair { 60, 40 }, std::pair { 300, 200 } })
        EXPECT_EQ(drawn(true, width, height), drawn(false, width, height)) << width << "x" << height;
}

TEST(PreparedPicture, TheLargeViewDecodesAtItsDisplaySizeNotInFull)
{
    TempDir dir;
    WriteJpeg(dir.File("big.jpg"), Gradient(2400, 1600, 3), false);
    auto* strip = new TPanelMiniaturas(nullptr);
    auto* image = new TImage(nullptr);
    // The width decides the fit: 618 / 2400 is 0.2575 and 468 / 1600 is 0.2925, and the smaller
    // one gives a height of 412.
    image->SetBounds(0, 0, 618, 468);
    image->SetStretch(true);
    image->SetProportional(true);
    strip->SetAssociatedImage(image);
    strip->AddFolder(dir.Path());
    // The thumbnail is painted first, so the picture has already been used at its small size when
    // the large view asks for more pixels.
    strip->GetPanel(0)->PaintWindow(strip->GetPanel(0)->ClientRect());
    strip->SetItemIndex(0);
    image->PaintWindow(image->ClientRect());
    const auto* shown = dynamic_cast<TJPEGImage*>(image->Picture()->Graphic());
    ASSERT_NE(shown, nullptr);
    // 618 x 412 on screen: the 2/8 scale (600 x 400) is too small, 3/8 (900 x 600) the one taken.
    EXPECT_EQ(LastDecodeWidth(*shown), 900);
    // Neither has an owner, so the test frees both. The strip goes first and so never refers to a
    // freed image.
    delete strip;
    delete image;
}
