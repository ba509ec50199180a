// The metafile libraries run in a helper process under CPU and memory limits. Here the helper
// is replaced (MINIATURAS_METAFILE_HELPER) by scripts that crash, exhaust their memory or
// report the limits they run under, and everything is seen through a picture and the strip.

#include "PictureSamples.h"
#include "RealDrop.h"
#include "ShellApi_p.h"

#include "ScriptedDialogs.h"
#include "ShellApi.h"
#include "TestFiles.h"
#include "UPanelMiniaturas.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
#define ROBUSTNESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROBUSTNESS_ASAN 1
#endif
#endif

namespace robustness {
namespace {

using testsupport::TempDir;

class MetafileHelperTest : public testing::Test {
protected:
    void SetUp() override
    {
        wmf = dir.File("drawing.wmf");
        emf = dir.File("drawing.emf");
        jpeg = dir.File("photo.jpg");
        testsupport::WriteBytes(wmf, SamplesOf(PictureFormat::Wmf).front().bytes);
        testsupport::WriteBytes(emf, SamplesOf(PictureFormat::Emf).front().bytes);
        testsupport::WriteBytes(jpeg, SamplesOf(PictureFormat::Jpeg).front().bytes);
    }
    void TearDown() override { unsetenv("MINIATURAS_METAFILE_HELPER"); }

    void UseHelper(const std::string& body)
    {
        const std::string script = dir.File("helper.sh");
        testsupport::WriteBytes(script, "#!/bin/sh\n" + body + "\n");
        chmod(script.c_str(), 0700);
        setenv("MINIATURAS_METAFILE_HELPER", script.c_str(), 1);
    }

    // The error loading the file raises ("" when it loads).
    static std::string LoadError(const std::string& path)
    {
        platform::TPicture picture;
        try {
            picture.LoadFromFile(path);
        } catch (const platform::EInvalidGraphic& error) {
            return error.Message();
        }
        return "";
    }

    TempDir dir;
    std::string wmf, emf, jpeg;
};

TEST_F(MetafileHelperTest, ACrashingHelperIsAnErrorForThatFileOnly)
{
    UseHelper("kill -SEGV $$");
    EXPECT_EQ(LoadError(wmf), "WMF conversion failed: helper crashed (signal 11)");
    EXPECT_EQ(LoadError(emf), "EMF conversion failed: helper crashed (signal 11)");

    // A picture shown before keeps showing.
    platform::TPicture picture;
    picture.LoadFromFile(jpeg);
    EXPECT_THROW(picture.LoadFromFile(wmf), platform::EInvalidGraphic);
    EXPECT_EQ(picture.Width(), 48);

    miniaturas::TPanelMiniaturas strip(nullptr);
    try {
        strip.Perform(platform::WM_DROPFILES,
            reinterpret_cast<std::uintptr_t>(platform::NewDropHandle({ wmf, jpeg, emf })), 0);
        strip.WaitForThumbnails();
        ADD_FAILURE() << "the drop raised nothing";
    } catch (const miniaturas::EIntakeError& error) {
        EXPECT_EQ(error.Message(),
            "2 files could not be added:\n\"" + wmf
                + "\": WMF conversion failed: helper crashed (signal 11)\n\"" + emf
                + "\": EMF conversion failed: helper crashed (signal 11)");
    }
    ASSERT_EQ(strip.Count(), 1);
    EXPECT_EQ(strip.Miniaturas()->GetItem(0)->ImagenMiniatura()->Width(), 48);
}

// A real drop through Qt: the error box tells, the strip takes the rest, the program goes on.
TEST_F(MetafileHelperTest, ACrashDuringARealDropEndsInTheErrorBox)
{
    UseHelper("kill -ABRT $$");
    testsupport::ScriptedDialogsScope dialogs;
    platform::Application->SetTitle("Miniaturas");
    miniaturas::TPanelMiniaturas strip(nullptr);
    EXPECT_TRUE(DropUrls(strip, { LocalFileUrl(emf), LocalFileUrl(jpeg) }));
    ASSERT_EQ(dialogs->Boxes().size(), 1u);
    EXPECT_EQ(dialogs->Boxes()[0].Caption, "Miniaturas");
    EXPECT_EQ(dialogs->Boxes()[0].Text,
        "Cannot add \"" + emf + "\": EMF conversion failed: helper crashed (signal 6)");
    EXPECT_EQ(strip.Count(), 1);
    EXPECT_EQ(platform::LiveDropHandles(), 0);
}

// What the helper itself sees: 5 s of CPU, 1 GB of address space (left out under
// AddressSanitizer, which reserves terabytes), no core file. It may write nowhere but its
// output, so it tells them in its reason.
TEST_F(MetafileHelperTest, TheHelperRunsUnderItsLimits)
{
    UseHelper("echo $(ulimit -t) $(ulimit -v) $(ulimit -c) >&2; exit 1");
#ifdef ROBUSTNESS_ASAN
    EXPECT_EQ(LoadError(wmf), "Invalid WMF file: 5 unlimited 0");
#else
    EXPECT_EQ(LoadError(wmf), "Invalid WMF file: 5 1048576 0");
#endif
}

#ifndef ROBUSTNESS_ASAN
// A helper that grows without end runs into its memory limit within a second or so.
TEST_F(MetafileHelperTest, AHelperThatExhaustsItsMemoryFails)
{
    UseHelper("exec awk 'BEGIN { s = \"x\"; while (length(s) < 4294967296) s = s s }'");
    EXPECT_EQ(LoadError(wmf).rfind("WMF conversion failed: helper failed (exit status 2)", 0), 0u)
        << LoadError(wmf);
}
#endif

// A helper that answers the size, then a drawing far larger than the one asked for: the drawing
// is refused, and what the bitmap held stays.
TEST_F(MetafileHelperTest, AHelperAnsweringMoreThanItWasAskedIsRefused)
{
    struct Answer {
        const char* name;
        const char* pixels;
        const char* message;
    };
    const Answer answers[] = {
        { "claimed larger", "printf 'pixels 4800 4800\\n'; exec cat /dev/zero",
            "WMF conversion failed: helper output exceeds 9472 bytes" },
        { "claimed as asked", "printf 'pixels 48 48\\n'; exec cat /dev/zero",
            "WMF conversion failed: helper output exceeds 9472 bytes" },
        { "bigger but short", "printf 'pixels 64 36\\n'; head -c 9216 /dev/zero",
            "WMF conversion failed: helper answered a drawing of 64x36 for 48x48 asked" },
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        UseHelper(std::string("echo 'size 48 48'; [ $# -eq 1 ] && exit 0; ") + answer.pixels);
        platform::TPicture picture;
        picture.LoadFromFile(wmf);
        platform::TBitmap bitmap;
        bitmap.SetWidth(48);
        bitmap.SetHeight(48);
        try {
            bitmap.Canvas()->StretchDraw(platform::Rect(0, 0, 48, 48), picture.Graphic());
            ADD_FAILURE() << "drawn";
        } catch (const platform::EInvalidGraphic& error) {
            EXPECT_EQ(error.Message(), answer.message);
        }
        EXPECT_EQ(bitmap.Canvas()->Pixels(24, 24), platform::clWhite);
    }
}

TEST_F(MetafileHelperTest, AMissingHelperIsAnError)
{
    setenv("MINIATURAS_METAFILE_HELPER", dir.File("no-such-helper").c_str(), 1);
    const std::string error = LoadError(emf);
    EXPECT_EQ(error.rfind("EMF conversion failed: cannot start " + dir.File("no-such-helper"), 0), 0u)
        << error;
}

} // namespace
} // namespace robustness
