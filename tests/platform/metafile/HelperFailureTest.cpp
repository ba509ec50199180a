// The client's handling of a helper that misbehaves: each case points
// MINIATURAS_METAFILE_HELPER at a small shell script written by the test.

#include "MetafileBuilders.h"
#include "MetafileConverter_p.h"
#include "NamedRows.h"
#include "System.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

namespace {

using namespace std::chrono_literals;
using platform::EInvalidGraphic;
using platform::metafile::ConvertMetafile;
using platform::metafile::DrawingRequest;
using platform::metafile::HelperLimits;
using platform::metafile::MetafileAnswer;
using platform::metafile::MetafileKind;

// Starts from the default limits and shortens only the wall clock, so a script that hangs ends its
// case after two seconds. Callers get a copy and may change other fields before passing it on.
HelperLimits QuickLimits()
{
    HelperLimits limits;
    limits.wallClock = 2000ms;
    return limits;
}

// A piece of 2 x 2 pixels (16 bytes) of a drawing of 4 x 4.
constexpr DrawingRequest kSmallPiece { 4, 4, 1, 1, 2, 2 };

// Each test gets its own temporary folder and, through the environment, its own helper. The base
// class is shared by plain tests and by both parameterised suites below.
class MetafileHelperFailure : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no script is written to a folder
    // that could not be created.
    void SetUp() override { ASSERT_TRUE(FFolder.isValid()); }
    // The environment belongs to the whole process: left set, the variable would point the next
    // test at a script in a folder already removed.
    void TearDown() override { unsetenv("MINIATURAS_METAFILE_HELPER"); }

    std::string Path(const char* name) const { return FFolder.filePath(name).toStdString(); }

    // May be called again within one test: the stream truncates the same helper.sh, so the new
    // body replaces the old one.
    void UseHelperScript(const std::string& body)
    {
        const std::string path = Path("helper.sh");
        {
            // The inner block closes the stream before the script is used. That flushes the text,
            // and Linux refuses to execute a file still open for writing.
            std::ofstream script(path);
            script << "#!/bin/sh\n" << body << "\n";
        }
        // A new file has no execute permission; this sets it to read, write and execute for the
        // owner alone.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv("MINIATURAS_METAFILE_HELPER", path.c_str(), 1);
    }

    // The message of the EInvalidGraphic a conversion of a valid WMF throws.
    std::string FailureMessage(const HelperLimits& limits = QuickLimits(),
        const std::optional<DrawingRequest>& drawing = std::nullopt) const
    {
        try {
            // The answer is dropped because only the error matters. An exception of another type
            // is not caught here and fails the test.
            ConvertMetafile(FWmf, MetafileKind::Wmf, drawing, limits);
        } catch (const EInvalidGraphic& error) {
            return error.Message();
        }
        // Matches none of the expected messages, so a conversion that succeeds by surprise shows
        // up as a readable mismatch.
        return "(converted)";
    }

    // Must be a valid file: a bad header would be refused before the helper runs, and the case
    // would then test nothing of the script.
    const std::string FWmf = metafile_test::SampleWmf({ 1500, 1500, 1440 });

private:
    QTemporaryDir FFolder;
};

// One row of a table: the name becomes the test's suffix, so it holds letters and digits only; the
// script is the body placed after the shebang line; the message is compared whole, not by prefix.
struct Misbehaviour {
    const char* name;
    const char* script;
    const char* message;
};

using testsupport::PrintTo;

class MetafileHelperMisbehaviour : public MetafileHelperFailure,
                                   public ::testing::WithParamInterface<Misbehaviour> { };

// No drawing is requested here, so a size line is the entire answer expected of the helper.
TEST_P(MetafileHelperMisbehaviour, EndsInAClearError)
{
    UseHelperScript(GetParam().script);
    EXPECT_EQ(FailureMessage(), GetParam().message);
}

