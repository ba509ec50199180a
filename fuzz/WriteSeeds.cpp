// fuzz-seeds FOLDER: writes our own small pictures of every format into FOLDER/<format>/, the
// seed corpora of the fuzzing targets (jpeg, bmp, ico, wmf, emf, png, gif, webp, tiff, raw).

#include "DngBuilder.h"
#include "ExifSegments.h"
#include "PictureSamples.h"
#include "TestPictures.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// JPEG files with what the thumbnail's sources read: an EXIF orientation and thumbnail in each
// byte order, and a progressive picture large enough that its thumbnail comes from its first
// scans. Bands keep them a few kilobytes.
std::vector<std::pair<std::string, std::string>> ThumbnailSeeds()
{
    using namespace codectest;
    const std::array<QRgb, 3> colours { kRed, kGreen, kBlue };
    const std::string baseline = EncodeWithLibjpeg(Samples(Bands(416, 312, colours)), {});
    const std::string progressive
        = EncodeWithLibjpeg(Samples(Bands(416, 312, colours)), { Progression::Simple });
    const std::string thumbnail = EncodeWithLibjpeg(Samples(Bands(80, 60, colours)), {});
    return {
        { "exif-thumbnail",
            WithExif(baseline, MakeTiff(ByteOrder::Intel, { OrientationEntry(1) }, {}, thumbnail)) },
        { "exif-thumbnail-mirrored",
            WithExif(progressive, MakeTiff(ByteOrder::Motorola, { OrientationEntry(2) }, {}, thumbnail)) },
        { "progressive-turned",
            WithExif(progressive, MakeTiff(ByteOrder::Motorola, { OrientationEntry(6) })) },
    };
}

// DNG files as our builder writes them: a preview turned by the camera's orientation or by its
// own, a progressive one, and none.
std::vector<std::pair<std::string, std::string>> RawSeeds()
{
    using namespace codectest;
    const std::array<QRgb, 3> colours { kRed, kGreen, kBlue };
    const std::string preview = EncodeWithLibjpeg(Samples(Bands(160, 120, colours)), {});
    const std::string progressive
        = EncodeWithLibjpeg(Samples(Bands(160, 120, colours)), { Progression::Simple });
    return {
        { "preview", MakeDng({ .preview = preview }) },
        { "preview-turned", MakeDng({ .orientation = 6, .preview = progressive }) },
        { "preview-turning-itself",
            MakeDng({ .preview = WithExif(preview, MakeTiff(ByteOrder::Intel, { OrientationEntry(8) })) }) },
        { "no-preview", MakeDng({}) },
    };
}

void Write(const std::filesystem::path& folder, const std::string& extension,
    const std::vector<std::pair<std::string, std::string>>& seeds)
{
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : seeds) {
        const std::filesystem::path file = folder / (name + "." + extension);
        std::ofstream(file, std::ios::binary) << bytes;
        std::printf("%s\n", file.c_str());
    }
}

} // namespace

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
    Write(std::filesystem::path(argv[1]) / "jpeg", "jpg", ThumbnailSeeds());
    Write(std::filesystem::path(argv[1]) / "raw", "dng", RawSeeds());
    return 0;
}
