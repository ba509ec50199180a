// One file's 120 x 68 thumbnail by the reduced decode against a full decode then scaled down,
// each run in a process of its own so that its peak memory is its own.
//
//     reduced_decode_bench reduced FILE    DecodeReduced to at least 120 x 68
//     reduced_decode_bench full FILE       Qt's reader at full size, then a smooth scaling
//
// The format is told by the file's extension (png, webp, tif, gif, bmp, ico). Prints the wall
// and CPU time of the decode and the process's peak RSS; pin it to one core (taskset) for
// steadier figures.
#include "BenchSupport.h"

#include "ReducedDecode_p.h"
#include "System.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr int kWidth = 120, kHeight = 68;

// Read at its size, so that the bytes held are the file's and no more.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)), '\0');
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

platform::codecs::RasterFormat FormatOf(const std::string& path)
{
    using platform::codecs::RasterFormat;
    static const std::map<std::string, RasterFormat> formats { { "png", RasterFormat::Png },
        { "webp", RasterFormat::WebP }, { "tif", RasterFormat::Tiff }, { "tiff", RasterFormat::Tiff },
        { "gif", RasterFormat::Gif }, { "bmp", RasterFormat::Bmp }, { "ico", RasterFormat::Ico } };
    return formats.at(path.substr(path.rfind('.') + 1));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::string(argv[1]) != "reduced" && std::string(argv[1]) != "full")) {
        std::fprintf(stderr, "usage: %s reduced|full FILE\n", argv[0]);
        return 2;
    }
    const bool reduced = std::string(argv[1]) == "reduced";
    const std::string path = argv[2];
    const std::string bytes = ReadFile(path);
    const double cpuStart = bench::ThreadCpuSeconds();
    const auto start = bench::Clock::now();
    QImage thumbnail;
    try {
        if (reduced) {
            thumbnail = platform::codecs::DecodeReduced(bytes, FormatOf(path), kWidth, kHeight);
        } else {
            QImageReader reader(QString::fromStdString(path));
            reader.setAllocationLimit(0);
            thumbnail = reader.read().scaled(
                kWidth, kHeight, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        }
    } catch (const platform::Exception& error) {
        std::fprintf(stderr, "%s\n", error.Message().c_str());
        return 1;
    }
    std::printf("%s %s: %d x %d, %.0f ms (CPU %.0f ms), peak RSS %.0f MB (the file's bytes %.0f MB)\n",
        argv[1], path.c_str(), thumbnail.width(), thumbnail.height(), bench::SecondsSince(start) * 1000,
        (bench::ThreadCpuSeconds() - cpuStart) * 1000, bench::PeakRssMegabytes(), bytes.size() / 1e6);
    return thumbnail.isNull() ? 1 : 0;
}
