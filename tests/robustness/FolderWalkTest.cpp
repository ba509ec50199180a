// Hostile folder trees: links to a folder itself and to an ancestor, a second name for a
// folder, dangling links, names that are not UTF-8, a chain a thousand folders deep, folders
// that vanish during the walk and folders that may not be read. The walk ends, finds every
// readable picture once, and nothing is thrown out of it.

#include "PictureSamples.h"

#include "Classes.h"
#include "TestFiles.h"
#include "UPanelMiniaturas.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

namespace robustness {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr int kDepth = 1000;

struct FileId {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileId&) const = default;
};

// How often the walk found each file, by identity: one file reached by two names counts twice.
std::map<FileId, int> FoundFiles(const std::vector<std::string>& paths)
{
    std::map<FileId, int> found;
    for (const std::string& path : paths) {
        struct stat info;
        if (stat(path.c_str(), &info) == 0)
            ++found[{ info.st_dev, info.st_ino }];
    }
    return found;
}

FileId IdOf(const std::string& path)
{
    struct stat info { };
    stat(path.c_str(), &info);
    return { info.st_dev, info.st_ino };
}

std::vector<std::string> Walk(const std::string& root, const char* mask)
{
    platform::TStringList list;
    miniaturas::FindFiles(root, mask, true, list);
    std::vector<std::string> paths;
    for (int i = 0; i < list.Count(); ++i)
        paths.push_back(list[i]);
    return paths;
}

class FolderWalk : public testing::Test {
protected:
    std::string Picture(const std::string& relative) { return PictureAt(dir.File(relative)); }
    std::string PictureAt(const std::string& path)
    {
        testsupport::WriteBytes(path, SamplesOf(PictureFormat::Jpeg).front().bytes);
        pictures.push_back(path);
        return path;
    }
    // One folder inside the other, depth times; std::filesystem gives up long before.
    std::string FolderChain(const std::string& relative, int depth)
    {
        std::string path = dir.File(relative);
        fs::create_directory(path);
        for (int level = 0; level < depth; ++level) {
            path += "/d";
            if (mkdir(path.c_str(), 0700) != 0)
                throw std::runtime_error("mkdir failed at depth " + std::to_string(level));
        }
        return path;
    }
    void Link(const std::string& target, const std::string& relative)
    {
        fs::create_symlink(target, dir.File(relative));
    }
    // Every picture made, each found exactly once.
    void ExpectEachPictureOnce(const std::vector<std::string>& found)
    {
        const std::map<FileId, int> counts = FoundFiles(found);
        for (const std::string& picture : pictures) {
            const auto it = counts.find(IdOf(picture));
            EXPECT_TRUE(it != counts.end() && it->second == 1)
                << picture << " found " << (it == counts.end() ? 0 : it->second) << " times";
        }
    }

    TempDir dir;
    std::vector<std::string> pictures;
};

TEST_F(FolderWalk, LinksCyclesAndOddNamesEndWithEveryPictureOnce)
{
    Picture("a.jpg");
    Picture("sub/b.jpg");
    Picture("sub/deeper/c.jpg");
    Link(".", "sub/itself");
    Link("..", "sub/deeper/up");
    Link(dir.File("sub"), "alias");
    Link(dir.Path() + "/gone", "dangling");
    Link(dir.Path() + "/gone.jpg", "dangling.jpg");
    Picture("caf\xe9/d\xff.jpg");
    Picture("\xc3\x28/e.jpg");
    PictureAt(FolderChain("deep", kDepth) + "/bottom.jpg");

    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> found = Walk(dir.Path(), "*.jpg");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ExpectEachPictureOnce(found);
    // The dangling link is listed as a file; loading it is what fails.
    EXPECT_EQ(found.size(), pictures.size() + 1);
    EXPECT_NE(std::find(found.begin(), found.end(), dir.Path() + "/dangling.jpg"), found.end());
    std::printf("figures: walk: %zu pictures expected, %zu found, each once; %zu entries listed, %.0f ms\n",
        pictures.size(), FoundFiles(found).size(), found.size(), seconds * 1000);

    // Through the strip: every picture in, the dangling link in its one error.
    miniaturas::TPanelMiniaturas strip(nullptr);
    try {
        strip.AddFolder(dir.Path());
        ADD_FAILURE() << "the dangling link raised nothing";
    } catch (const miniaturas::EIntakeError& error) {
        EXPECT_EQ(error.FailedCount(), 1);
        EXPECT_EQ(error.FirstFile(), dir.Path() + "/dangling.jpg");
    }
    EXPECT_EQ(strip.Count(), static_cast<int>(pictures.size()));
}

