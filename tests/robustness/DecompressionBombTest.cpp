// Files that claim huge pictures: each one is loaded and shown in a child process of its own,
// which must end within seconds with a clear error (or, for vector pictures, a drawing clamped
// to what is shown) and without its peak memory reaching 300 MB.

#include "HostileFiles.h"
#include "PictureLoading.h"
#include "PictureSamples.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <ostream>

#if defined(__SANITIZE_ADDRESS__)
#define ROBUSTNESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROBUSTNESS_ASAN 1
#endif
#endif

namespace robustness {
namespace {

constexpr long kMaxPeakMegabytes = 300;
constexpr double kMaxSeconds = 5.0;
constexpr unsigned kChildAlarmSeconds = 60;

struct Bomb {
    const char* name;
    PictureFormat format;
    std::function<std::string()> bytes;
    // A part of the error expected, or "" when the picture is to load (at a clamped size).
    const char* error;
};

void PrintTo(const Bomb& bomb, std::ostream* out)
{
    *out << bomb.name;
}

struct ChildRun {
    std::string report; // "loaded W x H" or "error: ..."
    int status = 0;
    double seconds = 0;
    long peakMegabytes = 0;
    // What the child had resident from its parent before loading (all of it counts in the peak).
    long startMegabytes = 0;
};

long PeakMegabytesSoFar()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Loads and shows the file in a child; the parent keeps only what the child writes back.
ChildRun RunInChild(const std::string& path, PictureFormat format)
{
    int report[2];
    if (pipe(report) != 0)
        throw std::runtime_error("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        alarm(kChildAlarmSeconds);
        const std::string start = std::to_string(PeakMegabytesSoFar()) + "\n";
        const LoadOutcome outcome = LoadAndShow(path, format);
        const std::string text = start
            + (outcome.loaded
                    ? "loaded " + std::to_string(outcome.width) + " x " + std::to_string(outcome.height)
                    : "error: " + outcome.error);
        [[maybe_unused]] const ssize_t written = write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    ChildRun run;
    char buffer[1024];
    for (ssize_t count; (count = read(report[0], buffer, sizeof buffer)) != 0;)
        if (count > 0)
            run.report.append(buffer, static_cast<std::size_t>(count));
        else if (errno != EINTR)
            break;
    close(report[0]);
    const std::size_t firstLine = run.report.find('\n');
    if (firstLine != std::string::npos) {
        run.startMegabytes = std::stol(run.report.substr(0, firstLine));
        run.report.erase(0, firstLine + 1);
    }
    rusage usage {};
    while (wait4(pid, &run.status, 0, &usage) < 0 && errno == EINTR) { }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMegabytes = usage.ru_maxrss / 1024;
    return run;
}

class DecompressionBomb : public testing::TestWithParam<Bomb> { };

TEST_P(DecompressionBomb, EndsQuicklyWithinItsMemory)
{
    const Bomb& bomb = GetParam();
    testsupport::TempDir dir;
    const std::string path = WritePictureFile(dir.Path(), bomb.name, bomb.format, bomb.bytes());
    const ChildRun run = RunInChild(path, bomb.format);
    std::printf("figures: bomb %s: %s, %.0f ms, peak RSS %ld MB (%ld MB of it before loading)\n", bomb.name,
        run.report.c_str(), run.seconds * 1000, run.peakMegabytes, run.startMegabytes);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "child ended with status " << run.status;
    if (*bomb.error) {
        EXPECT_NE(run.report.find(std::string("error: ") + bomb.error), std::string::npos) << run.report;
    } else {
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(run.report.c_str(), "loaded %d x %d", &width, &height), 2) << run.report;
        EXPECT_LE(std::max(width, height), 16384);
    }
    EXPECT_LT(run.seconds, kMaxSeconds);
#ifndef ROBUSTNESS_ASAN
    // AddressSanitizer's shadow memory and quarantine count too; plain builds measure the program.
    EXPECT_LT(run.peakMegabytes, kMaxPeakMegabytes);
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, DecompressionBomb,
    testing::Values(
        Bomb { "JpegClaiming65000Square", PictureFormat::Jpeg,
            [] { return JpegClaiming(65000, 65000, false); }, "JPEG image too large (65000 x 65000)" },
        Bomb { "ProgressiveJpegClaiming65000Square", PictureFormat::Jpeg,
            [] { return JpegClaiming(65000, 65000, true); }, "JPEG image too large (65000 x 65000)" },
        Bomb { "JpegClaimingThePixelLimit", PictureFormat::Jpeg,
            [] { return JpegClaiming(15000, 10000, false); }, "JPEG error" },
        Bomb { "ProgressiveJpegOverItsMemoryLimit", PictureFormat::Jpeg,
            [] { return JpegClaiming(12000, 12000, true); }, "JPEG image needs more than 192 MB to decode" },
        Bomb { "ProgressiveJpegWithFiveThousandScans", PictureFormat::Jpeg,
            [] { return ProgressiveJpegWithScans(64, 64, 5000); },
            "JPEG image has too many scans (more than 1000)" },
        Bomb { "LargeProgressiveJpegWithAThousandScans", PictureFormat::Jpeg,
            [] { return ProgressiveJpegWithScans(4000, 4000, 1000); },
            "JPEG image has too many scans for its size (1000 scans of 4000 x 4000)" },
        Bomb { "LargestProgressiveJpegWithinTheLimits", PictureFormat::Jpeg,
            [] { return ProgressiveJpegWithScans(9600, 9600, 80); }, "" },
        Bomb { "BmpClaimingHugeWidth", PictureFormat::Bmp, [] { return BmpClaiming(INT_MAX, 16); },
            "BMP image too large" },
        Bomb { "BmpClaimingMostNegativeHeight", PictureFormat::Bmp, [] { return BmpClaiming(16, INT_MIN); },
            "BMP image too large" },
        Bomb { "BmpClaimingNegativeWidth", PictureFormat::Bmp, [] { return BmpClaiming(-16, 16); },
            "Invalid BMP image size" },
        Bomb { "BmpClaimingThePixelLimit", PictureFormat::Bmp, [] { return BmpClaiming(8000, -8000); },
            "BMP file is truncated" },
        Bomb { "RunLengthBmpClaimingThePixelLimit", PictureFormat::Bmp,
            [] { return RunLengthBmpClaiming(8000, 8000); }, "BMP image data is corrupt" },
        Bomb { "IcoClaimingHugeSize", PictureFormat::Ico, [] { return IcoClaiming(1 << 30, 1 << 29); },
            "ICO image too large" },
        Bomb { "IcoClaimingNegativeSize", PictureFormat::Ico, [] { return IcoClaiming(-64, 64); },
            "Invalid ICO image size" },
        Bomb { "PngIcoClaimingHugeSize", PictureFormat::Ico, [] { return PngIcoClaiming(70000, 70000); },
            "ICO image too large" },
        Bomb { "WmfClaimingHugeBounds", PictureFormat::Wmf, WmfClaimingHugeBounds, "" },
        Bomb { "StandardWmfDrawingHugeExtent", PictureFormat::Wmf, StandardWmfDrawingHugeExtent, "" },
        Bomb { "EmfClaimingHugeFrame", PictureFormat::Emf, EmfClaimingHugeFrame, "" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace robustness
