// A picture keeps only a small thumbnail and its file's identity; the large view goes back to
// the file. What a user sees when the file is gone or replaced, and what is kept per picture.
#include "BackingImage_p.h"
#include "CodecImage_p.h"
#include "DngBuilder.h"
#include "StripFixture.h"
#include "ToolMadePictures.h"

#include "ExtCtrls.h"
#include "Forms.h"
#include "Jpeg.h"
#include "MemoryBudget_p.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "ThumbnailFill.h"

#include <QApplication>
#include <QColorSpace>
#include <QPainter>
#include <QWidget>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace striptest;
using platform::TImage;
using platform::TJPEGImage;
using platform::TMemoryBudget;
using testsupport::TempDir;
using testsupport::WriteJpeg;

namespace {

// Left half one colour, right half another: what the large view shows tells which file it is.
QImage TwoColours(int width, int height, QColor left, QColor right)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, left);
    p.fillRect(width / 2, 0, width - width / 2, height, right);
    return image;
}

// Grain like a photograph's, which compresses worst.
QImage Noisy(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, random() % 256, y * 255 / height));
    return image;
}

bool IsRed(QColor c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

bool IsBlue(QColor c)
{
    return c.blue() > 200 && c.green() < 60 && c.red() < 60;
}

// Sets the process's budget for one test.
class BudgetScope {
public:
    explicit BudgetScope(long long capacity)
        : FPrevious(TMemoryBudget::Instance().Capacity())
    {
        TMemoryBudget::Instance().SetCapacity(capacity);
    }
    ~BudgetScope() { TMemoryBudget::Instance().SetCapacity(FPrevious); }

private:
    long long FPrevious;
};

// The demo's strip and large view.
class LargeViewTest : public StripTest {
protected:
    LargeViewTest()
    {
        strip->SetBounds(0, 0, 700, 118);
        strip->SetMiniaturaWidth(120);
        image = new TImage(nullptr);
        image->SetBounds(0, 0, 618, 468);
        image->SetStretch(true);
        image->SetProportional(true);
        strip->SetAssociatedImage(image);
    }
    ~LargeViewTest() override
    {
        strip->SetAssociatedImage(nullptr);
        delete image;
    }
    // Paints the large view and, when it decodes a large picture on a worker meanwhile, again
    // once that decode has landed.
    void PaintTheLargeView()
    {
        image->PaintWindow(image->ClientRect());
        const auto* shown = dynamic_cast<platform::TCodecImage*>(image->Picture()->Graphic());
        while (shown && platform::TCodecImageAccess::ViewDecodeOnItsWay(*shown)) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            image->PaintWindow(image->ClientRect());
        }
    }
    // The large view's left and right halves, inside the picture's 618 x 412 at its top.
    QColor ShownLeft() const { return BackingImageOf(image).pixel(150, 200); }
    QColor ShownRight() const { return BackingImageOf(image).pixel(460, 200); }

    TempDir dir;
    TImage* image = nullptr;
};

// Every raster format the picture container reads from files, written by Qt's writers, by our
// GIF and DNG builders or by the command-line tools people use.
struct RasterFormat {
    const char* extension;
    const char* writer; // Qt's format name, "GIF", "DNG", or the tool's command before its input
    // Icons hold no more than 256 x 256.
    int width;
    int height;
    const char* tool = nullptr; // the program the writer runs, when it runs one
    const char* outputOption = ""; // what the tool wants before its output file
};

const RasterFormat kRasterFormats[]
    = { { "jpg", "JPG", 1200, 800 }, { "png", "PNG", 1200, 800 }, { "gif", "GIF", 1200, 800 },
          { "webp", "WEBP", 1200, 800 }, { "tif", "TIFF", 1200, 800 }, { "bmp", "BMP", 1200, 800 },
          { "ico", "ICO", 256, 170 }, { "heic", "heif-enc -q 90", 1200, 800, "heif-enc", "-o" },
          { "avif", "avifenc", 1200, 800, "avifenc", "-o" }, { "jxl", "cjxl --quiet", 1200, 800, "cjxl" },
          { "dng", "DNG", 1200, 800 } };

