// A strip that uses the desktop's shared thumbnail cache: a folder opened again is drawn from the
// cache without decoding, looks as it did, and still tells each picture's size; what the cache
// cannot stand in for (a bigger view, a changed file, a damaged one) loads as without it.
#include "BackingImage_p.h"
#include "CodecImage_p.h"
#include "StripFixture.h"

#include "CacheFiles.h"
#include "Jpeg.h"
#include "MemoryBudget_p.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "ThumbnailCache_p.h"
#include "ThumbnailFill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace striptest;
using cachetest::CacheHome;
using platform::Exception;
using platform::TJPEGImage;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

struct Photo {
    const char* name;
    int width, height;
    QRgb colour;
};
// A 4:3 photo, a 16:9 one, a portrait and one smaller than a view.
const Photo kPhotos[] = {
    { "a.jpg", 1000, 750, qRgb(200, 30, 30) },
    { "sub/b.jpg", 1600, 900, qRgb(30, 200, 30) },
    { "sub/c.jpg", 600, 800, qRgb(30, 30, 200) },
    { "d.jpg", 90, 60, qRgb(200, 200, 30) },
};
constexpr int kPhotoCount = std::size(kPhotos);

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8
        && std::abs(qBlue(a) - qBlue(b)) <= 8;
}

QRgb FromColor(platform::TColor colour)
{
    return qRgb(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
}

// The colour in the middle of a view's picture, as it is painted.
QRgb ViewColour(TPanelImagen* view)
{
    view->PaintWindow(view->ClientRect());
    return BackingImageOf(view).pixel(view->Width() / 2, view->Height() / 2);
}

// A view's picture as it is painted.
QImage ViewPixels(TPanelImagen* view)
{
    view->PaintWindow(view->ClientRect());
    return BackingImageOf(view).copy();
}

std::size_t FilesIn(const std::string& folder)
{
    std::error_code error;
    std::size_t count = 0;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error))
        ++count;
    return count;
}

void SetModified(const std::string& path, time_t seconds)
{
    const timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class StripThumbnailCache : public ::testing::TestWithParam<int> {
protected:
    StripThumbnailCache()
    {
        previousLimit = platform::TThumbnailFill::ThreadLimit();
        platform::TThumbnailFill::SetThreadLimit(GetParam());
        for (const Photo& photo : kPhotos)
            testsupport::WritePicture(dir.File(photo.name), "JPG", photo.width, photo.height, photo.colour);
        testsupport::WritePicture(dir.File("e.bmp"), "BMP", 40, 30, Qt::white);
    }
    ~StripThumbnailCache() override { platform::TThumbnailFill::SetThreadLimit(previousLimit); }

    // A strip of the demo's size; as a component it is freed with the test.
    TPanelMiniaturas* NewStrip(bool useCache = true, int miniaturaWidth = 120, int height = 118)
    {
        auto* strip = new TPanelMiniaturas(owner.get());
        strip->SetBounds(0, 0, 700, height);
        strip->SetMiniaturaWidth(miniaturaWidth);
        strip->SetUseThumbnailCache(useCache);
        return strip;
    }
    // A folder's intake with its thumbnails made.
    static void Fill(TPanelMiniaturas* strip, const std::string& folder)
    {
        strip->AddFolder(folder);
        strip->WaitForThumbnails();
    }
    // Decodes one strip's intake makes.
    template <typename F> long DecodesOf(F&& intake)
    {
        const long before = platform::JpegDecodeCount();
        intake();
        return platform::JpegDecodeCount() - before;
    }
    std::string Normal() const { return home.Path() + "/thumbnails/normal"; }
    std::string Large() const { return home.Path() + "/thumbnails/large"; }

    CacheHome home;
    TempDir dir;
    std::unique_ptr<platform::TComponent> owner = std::make_unique<platform::TComponent>(nullptr);
    int previousLimit = 0;
};

} // namespace

