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
#include <ostream>

namespace {

using namespace std::chrono_literals;
using platform::EInvalidGraphic;
using platform::metafile::ConvertToSvg;
using platform::metafile::HelperLimits;
using platform::metafile::MetafileKind;
using platform::metafile::SvgResult;

HelperLimits QuickLimits()
{
    HelperLimits limits;
    limits.wallClock = 2000ms;
    limits.maxOutputBytes = 1 << 20;
    return limits;
}

class MetafileHelperFailure : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FFolder.isValid()); }
    void TearDown() override { unsetenv("MINIATURAS_METAFILE_HELPER"); }

    std::string Path(const char* name) const { return FFolder.filePath(name).toStdString(); }

    void UseHelperScript(const std::string& body)
    {
        const std::string path = Path("helper.sh");
        {
            std::ofstream script(path);
            script << "#!/bin/sh\n" << body << "\n";
        }
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv("MINIATURAS_METAFILE_HELPER", path.c_str(), 1);
    }

    // The message of the EInvalidGraphic a conversion of a valid WMF throws.
    std::string FailureMessage(const HelperLimits& limits = QuickLimits()) const
    {
        try {
            ConvertToSvg(FWmf, MetafileKind::Wmf, limits);
        } catch (const EInvalidGraphic& error) {
            return error.Message();
        }
        return "(converted)";
    }

    const std::string FWmf = metafile_test::SampleWmf({ 1500, 1500, 1440 });

private:
    QTemporaryDir FFolder;
};

struct Misbehaviour {
    const char* name;
    const char* script;
    const char* message;
};

using testsupport::PrintTo;

class MetafileHelperMisbehaviour : public MetafileHelperFailure,
                                   public ::testing::WithParamInterface<Misbehaviour> { };

TEST_P(MetafileHelperMisbehaviour, EndsInAClearError)
{
    UseHelperScript(GetParam().script);
    EXPECT_EQ(FailureMessage(), GetParam().message);
}

constexpr const char* kSvgNamespace = "xmlns=\"http://www.w3.org/2000/svg\"";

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
        Misbehaviour {
            "WritesText", "echo hello", "WMF conversion failed: helper output is not well-formed XML" },
        Misbehaviour { "WritesOtherXml", "echo '<html><body/></html>'",
            "WMF conversion failed: helper output is not SVG" },
        Misbehaviour { "WritesMarkupInText",
            "printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
            "viewBox=\"0 0 10 10\">\\n<text>a < b</text></svg>'",
            "WMF conversion failed: helper output is not well-formed XML" },
        Misbehaviour { "WritesBytesThatAreNotUtf8",
            "printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
            "viewBox=\"0 0 10 10\">\\n<text>\\327</text></svg>'",
            "WMF conversion failed: helper output is not well-formed XML" },
        Misbehaviour { "OmitsViewBox",
            "echo '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>'",
            "WMF conversion failed: helper output has no viewBox" },
        Misbehaviour { "OmitsSize",
            "echo '<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"/>'",
            "WMF conversion failed: helper output has no usable size" },
        Misbehaviour { "ClaimsNegativeSize",
            "echo '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"-5\" height=\"10\" "
            "viewBox=\"0 0 10 10\"/>'",
            "WMF conversion failed: helper output has no usable size" },
        Misbehaviour {
            "FloodsItsOutput", "exec yes", "WMF conversion failed: helper output exceeds 1048576 bytes" }),
    [](const auto& info) { return info.param.name; });

TEST_F(MetafileHelperFailure, SizeTheHelperClaimsIsClampedToo)
{
    UseHelperScript(
        std::string("echo '<svg ") + kSvgNamespace + " width=\"1e9\" height=\"5e8\" viewBox=\"0 0 10 5\"/>'");
    const SvgResult result = ConvertToSvg(FWmf, MetafileKind::Wmf, QuickLimits());
    EXPECT_DOUBLE_EQ(result.width, 16384);
    EXPECT_DOUBLE_EQ(result.height, 8192);
}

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
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline");
        const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        found += cmdline.find(token) != std::string::npos;
    }
    return found;
}

// A hanging helper's own children go down with it, those detached from it too, and none keeps
// the conversion waiting. Each sleeps for a time no other process would choose.
TEST_F(MetafileHelperFailure, TimeoutKillsWhatTheHelperStarted)
{
    for (const char* start : { "sleep 29.71 &", "(sleep 29.72 <&- >&- 2>&- &);" }) {
        UseHelperScript(std::string(start) + " wait; sleep 30");
        HelperLimits limits = QuickLimits();
        limits.wallClock = 300ms;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(FailureMessage(limits), "WMF conversion failed: helper timed out after 300 ms") << start;
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s) << start;
        EXPECT_EQ(ProcessesHolding("29.7"), 0) << start;
    }
}

TEST_F(MetafileHelperFailure, BusyHelperRunsOutOfCpuTime)
{
    UseHelperScript("while :; do :; done");
    HelperLimits limits = QuickLimits();
    limits.cpuSeconds = 1;
    limits.wallClock = 10s;
    EXPECT_EQ(FailureMessage(limits), "WMF conversion failed: helper exceeded its CPU time limit");
}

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
    limits.addressSpaceBytes = std::size_t { 512 } << 20;
    UseHelperScript("echo \"cpu $(ulimit -t) core $(ulimit -c) memory $(ulimit -v)\" >&2; exit 1");
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(FailureMessage(limits), "Invalid WMF file: cpu 7 core 0 memory unlimited");
#else
    EXPECT_EQ(FailureMessage(limits), "Invalid WMF file: cpu 7 core 0 memory 524288");
#endif
}

TEST_F(MetafileHelperFailure, HelperInheritsNoOtherDescriptors)
{
    const int stray = open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(stray, 0);
    UseHelperScript(
        "[ -e /proc/self/fd/" + std::to_string(stray) + " ] && echo leaked >&2 || echo closed >&2; exit 1");
    EXPECT_EQ(FailureMessage(), "Invalid WMF file: closed");
    close(stray);
}

// It tells what it read by its digest: it may write nowhere else.
TEST_F(MetafileHelperFailure, HelperReadsTheMetafileOnStdin)
{
    UseHelperScript("md5sum >&2; exit 1");
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(FWmf.data(), qsizetype(FWmf.size())), QCryptographicHash::Md5);
    EXPECT_EQ(FailureMessage(), "Invalid WMF file: " + digest.toHex().toStdString() + "  -");
}

} // namespace
