// The camera raw helper's client facing a helper that misbehaves: each case points
// MINIATURAS_RAWPREVIEW_HELPER at a small shell script; and the file LibRaw crashes on.

#include "DngBuilder.h"
#include "NamedRows.h"
#include "RasterDecoders_p.h"
#include "RawPreviewExtractor_p.h"
#include "TestFiles.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::EInvalidGraphic;
using platform::ExtractRawPreview;
using testsupport::PrintTo;

// Each test gets its own folder and DNG. A test installs a script as the helper, then compares the
// text FailureMessage returns with the message it expects.
class RawHelperFailure : public testing::Test {
protected:
    // The variable belongs to the whole process: left set, it would point later tests, such as
    // RawParserCrash, at a script whose folder is gone.
    void TearDown() override { unsetenv("MINIATURAS_RAWPREVIEW_HELPER"); }

    // May be called again within a test: the script has one fixed name, and the last body written
    // is the one in force.
    void UseHelperScript(const std::string& body)
    {
        const std::string script = FFolder.File("helper.sh");
        testsupport::WriteBytes(script, "#!/bin/sh\n" + body + "\n");
        // The helper is started by its path, so the script needs execute permission.
        chmod(script.c_str(), 0700);
        setenv("MINIATURAS_RAWPREVIEW_HELPER", script.c_str(), 1);
    }

    // The message of the EInvalidGraphic taking the preview out raises.
    std::string FailureMessage(const platform::ProcessLimits& limits) const
    {
        // A successful extraction returns a text that matches no expected message, so it fails the
        // comparison. Exceptions of other types pass through and fail the test themselves.
        try {
            ExtractRawPreview(FDng, limits);
        } catch (const EInvalidGraphic& error) {
            return error.Message();
        }
        return "(extracted)";
    }
    std::string FailureMessage() const { return FailureMessage(platform::RawPreviewLimits(FDng.size())); }

    const std::string FDng = codectest::MakeDng(
        { .preview = codectest::SaveWithQt(QImage(64, 48, QImage::Format_RGB32), "JPG") });
    testsupport::TempDir FFolder;
};

struct Misbehaviour {
    const char* name;
    const char* script;
    const char* message;
};

// Adds the parameter to the fixture, so that these rows and the plain TEST_F cases share the same
// script handling.
class RawHelperMisbehaviour : public RawHelperFailure, public testing::WithParamInterface<Misbehaviour> { };

TEST_P(RawHelperMisbehaviour, EndsInAClearError)
{
    UseHelperScript(GetParam().script);
    EXPECT_EQ(FailureMessage(), GetParam().message);
}

// $$ is the shell's own process id, so the signal ends the very process the client started.
// Statuses 1, 2 and 5 have messages of their own; 9 has none, so it is reported with what the
// script wrote to stderr. A bare cat echoes the DNG from its input, which does not begin with an
// orientation line.
INSTANTIATE_TEST_SUITE_P(Scripts, RawHelperMisbehaviour,
    testing::Values(Misbehaviour { "Crashes", "kill -SEGV $$",
                        "Camera raw file conversion failed: helper crashed (signal 11)" },
        Misbehaviour {
            "RefusesTheFile", "exit 1", "Camera raw file is not readable or not a camera raw file" },
        Misbehaviour { "FindsNoPreview", "exit 2", "Camera raw file has no embedded preview" },
        Misbehaviour {
            "RunsOutOfMemory", "exit 5", "Camera raw file needs more memory than its reader may take" },
        Misbehaviour { "FailsWithAStatusOfItsOwn", "echo 'cannot read input' >&2; exit 9",
            "Camera raw file conversion failed: helper failed (exit status 9): cannot read input" },
        Misbehaviour {
            "WritesNothing", "exit 0", "Camera raw file conversion failed: helper answered nonsense" },
        Misbehaviour {
            "WritesNoOrientation", "cat", "Camera raw file conversion failed: helper answered nonsense" },
        Misbehaviour { "WritesAnOrientationBeyondEight", "printf '9\\n'; cat",
            "Camera raw file conversion failed: helper answered nonsense" },
        Misbehaviour { "WritesOnlyTheOrientation", "printf '6\\n'",
            "Camera raw file conversion failed: helper answered nonsense" }),
    [](const auto& info) { return info.param.name; });