TEST_P(StripThumbnailCache, IsOffUnlessAsked)
{
    TPanelMiniaturas* strip = NewStrip(false);
    EXPECT_FALSE(TPanelMiniaturas(nullptr).UseThumbnailCache());
    Fill(strip, dir.Path());
    strip->AddImage(dir.File("a.jpg"), "");
    EXPECT_EQ(strip->Count(), kPhotoCount + 2);
    EXPECT_FALSE(fs::exists(home.Path() + "/thumbnails"));
}

TEST_P(StripThumbnailCache, AFolderOpenedAgainIsDrawnFromTheCacheAsBefore)
{
    TPanelMiniaturas* first = NewStrip();
    Fill(first, dir.Path());
    EXPECT_EQ(FilesIn(Normal()), std::size_t(kPhotoCount + 1)) << "one entry per picture, the bitmap's too";
    EXPECT_FALSE(fs::exists(Large())) << "the views fit the normal entries";

    TPanelMiniaturas* second = NewStrip();
    EXPECT_EQ(DecodesOf([&] { Fill(second, dir.Path()); }), 0);
    ASSERT_EQ(second->Count(), first->Count());
    for (int i = 0; i < second->Count(); ++i) {
        TPicture* picture = second->GetPanel(i)->GetPicture();
        EXPECT_EQ(picture->Width(), first->GetPanel(i)->GetPicture()->Width()) << i;
        EXPECT_EQ(picture->Height(), first->GetPanel(i)->GetPicture()->Height()) << i;
        EXPECT_EQ(ViewColour(second->GetPanel(i)), ViewColour(first->GetPanel(i))) << i;
    }
    EXPECT_EQ(DecodesOf([&] {
        for (int i = 0; i < second->Count(); ++i)
            ViewColour(second->GetPanel(i));
    }),
        0)
        << "painting needs no decode either";
}

TEST_P(StripThumbnailCache, ASecondOpeningShowsTheFirstOnesThumbnailsWithoutReadingTheEntriesPixels)
{
    TPanelMiniaturas* first = NewStrip();
    Fill(first, dir.Path());
    // Entries whose pixels say otherwise: only the thumbnails kept beside them look like the first's.
    for (const Photo& photo : kPhotos) {
        const std::string entry = home.Entry(dir.File(photo.name));
        testsupport::WriteBytes(entry, cachetest::Repainted(testsupport::ReadBytes(entry), qRgb(0, 0, 0)));
    }

    TPanelMiniaturas* second = NewStrip();
    EXPECT_EQ(DecodesOf([&] { Fill(second, dir.Path()); }), 0);
    ASSERT_EQ(second->Count(), first->Count());
    for (int i = 0; i < second->Count(); ++i) {
        TPicture* picture = second->GetPanel(i)->GetPicture();
        EXPECT_EQ(picture->Width(), first->GetPanel(i)->GetPicture()->Width()) << i;
        EXPECT_EQ(ViewPixels(second->GetPanel(i)), ViewPixels(first->GetPanel(i))) << i;
    }

    // A strip of another size has no thumbnail kept for it: it shows the entries' pixels.
    TPanelMiniaturas* other = NewStrip(true, 100);
    Fill(other, dir.Path());
    int jpegs = 0;
    for (int i = 0; i < other->Count(); ++i)
        if (dynamic_cast<TJPEGImage*>(other->GetPanel(i)->GetPicture()->Graphic())) {
            ++jpegs;
            EXPECT_TRUE(Near(ViewColour(other->GetPanel(i)), qRgb(0, 0, 0))) << i;
        }
    EXPECT_EQ(jpegs, kPhotoCount);
}

