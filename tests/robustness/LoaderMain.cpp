// robustness-loader EXTENSION FILE: loads and shows one picture as the program does, in a process
// of its own, and prints how it went and the process's peak resident memory:
//   loaded W x H | error: MESSAGE
//   started KB
//   peak KB
// The decompression bomb tests run it, so that nothing another test left behind counts.

#include "PictureLoading.h"

#include "Forms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The high-water mark of this process's resident memory, in kB.
long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: robustness-loader EXTENSION FILE\n", stderr);
        return 2;
    }
    const robustness::PictureFormat* format = nullptr;
    for (const robustness::PictureFormat& candidate : robustness::kPictureFormats)
        if (std::strcmp(robustness::ExtensionOf(candidate), argv[1]) == 0)
            format = &candidate;
    if (!format) {
        std::fprintf(stderr, "robustness-loader: unknown extension %s\n", argv[1]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::SetCommandLine(argc, argv);
    platform::Application->Initialize();
    const long started = PeakKilobytes();
    const robustness::LoadOutcome outcome = robustness::LoadAndShow(argv[2], *format);
    if (outcome.loaded)
        std::printf("loaded %d x %d\n", outcome.width, outcome.height);
    else
        std::printf("error: %s\n", outcome.error.c_str());
    std::printf("started %ld\npeak %ld\n", started, PeakKilobytes());
    return 0;
}
