// fuzz-seeds FOLDER: writes our own small pictures of every format into FOLDER/<format>/, the
// seed corpora of the fuzzing targets (jpeg, bmp, ico, wmf, emf, png, gif, webp, tiff).

#include "PictureSamples.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz-seeds FOLDER\n", stderr);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    constexpr const char* kTargets[] = { "jpeg", "bmp", "ico", "wmf", "emf", "png", "gif", "webp", "tiff" };
    for (const robustness::PictureFormat format : robustness::kPictureFormats) {
        const std::filesystem::path folder
            = std::filesystem::path(argv[1]) / kTargets[static_cast<int>(format)];
        std::filesystem::create_directories(folder);
        for (const robustness::PictureSample& sample : robustness::SamplesOf(format)) {
            const std::filesystem::path file = folder / (sample.name + "." + robustness::ExtensionOf(format));
            std::ofstream(file, std::ios::binary) << sample.bytes;
            std::printf("%s\n", file.c_str());
        }
    }
    return 0;
}