// The exit status picks the wording: 1 means the file was rejected, other failures are blamed on
// the helper, and a signal is reported by number. Of two lines on stderr only the last becomes the
// reason, so "noise" is absent from the expected message. The scripts use $$ to send the signal to
// the shell itself. A size line counts only with both numbers and its final newline, which is why
// "size 10 10" from printf is refused.
INSTANTIATE_TEST_SUITE_P(Scripts, MetafileHelperMisbehaviour,
    ::testing::Values(
        Misbehaviour { "Crashes", "kill -SEGV $$", "WMF conversion failed: helper crashed (signal 11)" },
        Misbehaviour { "Aborts", "kill -ABRT $$", "WMF conversion failed: helper crashed (signal 6)" },
        Misbehaviour { "RejectsWithReason", "echo noise >&2; echo 'bad record at 42' >&2; exit 1",
            "Invalid WMF file: bad record at 42" },
        Misbehaviour { "RejectsSilently", "exit 1", "Invalid WMF file" },
        Misbehaviour { "FailsOtherwise", "echo 'cannot read input' >&2; exit 3",
            "WMF conversion failed: helper failed (exit status 3): cannot read input" },
        Misbehaviour { "WritesNothing", "exit 0", "WMF conversion failed: helper produced no output" },
        Misbehaviour { "WritesText", "echo hello", "WMF conversion failed: helper answered no size" },
        Misbehaviour { "WritesSvg", "echo '<svg width=\"10\" height=\"10\" viewBox=\"0 0 10 10\"/>'",
            "WMF conversion failed: helper answered no size" },
        Misbehaviour { "OmitsAHeight", "echo 'size 10'", "WMF conversion failed: helper answered no size" },
        Misbehaviour {
            "EndsNoLine", "printf 'size 10 10'", "WMF conversion failed: helper answered no size" },
        Misbehaviour { "ClaimsNegativeSize", "echo 'size -5 10'",
            "WMF conversion failed: helper answered no usable size" },
        Misbehaviour { "ClaimsInfiniteSize", "echo 'size inf 10'",
            "WMF conversion failed: helper answered no usable size" },
        Misbehaviour { "AnswersPixelsNotAsked", "printf 'size 10 10\\npixels 1 1\\nabcd'",
            "WMF conversion failed: helper answered more than was asked" },
        Misbehaviour {
            "FloodsItsOutput", "exec yes", "WMF conversion failed: helper output exceeds 256 bytes" }),
    [](const auto& info) { return info.param.name; });

class MetafileHelperDrawingMisbehaviour : public MetafileHelperFailure,
                                          public ::testing::WithParamInterface<Misbehaviour> { };

// Only the piece asked for is taken, whatever size the helper claims for what it sends.
TEST_P(MetafileHelperDrawingMisbehaviour, EndsInAClearError)
{
    UseHelperScript(GetParam().script);
    EXPECT_EQ(FailureMessage(QuickLimits(), kSmallPiece), GetParam().message);
}

// Pixels take four bytes, so 2x2 needs 16. A 4x1 answer also has 16 bytes, which shows that the
// dimensions are checked and not just the byte count; 20 and 15 bytes fail on the count although
// the dimensions agree. The output limit grows with the request: 256 bytes with no drawing, 256 +
// 16 = 272 here.
INSTANTIATE_TEST_SUITE_P(Scripts, MetafileHelperDrawingMisbehaviour,
    ::testing::Values(Misbehaviour { "AnswersNoPixels", "echo 'size 10 10'",
                          "WMF conversion failed: helper answered no pixels" },
        Misbehaviour { "AnswersABiggerDrawing", "printf 'size 10 10\\npixels 3 3\\n'; head -c 36 /dev/zero",
            "WMF conversion failed: helper answered a drawing of 3x3 for 2x2 asked" },
        Misbehaviour { "AnswersAWiderDrawingOfTheSameBytes",
            "printf 'size 10 10\\npixels 4 1\\n'; head -c 16 /dev/zero",
            "WMF conversion failed: helper answered a drawing of 4x1 for 2x2 asked" },
        Misbehaviour { "AnswersMoreBytes", "printf 'size 10 10\\npixels 2 2\\n'; head -c 20 /dev/zero",
            "WMF conversion failed: helper answered 20 bytes of pixels for 2x2" },
        Misbehaviour { "AnswersFewerBytes", "printf 'size 10 10\\npixels 2 2\\n'; head -c 15 /dev/zero",
            "WMF conversion failed: helper answered 15 bytes of pixels for 2x2" },
        Misbehaviour { "FloodsItsPixels", "printf 'size 10 10\\npixels 2 2\\n'; exec cat /dev/zero",
            "WMF conversion failed: helper output exceeds 272 bytes" }),
    [](const auto& info) { return info.param.name; });

// Both sides shrink by the same factor: 1e9 comes down to 16384, so 5e8 comes down to 8192.
TEST_F(MetafileHelperFailure, SizeTheHelperClaimsIsClampedToo)
{
    UseHelperScript("echo 'size 1e9 5e8'");
    const MetafileAnswer answer = ConvertMetafile(FWmf, MetafileKind::Wmf, std::nullopt, QuickLimits());
    EXPECT_DOUBLE_EQ(answer.width, 16384);
    EXPECT_DOUBLE_EQ(answer.height, 8192);
}

// The script sends its arguments back as a rejection reason. They are the kind, the size of the
// whole drawing (4 4), the left and top of the piece (1 1) and its size (2 2).
TEST_F(MetafileHelperFailure, TheHelperIsAskedForThePieceItDraws)
{
    // The sandbox lets the helper write nothing but its streams.
    UseHelperScript("echo \"$@\" >&2; exit 1");
    EXPECT_EQ(FailureMessage(QuickLimits(), kSmallPiece), "Invalid WMF file: wmf 4 4 1 1 2 2");
}

