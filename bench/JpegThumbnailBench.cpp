// The sources of a JPEG thumbnail against the decodes they replace, on real files.
//
//     jpeg_thumbnail_bench psnr FILE...            DC scans against the full 1/8 decode
//     jpeg_thumbnail_bench cpu ROUNDS FILE...      CPU of both, median of the rounds
//     jpeg_thumbnail_bench thumb W H ROUNDS FILE... CPU per file of a W x H thumbnail
//
// Times are the thread's CPU time, so other load on the machine counts less; pin the program
// to one core (taskset) for steadier figures.
#include "BenchSupport.h"

#include "ImageCodecs_p.h"
#include "PictureDifference.h"
#include "System.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace platform::codecs;
using picture_difference::Psnr;

namespace {

double ThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<std::string> ReadFiles(int argc, char** argv, int first)
{
    std::vector<std::string> files;
    for (int index = first; index < argc; ++index) {
        std::ifstream in(argv[index], std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

const char* SourceName(ThumbnailSource source)
{
    constexpr const char* kNames[] = { "scaled", "dc-scans", "embedded" };
    return kNames[static_cast<int>(source)];
}

// The median over the rounds of the CPU seconds `decode` takes over all files.
double MedianRound(
    int rounds, const std::vector<std::string>& files, const std::function<void(const std::string&)>& decode)
{
    std::vector<double> totals;
    for (int round = 0; round < rounds; ++round) {
        const double start = ThreadSeconds();
        for (const std::string& file : files)
            decode(file);
        totals.push_back(ThreadSeconds() - start);
    }
    return bench::Median(totals);
}

int Psnrs(int argc, char** argv)
{
    for (int index = 2; index < argc; ++index) {
        const std::string bytes = ReadFiles(argc, argv, index).front();
        try {
            const QImage full = DecodeJpeg(bytes, 0, 0);
            const JpegThumbnail thumbnail = DecodeJpegThumbnail(bytes, 0, 0);
            // An embedded thumbnail has a size of its own: the full decode is compared at it.
            const QImage reference = thumbnail.image.size() == full.size()
                ? full
                : full.scaled(thumbnail.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            std::printf("%s\t%dx%d\t%s %dx%d\t%.2f dB\n", argv[index], full.width(), full.height(),
                SourceName(thumbnail.source), thumbnail.image.width(), thumbnail.image.height(),
                Psnr(reference, thumbnail.image));
        } catch (const platform::Exception& error) {
            std::printf("%s\terror: %s\n", argv[index], error.Message().c_str());
        }
        if (index + 1 < argc)
            std::fflush(stdout);
    }
    return 0;
}

int Cpu(int argc, char** argv)
{
    const int rounds = std::max(1, std::atoi(argv[2]));
    const std::vector<std::string> files = ReadFiles(argc, argv, 3);
    const double full = MedianRound(rounds, files, [](const std::string& bytes) { DecodeJpeg(bytes, 0, 0); });
    const double thumbnail
        = MedianRound(rounds, files, [](const std::string& bytes) { DecodeJpegThumbnail(bytes, 0, 0); });
    std::printf("%zu files, %d rounds: full 1/8 %.3f s, thumbnail %.3f s, ratio %.3f\n", files.size(), rounds,
        full, thumbnail, thumbnail / full);
    return 0;
}

int Thumbnails(int argc, char** argv)
{
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int rounds = std::max(1, std::atoi(argv[4]));
    const std::vector<std::string> files = ReadFiles(argc, argv, 5);
    int sources[3] {};
    for (const std::string& bytes : files)
        ++sources[static_cast<int>(DecodeJpegThumbnail(bytes, width, height).source)];
    const double seconds = MedianRound(
        rounds, files, [&](const std::string& bytes) { DecodeJpegThumbnail(bytes, width, height); });
    std::printf("%zu files at %dx%d: %.3f ms per file (scaled %d, dc-scans %d, embedded %d)\n", files.size(),
        width, height, seconds * 1e3 / static_cast<double>(files.size()), sources[0], sources[1], sources[2]);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "psnr" && argc > 2)
        return Psnrs(argc, argv);
    if (mode == "cpu" && argc > 3)
        return Cpu(argc, argv);
    if (mode == "thumb" && argc > 5)
        return Thumbnails(argc, argv);
    std::fprintf(stderr, "usage: %s psnr FILE... | cpu ROUNDS FILE... | thumb W H ROUNDS FILE...\n", argv[0]);
    return 2;
}