void PrintTo(const RasterFormat& format, std::ostream* out)
{
    *out << format.extension;
}

std::string NameOfFormat(const ::testing::TestParamInfo<RasterFormat>& info)
{
    return info.param.extension;
}

// The picture in the format's file; a tool's input is a PNG beside it.
void WriteAs(const std::string& file, const RasterFormat& format, const QImage& image)
{
    const std::string_view writer = format.writer;
    if (writer == "GIF")
        testsupport::WriteBytes(file, codectest::GifOf({ image }));
    else if (writer == "DNG")
        testsupport::WriteBytes(
            file, codectest::MakeDng({ .preview = codectest::SaveWithQt(image, "JPG", 95) }));
    else if (format.tool) {
        const std::string png = file + ".png";
        testsupport::WritePicture(png, "PNG", image);
        codectest::RunTool(std::string(writer) + " '" + png + "' " + format.outputOption + " '" + file + "'");
        std::filesystem::remove(png);
    } else
        testsupport::WritePicture(file, format.writer, image);
}

void WriteTwoColours(const std::string& file, const RasterFormat& format, QColor left, QColor right)
{
    WriteAs(file, format, TwoColours(format.width, format.height, left, right));
}

class EveryRasterFormat : public LargeViewTest, public ::testing::WithParamInterface<RasterFormat> {
protected:
    void SetUp() override
    {
        if (!platform::TPicture::IsRegisteredExtension(GetParam().extension))
            GTEST_SKIP() << "this build does not read ." << GetParam().extension;
        if (GetParam().tool && !codectest::HaveTool(GetParam().tool))
            GTEST_SKIP() << GetParam().tool << " is not installed";
    }
    std::string File(const char* name) const
    {
        return dir.File(name + std::string(".") + GetParam().extension);
    }
};

// Nothing held of it but its thumbnail, a picture selected is decoded from its file at the size
// the view shows it, not in full.
TEST_P(EveryRasterFormat, TheLargeViewDecodesTheFileAtDisplayScale)
{
    const BudgetScope nothingHeld(0);
    const std::string file = File("shown");
    WriteTwoColours(file, GetParam(), Qt::red, Qt::blue);
    ASSERT_FALSE(HasFatalFailure());
    strip->AddImage(file, "");
    strip->SetItemIndex(0);
    image->PaintWindow(image->ClientRect());
    EXPECT_TRUE(IsRed(ShownLeft())) << std::hex << ShownLeft().rgb();
    EXPECT_TRUE(IsBlue(ShownRight())) << std::hex << ShownRight().rgb();
    const auto* shown = dynamic_cast<platform::TCodecImage*>(image->Picture()->Graphic());
    ASSERT_NE(shown, nullptr);
    if (GetParam().width > 618) {
        EXPECT_GE(LastDecodeWidth(*shown), 618);
        EXPECT_LT(LastDecodeWidth(*shown), GetParam().width);
    }
    EXPECT_EQ(TMemoryBudget::Instance().Held(), 0);
}

// With its bytes no longer held, the large view shows the thumbnail enlarged, never the other
// picture, and one error names the file.
TEST_P(EveryRasterFormat, AFileGoneSinceAddedShowsItsThumbnailEnlargedAndNamesTheFile)
{
    const BudgetScope nothingHeld(0);
    for (const bool replaced : { false, true }) {
        SCOPED_TRACE(replaced ? "replaced by another picture" : "deleted");
        strip->ClearMiniaturas();
        const std::string file = File(replaced ? "replaced" : "deleted");
        WriteTwoColours(file, GetParam(), Qt::red, Qt::blue);
        ASSERT_FALSE(HasFatalFailure());
        strip->AddImage(file, "");
        if (replaced)
            WriteTwoColours(file, GetParam(), Qt::green, Qt::green);
        else
            std::filesystem::remove(file);

        strip->SetItemIndex(0);
        std::string error;
        try {
            image->PaintWindow(image->ClientRect());
        } catch (const platform::Exception& e) {
            error = e.Message();
        }
        EXPECT_NE(error.find(file), std::string::npos) << error;
        EXPECT_TRUE(IsRed(ShownLeft())) << std::hex << ShownLeft().rgb();
        EXPECT_TRUE(IsBlue(ShownRight())) << std::hex << ShownRight().rgb();
        // Later paints and selections show the same and say nothing more.
        EXPECT_NO_THROW(image->PaintWindow(image->ClientRect()));
        strip->SetItemIndex(0);
        EXPECT_NO_THROW(image->PaintWindow(image->ClientRect()));
        EXPECT_TRUE(IsRed(ShownLeft()));
    }
}