// With exec, sleep takes the place of the shell, so the hanging process is the helper itself.
// Returning within 3 s, far less than the 30 s sleep, shows that it was not waited for.
TEST_F(MetafileHelperFailure, HangingHelperIsKilledAtTheTimeout)
{
    UseHelperScript("exec sleep 30");
    HelperLimits limits = QuickLimits();
    limits.wallClock = 300ms;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureMessage(limits), "WMF conversion failed: helper timed out after 300 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// Processes whose command line holds `token`, anywhere on the machine.
int ProcessesHolding(const std::string& token)
{
    // Only a result of zero is meaningful to the caller, since /proc/self lists the calling
    // process a second time.
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // An entry that is not a process, or a process that ended since the listing, fails to
        // open; the text is then empty and does not count.
        std::ifstream in(entry.path() / "cmdline");
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        found += cmdline.find(token) != std::string::npos;
    }
    return found;
}

// A hanging helper's own children go down with it, those detached from it too, and none keeps
// the conversion waiting. Each sleeps for a time no other process would choose.
TEST_F(MetafileHelperFailure, TimeoutKillsWhatTheHelperStarted)
{
    // The first child keeps the helper's streams open and stays a child of the shell, which waits
    // for it. The second closes its three streams and loses its parent when the subshell ends, so
    // wait returns at once and the final sleep 30 does the hanging.
    for (const char* start : { "sleep 29.71 &", "(sleep 29.72 <&- >&- 2>&- &);" }) {
        UseHelperScript(std::string(start) + " wait; sleep 30");
        HelperLimits limits = QuickLimits();
        limits.wallClock = 300ms;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(FailureMessage(limits), "WMF conversion failed: helper timed out after 300 ms") << start;
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s) << start;
        // The token is the common part of 29.71 and 29.72, so a survivor of the first round would
        // be found in the second too.
        EXPECT_EQ(ProcessesHolding("29.7"), 0) << start;
    }
}

// The wall clock is raised to 10 s so that the one second of CPU time runs out first, even on a
// loaded machine; otherwise the message could be the one for a timeout.
TEST_F(MetafileHelperFailure, BusyHelperRunsOutOfCpuTime)
{
    UseHelperScript("while :; do :; done");
    HelperLimits limits = QuickLimits();
    limits.cpuSeconds = 1;
    limits.wallClock = 10s;
    EXPECT_EQ(FailureMessage(limits), "WMF conversion failed: helper exceeded its CPU time limit");
}

// A helper that cannot be started is reported with its path and the system's reason, not as a
// helper that ran and failed.
TEST_F(MetafileHelperFailure, MissingHelperIsReported)
{
    setenv("MINIATURAS_METAFILE_HELPER", "/nonexistent/miniaturas-metafile", 1);
    EXPECT_EQ(FailureMessage(),
        "WMF conversion failed: cannot start "
        "/nonexistent/miniaturas-metafile: No such file or directory");
}

// The helper reports what it was given; its reason becomes the message.
TEST_F(MetafileHelperFailure, HelperRunsUnderTheLimits)
{
    HelperLimits limits = QuickLimits();
    limits.cpuSeconds = 7;
    // ulimit -v answers in units of 1024 bytes: 512 << 20 bytes are 524288 of them.
    limits.addressSpaceBytes = std::size_t { 512 } << 20;
    UseHelperScript("echo \"cpu $(ulimit -t) core $(ulimit -c) memory $(ulimit -v)\" >&2; exit 1");
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of address space, which does not fit under such a
    // limit, so none is expected in these builds.
    EXPECT_EQ(FailureMessage(limits), "Invalid WMF file: cpu 7 core 0 memory unlimited");
#else
    EXPECT_EQ(FailureMessage(limits), "Invalid WMF file: cpu 7 core 0 memory 524288");
#endif
}

TEST_F(MetafileHelperFailure, HelperInheritsNoOtherDescriptors)
{
    // With O_CLOEXEC the kernel would close the descriptor at exec, and the test would pass
    // whatever the client does.
    const int stray = open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(stray, 0);
    // Both outcomes end in exit 1, so the word printed comes back as the reason whether the
    // descriptor is open or not.
    UseHelperScript(
        "[ -e /proc/self/fd/" + std::to_string(stray) + " ] && echo leaked >&2 || echo closed >&2; exit 1");
    EXPECT_EQ(FailureMessage(), "Invalid WMF file: closed");
    close(stray);
}

// It tells what it read by its digest: it may write nowhere else.
TEST_F(MetafileHelperFailure, HelperReadsTheMetafileOnStdin)
{
    // For standard input md5sum prints the digest, two spaces and "-", hence the ending of the
    // expected message. A lost or changed byte would give another digest.
    UseHelperScript("md5sum >&2; exit 1");
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(FWmf.data(), qsizetype(FWmf.size())), QCryptographicHash::Md5);
    EXPECT_EQ(FailureMessage(), "Invalid WMF file: " + digest.toHex().toStdString() + "  -");
}

} // namespace