// Links to the root's parent and to "/" would take the walk out of its tree and over the whole
// disk, /proc included; links to pseudo file systems lead to nothing but endless entries. All
// are passed over: the walk finds the tree's pictures and enters its two folders only.
TEST_F(FolderWalk, LinksOutOfTheTreeArePassedOver)
{
    const std::string root = dir.File("root");
    const std::vector<std::string> inside = { Picture("root/a.jpg"), Picture("root/sub/b.jpg") };
    testsupport::WriteBytes(dir.File("outside/c.jpg"), SamplesOf(PictureFormat::Jpeg).front().bytes);
    Link(dir.Path(), "root/sub/parent");
    Link("/", "root/top");
    Link("/proc", "root/proc");
    Link("/sys", "root/sys");

    std::vector<std::string> found = Walk(root, "*.jpg");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, inside);

    miniaturas::TPanelMiniaturas strip(nullptr);
    strip.SetShowIntakeProgress(false);
    int reports = 0;
    strip.SetOnIntakeProgress([&](platform::TObject*, int, int, bool&) { ++reports; });
    strip.AddFolder(root);
    EXPECT_EQ(strip.Count(), 2);
    // Each of the four masks' walks enters root and root/sub; then one report per picture.
    EXPECT_EQ(reports, 4 * 2 + 2);
}

// Another thread keeps creating and removing a subtree while the walks run: the pictures
// outside it are found every time, and no walk throws.
TEST_F(FolderWalk, FoldersVanishingDuringTheWalk)
{
    Picture("stays/a.jpg");
    Picture("stays/b/c.jpg");
    std::atomic<bool> stop = false;
    std::atomic<int> churns = 0;
    const std::string churn = dir.File("churn");
    std::thread remover([&] {
        while (!stop) {
            std::error_code error;
            fs::create_directories(churn + "/x/y/z", error);
            testsupport::WriteBytes(churn + "/x/y/p.jpg", "transient");
            fs::remove_all(churn, error);
            ++churns;
        }
    });
    constexpr int kWalks = 200;
    int complete = 0;
    for (int walk = 0; walk < kWalks; ++walk) {
        std::vector<std::string> found;
        EXPECT_NO_THROW(found = Walk(dir.Path(), "*.jpg"));
        const std::map<FileId, int> counts = FoundFiles(found);
        complete += std::all_of(pictures.begin(), pictures.end(), [&](const std::string& picture) {
            const auto it = counts.find(IdOf(picture));
            return it != counts.end() && it->second == 1;
        });
    }
    stop = true;
    remover.join();
    EXPECT_EQ(complete, kWalks);
    EXPECT_GT(churns.load(), 0);
    std::printf("figures: walk with vanishing folders: %d of %d walks found every picture once (%d churns)\n",
        complete, kWalks, churns.load());
}

// Folders this user may not read. Run as root, the test runs itself again as nobody.
TEST_F(FolderWalk, UnreadableFoldersAreWalkedPast)
{
    if (geteuid() == 0) {
        testsupport::ExpectPassesAsNobody();
        return;
    }
    const std::string readable = Picture("open/a.jpg");
    testsupport::WriteBytes(dir.File("locked/b.jpg"), "x");
    testsupport::WriteBytes(dir.File("listed-only/c.jpg"), "x");
    testsupport::WriteBytes(dir.File("searched-only/d.jpg"), "x");
    testsupport::WriteBytes(dir.File("unreadable.jpg"), "x");
    ASSERT_EQ(chmod(dir.File("locked").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.File("listed-only").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.File("searched-only").c_str(), 0111), 0);
    ASSERT_EQ(chmod(dir.File("unreadable.jpg").c_str(), 0), 0);

    std::vector<std::string> found;
    ASSERT_NO_THROW(found = Walk(dir.Path(), "*.jpg"));
    std::sort(found.begin(), found.end());
    // A folder that may be listed gives its names even when they cannot be opened; one that may
    // only be searched, or not at all, gives none.
    EXPECT_EQ(found,
        (std::vector<std::string> {
            dir.Path() + "/listed-only/c.jpg", readable, dir.Path() + "/unreadable.jpg" }));

    miniaturas::TPanelMiniaturas strip(nullptr);
    try {
        strip.AddFolder(dir.Path());
        ADD_FAILURE() << "the unreadable files raised nothing";
    } catch (const miniaturas::EIntakeError& error) {
        EXPECT_EQ(error.FailedCount(), 2);
        EXPECT_NE(error.FirstMessage().find("Permission denied"), std::string::npos) << error.Message();
    }
    EXPECT_EQ(strip.Count(), 1);
}

} // namespace
} // namespace robustness
