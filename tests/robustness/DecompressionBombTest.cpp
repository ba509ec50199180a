// Files that claim huge pictures: each one is loaded and shown in a process of its own, which
// must end within seconds with a clear error (or, for vector pictures, a drawing clamped to
// what is shown) and without its peak memory reaching 300 MB.

#include "HostileFiles.h"
#include "NamedRows.h"
#include "PictureLoading.h"
#include "PictureSamples.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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

using testsupport::PrintTo;

struct ChildRun {
    std::string report; // "loaded W x H" or "error: ..."
    int status = 0;
    double seconds = 0;
    long peakMegabytes = 0;
    long startMegabytes = 0; // once the platform had started, before loading
};

long MegabytesAfter(const std::string& output, const std::string& label)
{
    const std::size_t at = output.find("\n" + label + " ");
    return at == std::string::npos ? -1 : std::stol(output.substr(at + label.size() + 2)) / 1024;
}

// This process's environment, for the child. AddressSanitizer keeps freed blocks in a quarantine
// of 256 MB, which holds a picture decoded at load and let go of: a small one keeps the check of
// late uses and counts the runtime's memory apart, as its shadow and its start are below.
std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        if (std::string_view(*variable).substr(0, 13) != "ASAN_OPTIONS=")
            variables.emplace_back(*variable);
#if defined(__SANITIZE_ADDRESS__)
    const char* options = std::getenv("ASAN_OPTIONS");
    variables.push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") + ":quarantine_size_mb=16");
#else
    if (const char* options = std::getenv("ASAN_OPTIONS"))
        variables.push_back(std::string("ASAN_OPTIONS=") + options);
#endif
    return variables;
}

// Loads and shows the file in a process of its own (robustness-loader), which reports how it
// went and its peak resident memory.
ChildRun RunInChild(const std::string& path, PictureFormat format)
{
    // Made before the fork: the child only calls what needs no allocation.
    std::vector<std::string> variables = ChildEnvironment();
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string loader = ROBUSTNESS_LOADER, extension = ExtensionOf(format), file = path;
    char* const arguments[] = { loader.data(), extension.data(), file.data(), nullptr };
    int output[2];
    if (pipe(output) != 0)
        throw std::runtime_error("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        alarm(kChildAlarmSeconds); // kept across exec
        execve(ROBUSTNESS_LOADER, arguments, environment.data());
        _exit(127);
    }
    close(output[1]);
    std::string text;
    char buffer[1024];
    for (ssize_t count; (count = read(output[0], buffer, sizeof buffer)) != 0;)
        if (count > 0)
            text.append(buffer, static_cast<std::size_t>(count));
        else if (errno != EINTR)
            break;
    close(output[0]);
    ChildRun run;
    while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) { }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.report = text.substr(0, text.find('\n'));
    run.startMegabytes = MegabytesAfter(text, "started");
    run.peakMegabytes = MegabytesAfter(text, "peak");
    return run;
}

class DecompressionBomb : public testing::TestWithParam<Bomb> { };