// The preview lies inside the file, so the orientation line and the whole file are the most an
// honest helper writes.
TEST_F(RawHelperFailure, OutputBeyondTheFileStopsTheHelper)
{
    // One byte too many: "1\n" takes 2 bytes, cat the file's size and x one more. For a file of
    // 1000 bytes the limit is 1002 and the script writes 1003.
    UseHelperScript("printf '1\\n'; cat; printf x");
    EXPECT_EQ(FailureMessage(),
        "Camera raw file conversion failed: helper output exceeds " + std::to_string(FDng.size() + 2)
            + " bytes");
    // Exactly at the limit the output is accepted. What follows the orientation line comes back
    // unchanged, here the DNG itself.
    UseHelperScript("printf '1\\n'; cat");
    EXPECT_EQ(ExtractRawPreview(FDng).jpeg, FDng);
}

TEST_F(RawHelperFailure, HangingHelperIsStoppedAtTheTimeout)
{
    // With exec, sleep replaces the shell, so stopping the helper leaves no child behind to keep
    // its output open.
    UseHelperScript("exec sleep 30");
    platform::ProcessLimits limits = platform::RawPreviewLimits(FDng.size());
    limits.wallClock = 300ms;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureMessage(limits), "Camera raw file conversion failed: helper timed out after 300 ms");
    // Far below the 30 s the script would sleep, yet with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// 5 s of CPU and 1 GB of address space (left out under the sanitizers), no core file.
TEST_F(RawHelperFailure, TheHelperRunsUnderItsLimits)
{
    // The limits go to stderr because, with exit status 9, that text ends up in the error message.
    // ulimit -v counts in KiB: 1048576 of them are 1 GB.
    UseHelperScript("echo $(ulimit -t) $(ulimit -v) $(ulimit -c) >&2; exit 9");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve far more address space than 1 GB for their shadow memory.
    EXPECT_EQ(
        FailureMessage(), "Camera raw file conversion failed: helper failed (exit status 9): 5 unlimited 0");
#else
    EXPECT_EQ(
        FailureMessage(), "Camera raw file conversion failed: helper failed (exit status 9): 5 1048576 0");
#endif
}

TEST_F(RawHelperFailure, AMissingHelperIsAnError)
{
    setenv("MINIATURAS_RAWPREVIEW_HELPER", FFolder.File("no-such-helper").c_str(), 1);
    // rfind from position 0 matches only at the start, so this compares the prefix and leaves the
    // ending open.
    EXPECT_EQ(FailureMessage().rfind(
                  "Camera raw file conversion failed: cannot start " + FFolder.File("no-such-helper"), 0),
        0u)
        << FailureMessage();
}

// A fuzzed DNG that LibRaw 0.20 crashes on while parsing its IFDs: the real helper dies, this
// process goes on with the error.
TEST(RawParserCrash, IsAnErrorForThatFileOnly)
{
    const std::string crashing = testsupport::ReadBytes(LIBRAW_CRASH_SAMPLE);
    try {
        platform::codecs::MemorySource source(crashing);
        platform::DecodersOf(platform::cfRaw).decode(source, 120, 120);
        ADD_FAILURE() << "the file was decoded";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.Message().rfind("Camera raw file", 0), 0u) << error.Message();
    }
    // A sound file decoded afterwards in the same process shows that the failure stayed with the
    // other file.
    const std::string sound = codectest::MakeDng(
        { .preview = codectest::SaveWithQt(QImage(64, 48, QImage::Format_RGB32), "JPG") });
    platform::codecs::MemorySource soundSource(sound);
    EXPECT_EQ(platform::DecodersOf(platform::cfRaw).decode(soundSource, 0, 0).size(), QSize(64, 48));
}

} // namespace