// What the process's heap holds in live blocks. Under AddressSanitizer its own allocator counts
// them, its shadow and its quarantine of freed blocks apart.
std::size_t LiveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Once the budget is full, each further picture adds its thumbnail, its file's identity and its
// item and view, nothing that grows with the file: a decode kept per picture (1.2 MB here) would
// be twenty times the bound.
TEST_P(EveryRasterFormat, EachPictureKeepsLittleOnceTheBudgetIsFull)
{
    constexpr int kWarmUp = 40;
    constexpr int kMeasured = 200;
    constexpr std::size_t kMostBytesPerPicture = 64 * 1024;
    const BudgetScope small(4 << 20);
    const std::string file = File("noisy");
    WriteAs(file, GetParam(), Noisy(std::min(GetParam().width, 640), std::min(GetParam().height, 480)));
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < kWarmUp; ++i)
        strip->AddImage(file, "");
    const std::size_t before = LiveHeapBytes();
    for (int i = 0; i < kMeasured; ++i)
        strip->AddImage(file, "");
    const std::size_t after = LiveHeapBytes();
    const std::size_t perPicture = after > before ? (after - before) / kMeasured : 0;
    std::printf("figures: %s: %zu bytes per picture\n", GetParam().extension, perPicture);
    EXPECT_LE(perPicture, kMostBytesPerPicture);
    EXPECT_LE(TMemoryBudget::Instance().Held(), 4 << 20);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryRasterFormat, ::testing::ValuesIn(kRasterFormats), NameOfFormat);

bool Near(QColor shown, QColor expected)
{
    return std::abs(shown.red() - expected.red()) <= 4 && std::abs(shown.green() - expected.green()) <= 4
        && std::abs(shown.blue() - expected.blue()) <= 4;
}

// A picture tagged with a colour profile shows in sRGB, in the strip and in the large view.
TEST_F(LargeViewTest, APictureWithAColourProfileIsShownInSrgb)
{
    const QColor stored(40, 160, 90);
    const QColorSpace profile(QColorSpace::DisplayP3);
    const QColor inSrgb = profile.transformationToColorSpace(QColorSpace::SRgb).map(stored);
    ASSERT_FALSE(Near(inSrgb, stored)) << "the profile must tell";
    for (const char* writer : { "PNG", "TIFF", "WEBP" }) {
        SCOPED_TRACE(writer);
        strip->ClearMiniaturas();
        QImage tagged(1200, 800, QImage::Format_RGB32);
        tagged.fill(stored);
        tagged.setColorSpace(profile);
        const std::string file = dir.File("tagged." + QString(writer).toLower().toStdString());
        testsupport::WritePicture(file, writer, tagged);
        strip->AddImage(file, "");
        TPanelImagen* view = strip->GetPanel(0);
        view->PaintWindow(view->ClientRect());
        EXPECT_TRUE(Near(BackingImageOf(view).pixel(30, 30), inSrgb))
            << std::hex << BackingImageOf(view).pixel(30, 30);
        strip->SetItemIndex(0);
        image->PaintWindow(image->ClientRect());
        EXPECT_TRUE(Near(ShownLeft(), inSrgb)) << std::hex << ShownLeft().rgb();
    }
}

