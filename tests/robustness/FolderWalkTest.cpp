// Hostile folder trees: links to a folder itself and to an ancestor, a second name for a
// folder, dangling links, names that are not UTF-8, a chain a thousand folders deep, one deeper
// than the longest path the system opens, folders that vanish during the walk and folders that
// may not be read. The walk ends, finds every readable picture once, and nothing is thrown out
// of it; an intake names every folder it could not look into.

#include "PictureSamples.h"
#include "ShellApi_p.h"

#include "Classes.h"
#include "ShellApi.h"
#include "StalledReads.h"
#include "TestFiles.h"
#include "UPanelMiniaturas.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>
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

// A folder and everything below it, removed through descriptors, so that no path grows with
// the depth.
void RemoveTreeAt(int parent, const std::string& name)
{
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        DIR* folder = fdopendir(fd);
        std::vector<std::string> entries;
        while (const dirent* entry = readdir(folder))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                entries.push_back(entry->d_name);
        for (const std::string& entry : entries)
            if (unlinkat(fd, entry.c_str(), 0) != 0 && errno == EISDIR)
                RemoveTreeAt(fd, entry);
        closedir(folder);
    }
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Folders of one long name, each inside the one before, made through the one before's
// descriptor so that the chain goes on past the longest path the system opens; each holds the
// picture p.jpg. Removed the same way.
class DeepChain {
public:
    DeepChain(const std::string& parent, const std::string& name, int depth, const std::string& picture)
        : FParent(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        , FName(name)
    {
        if (FParent < 0)
            throw std::runtime_error("cannot open " + parent);
        int above = dup(FParent);
        std::string path = parent;
        for (int level = 0; level < depth; ++level) {
            if (mkdirat(above, name.c_str(), 0700) != 0)
                throw std::runtime_error("mkdirat failed at depth " + std::to_string(level));
            const int folder = openat(above, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(above);
            above = folder;
            const int file = openat(folder, "p.jpg", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            const bool written = file >= 0
                && write(file, picture.data(), picture.size()) == static_cast<ssize_t>(picture.size());
            if (file >= 0)
                close(file);
            if (!written)
                throw std::runtime_error("cannot write the picture at depth " + std::to_string(level));
            path += "/" + name;
            FLevels.push_back(path);
        }
        close(above);
    }
    ~DeepChain()
    {
        RemoveTreeAt(FParent, FName);
        close(FParent);
    }
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;

    // Each folder's path, top first.
    const std::vector<std::string>& Levels() const { return FLevels; }

private:
    const int FParent;
    const std::string FName;
    std::vector<std::string> FLevels;
};

// The two folder intakes: one asked for, and a folder dropped.
const struct FolderIntake {
    const char* name;
    std::function<void(miniaturas::TPanelMiniaturas&, const std::string&)> take;
} kFolderIntakes[] = {
    { "AddFolder",
        [](miniaturas::TPanelMiniaturas& strip, const std::string& folder) {
            strip.AddFolder(folder);
            strip.WaitForThumbnails();
        } },
    { "drop",
        [](miniaturas::TPanelMiniaturas& strip, const std::string& folder) {
            strip.Perform(platform::WM_DROPFILES,
                reinterpret_cast<std::uintptr_t>(platform::NewDropHandle({ folder })), 0);
            strip.WaitForThumbnails();
        } },
};

// What an intake of a folder added, and the one error it raised, by name.
struct IntakeResult {
    std::vector<std::string> added;
    std::map<std::string, std::string> failures;
    int failed = 0;
};

IntakeResult TakeFolder(const FolderIntake& intake, const std::string& folder)
{
    IntakeResult result;
    miniaturas::TPanelMiniaturas strip(nullptr);
    strip.SetShowIntakeProgress(false);
    strip.SetOnAddedImage([&](const std::string& name) { result.added.push_back(name); });
    try {
        intake.take(strip, folder);
    } catch (const miniaturas::EIntakeError& error) {
        result.failed = error.FailedCount();
        for (const miniaturas::TIntakeFailure& failure : error.Failures())
            result.failures[failure.FileName] = failure.Message;
    }
    std::sort(result.added.begin(), result.added.end());
    return result;
}

std::vector<std::string> NamesOf(const std::map<std::string, std::string>& failures)
{
    std::vector<std::string> names;
    for (const auto& failure : failures)
        names.push_back(failure.first);
    return names;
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
        strip.WaitForThumbnails();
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
    strip.WaitForThumbnails();
    EXPECT_EQ(strip.Count(), 2);
    // One walk for the four masks enters root and root/sub; then one report per picture.
    EXPECT_EQ(reports, 2 + 2);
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

// Past the longest path the system opens, a folder can neither be listed nor have its pictures
// opened. The pictures above it come in; it is named once, for the four masks' walks, with its
// reason; so is any file whose own path is past the limit; nothing below it is looked for.
TEST_F(FolderWalk, FoldersPastTheLongestPathAreNamed)
{
    const std::string top = Picture("top.jpg");
    const std::string name(250, 'd');
    const DeepChain chain(
        dir.Path(), name, PATH_MAX / (name.size() + 1) + 2, SamplesOf(PictureFormat::Jpeg).front().bytes);
    // What the system opens, asked level by level.
    std::vector<std::string> reachable = { top }, unopenable;
    std::string tooLong;
    for (const std::string& level : chain.Levels()) {
        DIR* listed = opendir(level.c_str());
        if (listed == nullptr) {
            ASSERT_EQ(errno, ENAMETOOLONG) << level.size();
            tooLong = level;
            break;
        }
        closedir(listed);
        const std::string picture = level + "/p.jpg";
        (access(picture.c_str(), R_OK) == 0 ? reachable : unopenable).push_back(picture);
    }
    ASSERT_FALSE(tooLong.empty());
    ASSERT_GT(reachable.size(), 10u);
    std::vector<std::string> named = unopenable;
    named.push_back(tooLong);
    // Sorted, and each level's long name cut to one letter, so that a failure reads.
    const auto brief = [&](std::vector<std::string> paths) {
        for (std::string& path : paths)
            for (std::size_t at; (at = path.find(name)) != std::string::npos;)
                path.replace(at, name.size(), "d");
        std::sort(paths.begin(), paths.end());
        return paths;
    };

    // The walk alone still raises nothing.
    EXPECT_EQ(brief(Walk(dir.Path(), "*.jpg")), brief(reachable)) << "FindFiles";
    for (const FolderIntake& intake : kFolderIntakes) {
        SCOPED_TRACE(intake.name);
        const IntakeResult result = TakeFolder(intake, dir.Path());
        EXPECT_EQ(brief(result.added), brief(reachable));
        EXPECT_EQ(result.failed, static_cast<int>(named.size()));
        EXPECT_EQ(brief(NamesOf(result.failures)), brief(named));
        EXPECT_EQ(result.failures.count(tooLong) ? result.failures.at(tooLong) : "",
            "The folder's path is too long to open");
    }
    std::printf("figures: deep chain: %zu levels of %zu bytes, %zu pictures reachable, the folder at %zu "
                "bytes named\n",
        chain.Levels().size(), name.size() + 1, reachable.size(), tooLong.size());
}

// Folders changed after the walk listed them and before it entered them. One that is gone, or
// is a file now, held nothing the walk could still reach under its name and passes silently;
// one that may no longer be read is named. Run as root, the test runs itself again as nobody.
TEST_F(FolderWalk, FoldersChangedDuringAnIntakeUnreadableNamedGoneSilent)
{
    if (geteuid() == 0) {
        testsupport::ExpectPassesAsNobody();
        return;
    }
    const std::string kept = Picture("a/p.jpg");
    const struct {
        const char* folder;
        std::function<void(const std::string&)> change;
    } rows[] = {
        { "gone", [](const std::string& folder) { fs::remove_all(folder); } },
        { "locked", [](const std::string& folder) { ASSERT_EQ(chmod(folder.c_str(), 0), 0); } },
        { "now-a-file",
            [](const std::string& folder) {
                fs::remove_all(folder);
                testsupport::WriteBytes(folder, "x");
            } },
    };
    for (const auto& row : rows)
        Picture(std::string(row.folder) + "/p.jpg");

    miniaturas::TPanelMiniaturas strip(nullptr);
    strip.SetShowIntakeProgress(false);
    std::vector<std::string> added;
    strip.SetOnAddedImage([&](const std::string& name) { added.push_back(name); });
    // The first report enters the top folder; the second enters "a", the others listed by then.
    // The walk, which runs ahead of the reports, is held at "a" until the folders have changed.
    testsupport::StalledListings held(std::chrono::seconds(30), dir.File("a"));
    int reports = 0;
    strip.SetOnIntakeProgress([&](platform::TObject*, int, int, bool&) {
        if (++reports == 2) {
            for (const auto& row : rows)
                row.change(dir.File(row.folder));
            held.Release();
        }
    });
    std::map<std::string, std::string> failures;
    try {
        strip.AddFolder(dir.Path());
        strip.WaitForThumbnails();
    } catch (const miniaturas::EIntakeError& error) {
        for (const miniaturas::TIntakeFailure& failure : error.Failures())
            failures[failure.FileName] += failure.Message;
    }
    EXPECT_EQ(added, std::vector<std::string> { kept });
    EXPECT_EQ(failures,
        (std::map<std::string, std::string> {
            { dir.File("locked"), "Cannot list the folder. Permission denied" } }));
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

    // Through an intake the folders that could not be listed are named with the files that
    // could not be opened, each with the system's reason.
    const std::map<std::string, std::string> failures = {
        { dir.File("listed-only/c.jpg"),
            "Cannot open file \"" + dir.File("listed-only/c.jpg") + "\". Permission denied" },
        { dir.File("locked"), "Cannot list the folder. Permission denied" },
        { dir.File("searched-only"), "Cannot list the folder. Permission denied" },
        { dir.File("unreadable.jpg"),
            "Cannot open file \"" + dir.File("unreadable.jpg") + "\". Permission denied" },
    };
    for (const FolderIntake& intake : kFolderIntakes) {
        SCOPED_TRACE(intake.name);
        const IntakeResult result = TakeFolder(intake, dir.Path());
        EXPECT_EQ(result.added, std::vector<std::string> { readable });
        EXPECT_EQ(result.failed, static_cast<int>(failures.size()));
        EXPECT_EQ(result.failures, failures);
    }
}

} // namespace
} // namespace robustness
