#include "StripFixture.h"

#include "ScriptedDialogs.h"
#include "ShellApi.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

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
    }
    // The intake error a call raises ("" when none).
    template <typename F>
    std::string IntakeError(F&& call)
    {
        try {
            call();
        } catch (const EIntakeError& e) {
            return e.Message();
        }
        return "";
    }

    TempDir dir;
    std::vector<std::string> added;
};

} // namespace

TEST_F(IntakeTest, AFolderTreeArrivesGroupedByMaskDepthFirst)
{
    Picture("a.jpg");
    Picture("b.bmp", "BMP");
    Picture("sub/c.jpg");
    Picture("sub/deeper/d.jpg");
    Picture("z/e.bmp", "BMP");
    for (const std::string& root : {dir.Path(), dir.Path() + "/"}) {
        strip->ClearMiniaturas();
        added.clear();
        strip->AddFolder(root);
        EXPECT_EQ(Relative(),
                  (std::vector<std::string>{"a.jpg", "sub/c.jpg", "sub/deeper/d.jpg", "b.bmp", "z/e.bmp"}))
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
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.jpg", "UPPER.JPG"}));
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
    strip->AddFolder(dir.Path());
    std::vector<std::string> names = Relative();
    const bool rootReadsEverything = ::access(dir.File("locked/c.jpg").c_str(), R_OK) == 0;
    // Each real folder once: sub/b.jpg comes through one of its two names only.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find("b.jpg") != n.npos; }),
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
    // The first failure in intake order names its file; the count covers both.
    const bool twoFirst = error.find(dir.File("2.jpg")) != std::string::npos;
    EXPECT_TRUE(twoFirst) << error;
    EXPECT_NE(error.find("(2 files could not be added)"), std::string::npos) << error;
}

TEST_F(IntakeTest, DropsTakeFilesAndFoldersInTheOrderDropped)
{
    Picture("one.jpg");
    Picture("tree/two.jpg");
    Picture("tree/sub/three.bmp", "BMP");
    Picture("four.bmp", "BMP");
    Drop({dir.File("one.jpg")});
    EXPECT_EQ(Texts(), (std::vector<std::string>{""}));
    Drop({dir.File("tree")});
    Drop({dir.File("four.bmp"), dir.File("tree"), dir.File("one.jpg")});
    EXPECT_EQ(Relative(), (std::vector<std::string>{"one.jpg", "tree/two.jpg", "tree/sub/three.bmp", "four.bmp",
                                                    "tree/two.jpg", "tree/sub/three.bmp", "one.jpg"}));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"", "...", "...", "", "...", "...", ""}));
    EXPECT_EQ(platform::LiveDropHandles(), 0);
}

TEST_F(IntakeTest, ADropReportsWhatFailedAndKeepsTheRest)
{
    Picture("y.jpg");
    testsupport::WriteBytes(dir.File("x.txt"), "text");
    const std::string error = IntakeError([&] { Drop({dir.File("x.txt"), dir.File("y.jpg")}); });
    EXPECT_EQ(error, "Cannot add \"" + dir.File("x.txt") + "\": Unknown picture file extension (.txt)");
    EXPECT_EQ(Relative(), (std::vector<std::string>{"y.jpg"}));
    EXPECT_EQ(strip->Count(), 1);
    EXPECT_EQ(platform::LiveDropHandles(), 0);
}

TEST_F(IntakeTest, LongPathsArriveWhole)
{
    std::string name(200, 'n');
    const std::string relative = name + "/" + name + "/pic.jpg";
    Picture(relative);
    ASSERT_GT(dir.File(relative).size(), 400u);
    Drop({dir.File(relative)});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], dir.File(relative));
}

TEST_F(IntakeTest, NamesThatAreNotUtf8LoadLikeAnyOther)
{
    const std::string name = "caf\xe9.jpg";
    Picture(name);
    strip->AddFolder(dir.Path());
    ASSERT_EQ(Relative(), (std::vector<std::string>{name}));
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
    data.setUrls({QUrl("https://example.org/not-a-file.jpg"),
                  QUrl::fromLocalFile(QString::fromStdString(dir.File("dropped.jpg")))});
    QDragEnterEvent enter(over.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(native, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    testsupport::ScriptedDialogsScope dialogs;
    QApplication::sendEvent(native, &drop);
    EXPECT_EQ(Relative(), (std::vector<std::string>{"first.jpg", "dropped.jpg"}));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(platform::LiveDropHandles(), 0);
    // The web address is no file: the drop's one error box names it.
    ASSERT_EQ(dialogs->Boxes().size(), 1u);
    EXPECT_EQ(dialogs->Boxes()[0].Text,
              "Cannot add \"https://example.org/not-a-file.jpg\": Cannot open file "
              "\"https://example.org/not-a-file.jpg\". Not a local file.");
}