// A Display P3 picture in the strip: its thumbnail is lcms2's sRGB rendering of it (jpgicc for
// the JPEG, tificc for a TIFF of the same pixels), and the same picture untagged is shown as stored.
struct TaggedInTheStrip {
    const char* writer;
    const char* extension;
};

void PrintTo(const TaggedInTheStrip& row, std::ostream* out)
{
    *out << row.extension;
}

class TaggedPictureInTheStrip : public LargeViewTest, public ::testing::WithParamInterface<TaggedInTheStrip> {
protected:
    void SetUp() override
    {
        for (const char* tool : { "jpgicc", "tificc" })
            if (!codectest::HaveTool(tool))
                GTEST_SKIP() << tool << " is not installed (liblcms2-utils)";
    }

    // The thumbnail's colour where the picture shows, for a file of one colour.
    QColor ThumbnailColour(const std::string& file)
    {
        strip->ClearMiniaturas();
        strip->AddImage(file, "");
        TPanelImagen* view = strip->GetPanel(0);
        view->PaintWindow(view->ClientRect());
        return BackingImageOf(view).pixel(30, 30);
    }
};

TEST_P(TaggedPictureInTheStrip, ShowsLcmsRenderingAndUntaggedAsStored)
{
    const TaggedInTheStrip& row = GetParam();
    const QColor stored(30, 200, 60);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(stored);
    const std::string tagged = dir.File(std::string("tagged.") + row.extension),
                      plain = dir.File(std::string("plain.") + row.extension),
                      reference = dir.File(std::string("reference.") + row.extension);
    codectest::SaveTagged(picture, QColorSpace::DisplayP3, tagged, row.writer);
    testsupport::WritePicture(plain, row.writer, picture);
    if (std::string_view(row.writer) == "JPG")
        codectest::RunTool("jpgicc -q 100 '" + tagged + "' '" + reference + "'");
    else {
        const std::string tiff = dir.File("tagged-copy.tif");
        codectest::SaveTagged(picture, QColorSpace::DisplayP3, tiff, "TIFF");
        codectest::RunTool("tificc '" + tiff + "' '" + reference + "'");
    }
    ASSERT_FALSE(HasFatalFailure());
    const QColor expected = QImage(QString::fromStdString(reference)).pixel(10, 10);
    ASSERT_FALSE(Near(expected, stored)) << "the profile must tell";
    const QColor shown = ThumbnailColour(tagged);
    EXPECT_TRUE(Near(shown, expected)) << std::hex << shown.rgb() << " against lcms2's " << expected.rgb();
    const QColor shownPlain = ThumbnailColour(plain);
    EXPECT_TRUE(Near(shownPlain, stored)) << std::hex << shownPlain.rgb();
}

INSTANTIATE_TEST_SUITE_P(Formats, TaggedPictureInTheStrip,
    ::testing::Values(TaggedInTheStrip { "JPG", "jpg" }, TaggedInTheStrip { "PNG", "png" },
        TaggedInTheStrip { "TIFF", "tif" }),
    [](const auto& info) { return std::string(info.param.extension); });

// The most the memory budget had reserved at once while Run ran.
long long MostReservedDuring(const std::function<void()>& Run)
{
    std::atomic<bool> done { false };
    std::atomic<long long> mostReserved { 0 };
    std::thread watch([&] {
        while (!done) {
            mostReserved = std::max(mostReserved.load(), TMemoryBudget::Instance().Reserved());
            std::this_thread::yield();
        }
    });
    Run();
    done = true;
    watch.join();
    return mostReserved;
}

