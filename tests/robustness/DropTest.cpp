// Drops from the file manager that are not all local files: web addresses and other URLs, a
// file URL naming another host, percent-encoded bytes that are not UTF-8, and a hundred
// thousand paths at once. The valid files are taken; the rest make the intake's one error.

#include "PictureSamples.h"
#include "RealDrop.h"
#include "ShellApi_p.h"

#include "ScriptedDialogs.h"
#include "ShellApi.h"
#include "TestFiles.h"
#include "UPanelMiniaturas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace robustness {
namespace {

using testsupport::TempDir;

class DropTest : public testing::Test {
protected:
    DropTest()
    {
        strip.SetOnAddedImage([this](const std::string& name) { added.push_back(name); });
        platform::Application->SetTitle("Miniaturas");
    }
    ~DropTest() override { EXPECT_EQ(platform::LiveDropHandles(), 0); }

    std::string Picture(const std::string& name)
    {
        const std::string path = dir.File(name);
        testsupport::WriteBytes(path, SamplesOf(PictureFormat::Jpeg).front().bytes);
        return path;
    }
    // The one error box a drop ended in.
    std::string OnlyBox()
    {
        const auto boxes = dialogs->Boxes();
        EXPECT_EQ(boxes.size(), 1u);
        if (boxes.empty())
            return "";
        EXPECT_EQ(boxes[0].Caption, "Miniaturas");
        EXPECT_EQ(boxes[0].Kind, platform::mtError);
        return boxes[0].Text;
    }

    TempDir dir;
    testsupport::ScriptedDialogsScope dialogs;
    miniaturas::TPanelMiniaturas strip { nullptr };
    std::vector<std::string> added;
};

// A file URL on another host names a file there, never the local file of the same path.
TEST_F(DropTest, UrlsThatNameNoLocalFileAreReported)
{
    const std::string local = Picture("local.jpg");
    const std::string samePathElsewhere = Picture("elsewhere.jpg");
    const QList<QUrl> urls { QUrl("https://example.org/photo.jpg"), LocalFileUrl(local),
        QUrl("ftp://example.org/pub/drawing.wmf"),
        QUrl("file://otherhost" + QString::fromStdString(samePathElsewhere)),
        QUrl("mailto:someone@example.org"), QUrl("data:image/jpeg;base64," + QString(5000, 'A')),
        QUrl("file://localhost" + QString::fromStdString(local)) };
    EXPECT_TRUE(DropUrls(strip, urls));
    EXPECT_EQ(added, (std::vector<std::string> { local, local }));
    const std::string box = OnlyBox();
    EXPECT_EQ(box.substr(0, box.find('\n', box.find('\n') + 1)),
        "5 files could not be added:\n\"https://example.org/photo.jpg\": Cannot open file "
        "\"https://example.org/photo.jpg\". Not a local file");
}

TEST_F(DropTest, EachRefusedUrlHasItsOwnClearReason)
{
    const std::string elsewhere = Picture("elsewhere.jpg");
    struct Case {
        QUrl url;
        std::string message;
    };
    const std::string longUrl = "data:image/jpeg;base64," + std::string(5000, 'A');
    const Case cases[] = {
        { QUrl("file://otherhost" + QString::fromStdString(elsewhere)),
            "Cannot add \"file://otherhost" + elsewhere + "\": Cannot open file \"file://otherhost"
                + elsewhere + "\". Not a local file." },
        { QUrl("smb://server/share/photo.bmp"),
            "Cannot add \"smb://server/share/photo.bmp\": Cannot open file \"smb://server/share/photo.bmp\". "
            "Not a "
            "local file." },
        { QUrl("https://example.org/page"),
            "Cannot add \"https://example.org/page\": Unknown picture file extension (.)" },
        // Shown cut to a readable length.
        { QUrl(QString::fromStdString(longUrl)),
            "Cannot add \"" + longUrl.substr(0, 256) + "...\": Unknown picture file extension (.)" },
    };
    for (const Case& row : cases) {
        dialogs->shown.clear();
        EXPECT_TRUE(DropUrls(strip, { row.url }));
        EXPECT_EQ(OnlyBox(), row.message);
    }
    EXPECT_EQ(strip.Count(), 0);
}

// Percent-encoded bytes arrive as the bytes they encode: the file with that name is taken, and
// a missing one is reported by its bytes.
TEST_F(DropTest, PercentEncodedBytesThatAreNotUtf8)
{
    const std::string latin1 = Picture("caf\xe9.jpg");
    const std::string missing = dir.Path() + "/\xff\xfe.jpg";
    EXPECT_TRUE(
        DropUrls(strip, { QUrl::fromEncoded(LocalFileUrl(missing).toEncoded()), LocalFileUrl(latin1) }));
    EXPECT_EQ(added, (std::vector<std::string> { latin1 }));
    EXPECT_EQ(OnlyBox(),
        "Cannot add \"" + missing + "\": Cannot open file \"" + missing + "\". No such file or directory.");
}

// A hundred thousand paths in one drop, the pictures among them scattered: all pictures in,
// one error for the rest.
TEST_F(DropTest, AHundredThousandPaths)
{
    constexpr int kPaths = 100'000;
    constexpr int kEvery = 10'000;
    std::vector<std::string> paths, pictures;
    for (int i = 0; i < kPaths; ++i) {
        if (i % kEvery == kEvery / 2)
            pictures.push_back(paths.emplace_back(Picture("picture-" + std::to_string(i) + ".jpg")));
        else
            paths.push_back(dir.Path() + "/missing-" + std::to_string(i) + ".jpg");
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        strip.Perform(
            platform::WM_DROPFILES, reinterpret_cast<std::uintptr_t>(platform::NewDropHandle(paths)), 0);
        strip.WaitForThumbnails();
        ADD_FAILURE() << "the drop raised nothing";
    } catch (const miniaturas::EIntakeError& error) {
        EXPECT_EQ(error.FailedCount(), kPaths - static_cast<int>(pictures.size()));
        EXPECT_EQ(error.FirstFile(), paths[0]);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(added, pictures);
    std::printf("figures: drop of %d paths: %zu pictures taken, %zu reported, %.0f ms\n", kPaths,
        added.size(), paths.size() - added.size(), seconds * 1000);
}

} // namespace
} // namespace robustness
