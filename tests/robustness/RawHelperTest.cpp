// Camera raw files are parsed by LibRaw in a helper process: a file it crashes on, dropped with
// a photo, is an error naming that file, and the strip takes the photo and goes on.

#include "DngBuilder.h"
#include "PictureSamples.h"
#include "ShellApi_p.h"

#include "ShellApi.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "UPanelMiniaturas.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace robustness {
namespace {

class RawHelperTest : public testing::Test {
protected:
    void TearDown() override { unsetenv("MINIATURAS_RAWPREVIEW_HELPER"); }

    // Drops the files on a new strip; the intake's error ("" when there is none).
    std::string DropError(const std::vector<std::string>& files)
    {
        try {
            strip.Perform(
                platform::WM_DROPFILES, reinterpret_cast<std::uintptr_t>(platform::NewDropHandle(files)), 0);
            strip.WaitForThumbnails();
        } catch (const miniaturas::EIntakeError& error) {
            return error.Message();
        }
        return "";
    }

    testsupport::TempDir dir;
    miniaturas::TPanelMiniaturas strip { nullptr };
};

TEST_F(RawHelperTest, AFileLibRawCrashesOnIsAnErrorNamingIt)
{
    const std::string crashing = dir.File("fuzzed.dng"), jpeg = dir.File("photo.jpg");
    testsupport::WriteBytes(crashing, testsupport::ReadBytes(LIBRAW_CRASH_SAMPLE));
    testsupport::WriteBytes(jpeg, SamplesOf(PictureFormat::Jpeg).front().bytes);
    const std::string error = DropError({ crashing, jpeg });
    EXPECT_EQ(error.rfind("Cannot add \"" + crashing + "\": Camera raw file", 0), 0u) << error;
    ASSERT_EQ(strip.Count(), 1);
    EXPECT_EQ(strip.Miniaturas()->GetItem(0)->ImagenMiniatura()->Width(), 48);
}

// Whatever LibRaw does with that file, a helper that crashes is told as such.
TEST_F(RawHelperTest, ACrashingHelperIsTold)
{
    const std::string script = dir.File("helper.sh"), dng = dir.File("camera.dng");
    testsupport::WriteBytes(script, "#!/bin/sh\nkill -SEGV $$\n");
    chmod(script.c_str(), 0700);
    setenv("MINIATURAS_RAWPREVIEW_HELPER", script.c_str(), 1);
    testsupport::WriteBytes(dng,
        codectest::MakeDng(
            { .preview = codectest::SaveWithQt(QImage(64, 48, QImage::Format_RGB32), "JPG") }));
    EXPECT_EQ(DropError({ dng }),
        "Cannot add \"" + dng + "\": Camera raw file conversion failed: helper crashed (signal 11)");
    EXPECT_EQ(strip.Count(), 0);
}

} // namespace
} // namespace robustness