// Pictures prepared on four threads within a budget that holds one of their decodes at a time:
// each waits for room, all arrive, and what is reserved never goes past the budget.
TEST_F(LargeViewTest, DecodesBeyondTheBudgetWaitForRoomAndAllArrive)
{
    const int previousLimit = platform::TThumbnailFill::ThreadLimit();
    platform::TThumbnailFill::SetThreadLimit(4);
    // Reading one of these files (2.9 MB as Qt writes them) and decoding it (3.8 MB) fit once.
    constexpr long long kCapacity = 10 << 20;
    const BudgetScope small(kCapacity);
    for (int i = 0; i < 12; ++i)
        testsupport::WritePicture(
            dir.File("p" + std::to_string(i) + ".png"), "PNG", TwoColours(1200, 800, Qt::red, Qt::blue));
    strip->FolderMasks()->Clear();
    strip->FolderMasks()->Add("*.png");
    const long long mostReserved = MostReservedDuring([&] {
        strip->AddFolder(dir.Path());
        strip->WaitForThumbnails();
    });
    platform::TThumbnailFill::SetThreadLimit(previousLimit);
    EXPECT_EQ(strip->Count(), 12);
    EXPECT_GT(mostReserved, 0);
    EXPECT_LE(mostReserved, kCapacity);
    EXPECT_EQ(TMemoryBudget::Instance().Reserved(), 0);
}

// A picture whose first bytes do not tell what its decode takes (an AVIF's boxes reach past them)
// is reserved for by its whole file, so that decodes side by side stay within the budget: never
// less than its decoded pixels, where a guess from the file's size would reserve a tenth of them.
TEST_F(LargeViewTest, APictureWhoseHeadDoesNotTellItsDecodeIsReservedForByItsWholeFile)
{
    if (std::system("command -v convert >/dev/null && command -v avifenc >/dev/null") != 0)
        GTEST_SKIP() << "needs ImageMagick's convert and avifenc";
    const std::string source = dir.File("noisy.png"), file = dir.File("noisy.avif");
    ASSERT_EQ(std::system(("convert -size 3000x2000 gradient:red-blue -attenuate 0.6 +noise Gaussian '"
                  + source + "' && avifenc -s 9 --min 20 --max 40 '" + source + "' '" + file + "' >/dev/null")
                              .c_str()),
        0);
    std::filesystem::remove(source);
    ASSERT_GT(std::filesystem::file_size(file), 64u * 1024);
    constexpr long long kDecodedPixels = 3000LL * 2000 * 4;
    ASSERT_LT(static_cast<long long>(std::filesystem::file_size(file)) * 16, kDecodedPixels);

    const int previousLimit = platform::TThumbnailFill::ThreadLimit();
    platform::TThumbnailFill::SetThreadLimit(2);
    strip->FolderMasks()->Clear();
    strip->FolderMasks()->Add("*.avif");
    const long long mostReserved = MostReservedDuring([&] {
        strip->AddFolder(dir.Path());
        strip->WaitForThumbnails();
    });
    platform::TThumbnailFill::SetThreadLimit(previousLimit);
    EXPECT_EQ(strip->Count(), 1);
    EXPECT_GE(mostReserved, kDecodedPixels);
}

// Through the window's paint and the application's guard: one error box, not one per paint.
TEST_F(LargeViewTest, AVanishedFileShowsOneErrorBoxWhateverThePaints)
{
    const BudgetScope nothingHeld(0);
    testsupport::ScriptedDialogsScope dialogs;
    const std::string file = dir.File("vanished.jpg");
    WriteJpeg(file, TwoColours(1200, 800, Qt::red, Qt::blue));
    strip->AddImage(file, "");
    std::filesystem::remove(file);
    strip->SetItemIndex(0);
    image->Widget()->show();
    for (int paint = 0; paint < 3; ++paint) {
        image->Widget()->repaint();
        QApplication::processEvents();
    }
    const auto boxes = dialogs->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text.find(file), std::string::npos) << boxes[0].Text;
    EXPECT_TRUE(IsRed(ShownLeft()));
}