TEST_P(StripThumbnailCache, AKeptThumbnailThatDoesNotDecodeIsMadeAgainFromTheFile)
{
    const std::string file = dir.File("a.jpg");
    TPanelMiniaturas* first = NewStrip();
    first->AddImage(file, "");
    const auto* jpeg = dynamic_cast<TJPEGImage*>(first->GetPanel(0)->GetPicture()->Graphic());
    ASSERT_TRUE(jpeg);
    const QSize size = ThumbnailSize(*jpeg);
    // Of the right size as far as its header tells, in another colour, and cut off in its data;
    // in an entry that is black too.
    QImage black(size, QImage::Format_RGB32);
    black.fill(Qt::black);
    const std::string whole = codectest::SaveWithQt(black, "JPG");
    const codectest::JpegSegment scan = codectest::SegmentsOf(whole, codectest::kSOS).front();
    const platform::thumbnails::TKeptThumbnail cut { whole.substr(0, (scan.headerEnd + scan.end) / 2), size };
    platform::TFileStamp stamp;
    ASSERT_TRUE(platform::StampFile(file, stamp));
    fs::remove(home.Entry(file));
    ASSERT_TRUE(platform::thumbnails::Store(
        file, stamp, black.scaled(1000, 750), 1000, 750, size.width(), size.height(), cut));

    TPanelMiniaturas* second = NewStrip();
    EXPECT_EQ(DecodesOf([&] { second->AddImage(file, ""); }), 0) << "the kept thumbnail is taken as it is";
    QRgb shown = 0;
    EXPECT_EQ(DecodesOf([&] { shown = ViewColour(second->GetPanel(0)); }), 1)
        << "the thumbnail is made again from the file when it fails";
    EXPECT_TRUE(Near(shown, qRgb(200, 30, 30)));
    EXPECT_EQ(DecodesOf([&] { ViewColour(second->GetPanel(0)); }), 0) << "once";
}

TEST_P(StripThumbnailCache, AWiderViewIsDrawnFromTheEntriesOfItsSize)
{
    // Views of about 196 x 160 pixels are more than the normal box and within the large one;
    // views of about 396 x 310 are within the x-large one.
    for (const auto& [width, folder] : { std::pair(200, "large"), std::pair(400, "x-large") }) {
        Fill(NewStrip(true, width, width), dir.Path());
        EXPECT_EQ(FilesIn(home.Path() + "/thumbnails/" + folder), std::size_t(kPhotoCount - 1))
            << folder << ": all but the photo smaller than a normal entry";
        TPanelMiniaturas* strip = NewStrip(true, width, width);
        TPanelMiniaturas* reference = NewStrip(false, width, width);
        EXPECT_EQ(DecodesOf([&] { Fill(strip, dir.Path()); }), 0) << folder;
        Fill(reference, dir.Path());
        for (int i = 0; i < strip->Count(); ++i)
            EXPECT_TRUE(Near(ViewColour(strip->GetPanel(i)), ViewColour(reference->GetPanel(i)))) << i;
    }
}

// Another program's entry with the two keys it must have: drawn as it is, left as it is, and the
// picture's size read from the file's header, with nothing decoded.
TEST_P(StripThumbnailCache, AnotherProgramsMinimalEntryIsUsedAndLeftAsItIs)
{
    const std::string file = dir.File("a.jpg");
    struct stat info { };
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    QImage entry(128, 96, QImage::Format_RGB32);
    entry.fill(qRgb(30, 30, 220));
    entry.setText("Thumb::URI", QString::fromStdString(platform::thumbnails::FileUri(file)));
    entry.setText("Thumb::MTime", QString::number(info.st_mtime));
    const std::string path = home.Entry(file);
    fs::create_directories(fs::path(path).parent_path());
    chmod(fs::path(path).parent_path().parent_path().c_str(), 0700);
    chmod(fs::path(path).parent_path().c_str(), 0700);
    ASSERT_TRUE(entry.save(QString::fromStdString(path), "PNG"));
    const std::string written = testsupport::ReadBytes(path);

    TPanelMiniaturas* strip = NewStrip();
    EXPECT_EQ(DecodesOf([&] { strip->AddImage(file, ""); }), 0);
    EXPECT_EQ(strip->GetPanel(0)->GetPicture()->Width(), 1000);
    EXPECT_EQ(strip->GetPanel(0)->GetPicture()->Height(), 750);
    EXPECT_TRUE(Near(ViewColour(strip->GetPanel(0)), qRgb(30, 30, 220)));
    EXPECT_EQ(testsupport::ReadBytes(path), written);
}