TEST_P(DecompressionBomb, EndsQuicklyWithinItsMemory)
{
    const Bomb& bomb = GetParam();
    testsupport::TempDir dir;
    const std::string path = WritePictureFile(dir.Path(), bomb.name, bomb.format, bomb.bytes());
    const ChildRun run = RunInChild(path, bomb.format);
    std::printf("figures: bomb %s: %s, %.0f ms, peak RSS %ld MB (%ld MB once started)\n", bomb.name,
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
    EXPECT_GT(run.peakMegabytes, 0) << "no peak reported";
    long allowedMegabytes = kMaxPeakMegabytes;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's runtime holds tens of MB before anything loads (more with more threads),
    // and its shadow adds an eighth of all the process holds: a picture at the pixel limit comes
    // within a few MB of the plain bound plus the shadow alone. A second copy of the picture
    // still goes far past this; the plain build keeps the bound as it is.
    allowedMegabytes += run.startMegabytes + run.peakMegabytes / 8;
#endif
    EXPECT_LT(run.peakMegabytes, allowedMegabytes);
}

INSTANTIATE_TEST_SUITE_P(Files, DecompressionBomb,
    testing::Values(
        Bomb { "JpegClaiming65000Square", PictureFormat::Jpeg,
            [] { return JpegClaiming(65000, 65000, false); }, "JPEG image too large (65000 x 65000)" },
        Bomb { "ProgressiveJpegClaiming65000Square", PictureFormat::Jpeg,
            [] { return JpegClaiming(65000, 65000, true); }, "JPEG image too large (65000 x 65000)" },
        Bomb { "JpegClaimingThePixelLimit", PictureFormat::Jpeg,
            [] { return JpegClaiming(15000, 10000, false); }, "JPEG error" },
        // Its thumbnail keeps the DCs alone of the luma, far below the decoder's memory limit.
        Bomb { "ProgressiveJpegClaiming12000Square", PictureFormat::Jpeg,
            [] { return JpegClaiming(12000, 12000, true); },
            "JPEG error: Corrupt JPEG data: premature end of data segment" },
        // Its thumbnail reads the first scan alone, never the repeats after it.
        Bomb { "ProgressiveJpegWithFiveThousandScans", PictureFormat::Jpeg,
            [] { return ProgressiveJpegWithScans(64, 64, 5000); }, "" },
        Bomb { "LargeProgressiveJpegWithAThousandScans", PictureFormat::Jpeg,
            [] { return ProgressiveJpegWithScans(4000, 4000, 1000); }, "" },
        // The repeats lie before the chroma's AC scans, which its thumbnail reads.
        Bomb { "ProgressiveColourJpegWithFiveThousandDcScans", PictureFormat::Jpeg,
            [] { return ProgressiveColourJpegWithDcScans(64, 64, 5000); },
            "JPEG image has too many scans (more than 1000)" },
        Bomb { "LargeProgressiveColourJpegWithAThousandDcScans", PictureFormat::Jpeg,
            [] { return ProgressiveColourJpegWithDcScans(2000, 2000, 1000); },
            "JPEG image has too many scans for its size (more than 666 scans of 2000 x 2000)" },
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
        Bomb { "PngClaiming70000Square", PictureFormat::Png, [] { return PngClaiming(70000, 70000); },
            "PNG image too large (70000 x 70000)" },
        Bomb { "PngOverThePixelLimit", PictureFormat::Png, [] { return PngClaiming(10000, 10000); },
            "PNG image too large (10000 x 10000)" },
        Bomb { "GreyPngWidenedRowByRow", PictureFormat::Png, [] { return BlackPng(8000, 8000, 0); }, "" },
        Bomb {
            "LargestRgbPngWithinTheLimits", PictureFormat::Png, [] { return BlackPng(8000, 8000, 2); }, "" },
        Bomb { "PngWithOneRowOfItsImageData", PictureFormat::Png, [] { return BlackPng(8000, 8000, 2, 1); },
            "PNG image data is corrupt" },
        Bomb { "GifClaimingItsLargestScreen", PictureFormat::Gif, [] { return GifClaiming(65535, 65535); },
            "GIF image too large (65535 x 65535)" },
        Bomb { "GifScreenAtThePixelLimit", PictureFormat::Gif, [] { return GifClaiming(8000, 8000); }, "" },
        Bomb { "WebPClaimingItsLargestSize", PictureFormat::WebP, [] { return WebPClaiming(16384, 16384); },
            "WebP image too large (16384 x 16384)" },
        Bomb { "TiffClaimingHugeSize", PictureFormat::Tiff, [] { return TiffClaiming(1 << 30, 1 << 30); },
            "TIFF image too large" },
        Bomb { "TiffOverThePixelLimit", PictureFormat::Tiff, [] { return TiffClaiming(10000, 10000); },
            "TIFF image too large (10000 x 10000)" },
        Bomb { "WmfClaimingHugeBounds", PictureFormat::Wmf, WmfClaimingHugeBounds, "" },
        Bomb { "StandardWmfDrawingHugeExtent", PictureFormat::Wmf, StandardWmfDrawingHugeExtent, "" },
        Bomb { "EmfClaimingHugeFrame", PictureFormat::Emf, EmfClaimingHugeFrame, "" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace robustness