// Just after intake the decode the thumbnail was made from is still held: when it covers the
// view, selecting decodes nothing. With nothing held the view decodes at its own scale.
TEST_F(LargeViewTest, SelectingReusesAHeldDecodeThatCoversTheView)
{
    const std::string file = dir.File("wide.jpg");
    // At 1/8 this is 640 x 360, enough for the 618 x 347 it takes in the view.
    WriteJpeg(file, TwoColours(5120, 2880, Qt::red, Qt::blue), true);
    for (const bool held : { true, false }) {
        const BudgetScope budget(held ? TMemoryBudget::kDefaultCapacity : 0);
        strip->ClearMiniaturas();
        strip->AddFolder(dir.Path());
        strip->WaitForThumbnails();
        const long before = platform::JpegDecodeCount();
        strip->SetItemIndex(0);
        PaintTheLargeView();
        EXPECT_EQ(platform::JpegDecodeCount() - before, held ? 0 : 1) << (held ? "held" : "nothing held");
        EXPECT_TRUE(IsRed(ShownLeft()) && IsBlue(ShownRight()));
    }
}

// Whether a picture arrives alone or with a folder, it keeps one thumbnail of the views' size,
// compact, and nothing else of its file once the budget lets go.
TEST_F(LargeViewTest, APictureKeepsACompactThumbnailOfTheViewsSizeHoweverItArrives)
{
    const BudgetScope nothingHeld(0);
    WriteJpeg(dir.File("noisy.jpg"), Noisy(2000, 1500));
    strip->AddImage(dir.File("noisy.jpg"), "");
    strip->AddFolder(dir.Path());
    strip->WaitForThumbnails();
    ASSERT_EQ(strip->Count(), 2);
    const auto* alone = dynamic_cast<TJPEGImage*>(strip->GetPanel(0)->GetPicture()->Graphic());
    const auto* bulk = dynamic_cast<TJPEGImage*>(strip->GetPanel(1)->GetPicture()->Graphic());
    ASSERT_TRUE(alone && bulk);
    for (const TJPEGImage* jpeg : { alone, bulk }) {
        EXPECT_EQ(ThumbnailSize(*jpeg).width(), 116);
        EXPECT_EQ(ThumbnailSize(*jpeg).height(), strip->GetPanel(0)->Height() - 4);
        EXPECT_LE(ThumbnailBytes(*jpeg), 16u * 1024);
    }
    EXPECT_EQ(TMemoryBudget::Instance().Held(), 0);
    const long before = platform::JpegDecodeCount();
    for (int i = 0; i < 2; ++i)
        strip->GetPanel(i)->PaintWindow(strip->GetPanel(i)->ClientRect());
    EXPECT_EQ(platform::JpegDecodeCount() - before, 0) << "drawn from the thumbnail alone";
    EXPECT_TRUE(BackingImageOf(strip->GetPanel(0)) == BackingImageOf(strip->GetPanel(1)));
}

} // namespace

namespace {

// What a view keeps of its last paint is for showing it: only the views painted last keep their
// pixels, so that scrolling through thousands of pictures leaves none behind for each.
TEST_F(StripTest, OnlyTheViewsPaintedLastKeepTheirPixels)
{
    strip->SetBounds(0, 0, 700, 118);
    strip->SetMiniaturaWidth(120);
    AddItems(600);
    for (int i = 0; i < strip->Count(); ++i)
        strip->GetPanel(i)->PaintWindow(strip->GetPanel(i)->ClientRect());
    int keeping = 0;
    for (int i = 0; i < strip->Count(); ++i)
        keeping += BackingImageOf(strip->GetPanel(i)).isNull() ? 0 : 1;
    EXPECT_GE(keeping, 30) << "more than a screen's worth";
    EXPECT_LE(keeping, 300);
    EXPECT_TRUE(BackingImageOf(strip->GetPanel(0)).isNull());
    EXPECT_FALSE(BackingImageOf(strip->GetPanel(599)).isNull());
    strip->GetPanel(0)->PaintWindow(strip->GetPanel(0)->ClientRect());
    EXPECT_EQ(PixelAt(strip->GetPanel(0), 1, 1), platform::clBlack) << "the frame drawn anew";
}

} // namespace
