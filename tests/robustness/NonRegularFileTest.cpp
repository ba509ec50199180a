// Names that look like pictures but are no regular files: a named pipe (with a writer that
// never writes, so a read would block for ever), a folder, devices and a dangling link. Each is
// an error at once, from the picture, the strip and a folder walk alike.

#include "PictureLoading.h"
#include "PictureSamples.h"
#include "ShellApi_p.h"

#include "ShellApi.h"
#include "TestFiles.h"
#include "UPanelMiniaturas.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

namespace robustness {
namespace {

using testsupport::TempDir;

struct SpecialFile {
    std::string name; // without the extension
    std::string reason; // the end of the error
};

class NonRegularFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const PictureFormat format : kPictureFormats)
            MakeAll(format);
    }
    void TearDown() override
    {
        for (const int fd : FHeldOpen)
            close(fd);
    }

    std::string PathOf(const std::string& name, PictureFormat format) const
    {
        return dir.Path() + "/" + name + "." + ExtensionOf(format);
    }

    TempDir dir;
    std::vector<SpecialFile> specials;

private:
    void Add(const std::string& name, const std::string& reason)
    {
        if (std::none_of(
                specials.begin(), specials.end(), [&](const SpecialFile& s) { return s.name == name; }))
            specials.push_back({ name, reason });
    }

    void MakeAll(PictureFormat format)
    {
        const std::string pipe = PathOf("pipe", format);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        // Both ends held open and nothing written: whoever reads waits for ever.
        FHeldOpen.push_back(open(pipe.c_str(), O_RDWR | O_CLOEXEC));
        Add("pipe", "Not a regular file");
        std::filesystem::create_directory(PathOf("folder", format));
        Add("folder", "Not a regular file");
        std::filesystem::create_symlink("/dev/zero", PathOf("endless-device", format));
        Add("endless-device", "Not a regular file");
        std::filesystem::create_symlink("/dev/null", PathOf("empty-device", format));
        Add("empty-device", "Not a regular file");
        std::filesystem::create_symlink(dir.Path() + "/gone", PathOf("dangling", format));
        Add("dangling", "No such file or directory");
        // A device node of its own where this user may make one (root outside a locked
        // container); the links above stand for devices otherwise.
        if (mknod(PathOf("device-node", format).c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0)
            Add("device-node", "Not a regular file");
    }

    std::vector<int> FHeldOpen;
};

TEST_F(NonRegularFileTest, APictureRefusesEachAtOnce)
{
    for (const PictureFormat format : kPictureFormats)
        for (const SpecialFile& special : specials) {
            const std::string path = PathOf(special.name, format);
            const LoadOutcome outcome = LoadAndShow(path, format);
            EXPECT_FALSE(outcome.loaded) << path;
            EXPECT_EQ(outcome.error, "Cannot open file \"" + path + "\". " + special.reason);
            EXPECT_LT(outcome.time.count(), 1.0) << path;
        }
}

// The strip takes the good picture beside them, whether they come in a drop or a folder walk.
TEST_F(NonRegularFileTest, TheStripReportsThemAndKeepsTheRest)
{
    const PictureSample& good = SamplesOf(PictureFormat::Jpeg).front();
    const std::string goodPath = WritePictureFile(dir.Path(), "good", PictureFormat::Jpeg, good.bytes);
    std::vector<std::string> dropped { goodPath };
    for (const PictureFormat format : kPictureFormats)
        for (const SpecialFile& special : specials)
            if (special.name != "folder")
                dropped.push_back(PathOf(special.name, format));

    miniaturas::TPanelMiniaturas strip(nullptr);
    try {
        strip.Perform(
            platform::WM_DROPFILES, reinterpret_cast<std::uintptr_t>(platform::NewDropHandle(dropped)), 0);
        strip.WaitForThumbnails();
        ADD_FAILURE() << "the drop raised nothing";
    } catch (const miniaturas::EIntakeError& error) {
        EXPECT_EQ(error.FailedCount(), static_cast<int>(dropped.size()) - 1);
        EXPECT_EQ(error.FirstFile(), dropped[1]);
    }
    EXPECT_EQ(strip.Count(), 1);

    // The folders named like pictures are walked into (and are empty); the walk takes the
    // other names of the four formats it searches for (icons are not among them).
    strip.ClearMiniaturas();
    constexpr int kFormatsWalked = 4;
    try {
        strip.AddFolder(dir.Path());
        strip.WaitForThumbnails();
        ADD_FAILURE() << "the folder raised nothing";
    } catch (const miniaturas::EIntakeError& error) {
        EXPECT_EQ(error.FailedCount(), static_cast<int>(specials.size() - 1) * kFormatsWalked);
        EXPECT_NE(error.FirstMessage().find("Cannot open file"), std::string::npos) << error.Message();
    }
    EXPECT_EQ(strip.Count(), 1);
}

} // namespace
} // namespace robustness