TEST_P(StripThumbnailCache, ASingleFileIsTakenFromTheCacheAndReadOnlyForALargerView)
{
    const std::string file = dir.File("sub/b.jpg");
    NewStrip()->AddImage(file, "");
    TPanelMiniaturas* strip = NewStrip();
    EXPECT_EQ(DecodesOf([&] { strip->AddImage(file, "x"); }), 0);
    TPicture* picture = strip->GetPanel(0)->GetPicture();
    EXPECT_EQ(picture->Width(), 1600);
    EXPECT_EQ(picture->Height(), 900);
    EXPECT_TRUE(Near(ViewColour(strip->GetPanel(0)), qRgb(30, 200, 30)));

    platform::TPicture copy;
    copy.Assign(picture);

    // The large view wants more than the entry: the file is read and decoded for it.
    platform::TBitmap large;
    large.SetWidth(800);
    large.SetHeight(450);
    EXPECT_EQ(
        DecodesOf([&] { large.Canvas()->StretchDraw(platform::Rect(0, 0, 800, 450), picture->Graphic()); }),
        1);
    EXPECT_TRUE(Near(FromColor(large.Canvas()->Pixels(400, 225)), qRgb(30, 200, 30)));

    // A file changed since, once nothing of it is held, is an error that names it, never a
    // picture of its other version.
    platform::TMemoryBudget& budget = platform::TMemoryBudget::Instance();
    const long long capacity = budget.Capacity();
    budget.SetCapacity(0);
    testsupport::WritePicture(file, "JPG", 1600, 900, qRgb(0, 0, 0));
    SetModified(file, 1'600'000'000);
    try {
        large.Canvas()->StretchDraw(platform::Rect(0, 0, 800, 450), copy.Graphic());
        ADD_FAILURE() << "the changed file was drawn";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
    }
    budget.SetCapacity(capacity);
}

TEST_P(StripThumbnailCache, AChangedFileIsDecodedAnewAndItsEntryReplaced)
{
    const std::string folder = dir.File("changed");
    const std::string file = dir.File("changed/a.jpg");
    testsupport::WritePicture(file, "JPG", 2000, 1500, qRgb(200, 30, 30));
    Fill(NewStrip(), folder);
    testsupport::WritePicture(file, "JPG", 2000, 1500, qRgb(20, 20, 20));
    SetModified(file, 1'600'000'000);

    TPanelMiniaturas* strip = NewStrip();
    EXPECT_EQ(DecodesOf([&] { Fill(strip, folder); }), 1);
    EXPECT_TRUE(Near(ViewColour(strip->GetPanel(0)), qRgb(20, 20, 20)));
    EXPECT_EQ(QImage(QString::fromStdString(home.Entry(file)), "png").text("Thumb::MTime"), "1600000000");
    TPanelMiniaturas* again = NewStrip();
    EXPECT_EQ(DecodesOf([&] { again->AddImage(file, ""); }), 0);
    EXPECT_TRUE(Near(ViewColour(again->GetPanel(0)), qRgb(20, 20, 20)));
}

TEST_P(StripThumbnailCache, AFileThatCannotBeShownFailsAsWithoutTheCacheAndLeavesNoEntry)
{
    const std::string bad = dir.File("bad/broken.jpg");
    const std::string whole = testsupport::ReadBytes(dir.File("a.jpg"));
    testsupport::WriteBytes(bad, whole.substr(0, whole.size() / 2));
    // Raised by the intake, or told once its thumbnails are made.
    const auto ErrorOf = [](auto&& intake) {
        std::string told = "no error";
        const auto previous = platform::Application->OnException;
        platform::Application->OnException = [&](TObject*, const std::exception& e) { told = e.what(); };
        try {
            intake();
        } catch (const Exception& e) {
            told = e.Message();
        }
        platform::Application->OnException = previous;
        return told;
    };
    const std::string expected = ErrorOf([&] { NewStrip(false)->AddImage(bad, ""); });
    ASSERT_NE(expected, "no error");
    const std::string expectedFolder = ErrorOf([&] { Fill(NewStrip(false), dir.File("bad")); });
    EXPECT_NE(expectedFolder.find(bad), std::string::npos) << expectedFolder;

    // The user is told every time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TPanelMiniaturas* strip = NewStrip();
        EXPECT_EQ(ErrorOf([&] { strip->AddImage(bad, ""); }), expected) << attempt;
        EXPECT_EQ(ErrorOf([&] { Fill(strip, dir.File("bad")); }), expectedFolder) << attempt;
        // The folder's file keeps its place, marked broken.
        EXPECT_EQ(strip->Count(), 1);
    }
    EXPECT_FALSE(fs::exists(home.Entry(bad)));
    EXPECT_FALSE(fs::exists(home.Path() + "/thumbnails/fail"));
}

TEST_P(StripThumbnailCache, AViewLargerThanTheEntriesIsDecodedAsWithoutTheCache)
{
    // Views of about 1100 x 1000 pixels, more than the largest entry's box.
    const std::string folder = dir.File("sub");
    Fill(NewStrip(), folder);
    TPanelMiniaturas* wide = NewStrip(true, 1100, 1030);
    TPanelMiniaturas* reference = NewStrip(false, 1100, 1030);
    const long decodes = DecodesOf([&] { Fill(wide, folder); });
    EXPECT_EQ(decodes, DecodesOf([&] { Fill(reference, folder); }));
    EXPECT_GT(decodes, 0);
    ASSERT_EQ(wide->Count(), 2);
    for (int i = 0; i < wide->Count(); ++i)
        EXPECT_TRUE(Near(ViewColour(wide->GetPanel(i)), ViewColour(reference->GetPanel(i)))) << i;
}

// Entries of a folder this user may not write to are still used, and the rest still drawn. Run
// as root, the test runs itself again as nobody, for whom the folder's mode counts.
TEST_P(StripThumbnailCache, AReadOnlyCacheFolderStillServesAndTheRestIsStillDrawn)
{
    if (geteuid() == 0) {
        testsupport::ExpectPassesAsNobody();
        return;
    }
    NewStrip()->AddImage(dir.File("a.jpg"), "");
    ASSERT_EQ(FilesIn(Normal()), 1u);
    ASSERT_EQ(chmod(Normal().c_str(), 0500), 0);
    ASSERT_EQ(mkdir(Large().c_str(), 0500), 0);

    TPanelMiniaturas* strip = NewStrip();
    TPanelMiniaturas* reference = NewStrip(false);
    // The photo with an entry is not decoded; nothing can be written, and nothing fails.
    const long decodes = DecodesOf([&] { Fill(strip, dir.Path()); });
    EXPECT_LT(decodes, DecodesOf([&] { Fill(reference, dir.Path()); }));
    ASSERT_EQ(strip->Count(), kPhotoCount + 1);
    for (int i = 0; i < strip->Count(); ++i)
        EXPECT_TRUE(Near(ViewColour(strip->GetPanel(i)), ViewColour(reference->GetPanel(i)))) << i;
    EXPECT_EQ(FilesIn(Normal()), 1u);
    EXPECT_EQ(FilesIn(Large()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, StripThumbnailCache, ::testing::Values(1, 4),
    [](const auto& info) { return info.param == 1 ? std::string("LoadingThreadOnly") : "Workers"; });
