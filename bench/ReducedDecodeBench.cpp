// A reduced decode of the formats read through their own libraries, on real files.
//
//     reduced_decode_bench heif|raw|jxl W H ROUNDS FILE...
//
// For each file: the picture's size, the decode's, the median wall time of the rounds, the
// peak the codec says it holds and the growth of the resident set the first decode caused.
// Pin the program to one core (taskset -c 0) to set it against a tool's decoder.
#include "BenchSupport.h"

#include "ReducedDecode_p.h"
#include "System.h"

#if defined(MINIATURAS_HAVE_HEIF)
#include "HeifCodec_p.h"
#endif
#if defined(MINIATURAS_HAVE_JXL)
#include "JxlCodec_p.h"
#endif
#if defined(MINIATURAS_HAVE_RAW)
#include "RawCodec_p.h"
#endif

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

using namespace platform::codecs;

namespace {

struct Codec {
    const char* name;
    RasterInfo (*readInfo)(std::string_view);
    std::size_t (*peakBytes)(const RasterInfo&, int, int);
    QImage (*decode)(std::string_view, int, int);
};

const Codec kCodecs[] = {
#if defined(MINIATURAS_HAVE_HEIF)
    { "heif", ReadHeifInfo, HeifPeakBytes, DecodeHeifReduced },
#endif
#if defined(MINIATURAS_HAVE_JXL)
    { "jxl", ReadJxlInfo, JxlPeakBytes, DecodeJxlReduced },
#endif
#if defined(MINIATURAS_HAVE_RAW)
    { "raw", ReadRawInfo, RawPeakBytes, DecodeRawReduced },
#endif
};

std::string ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fputs("usage: reduced_decode_bench heif|raw|jxl W H ROUNDS FILE...\n", stderr);
        return 2;
    }
    const Codec* codec = nullptr;
    for (const Codec& candidate : kCodecs)
        if (std::string_view(candidate.name) == argv[1])
            codec = &candidate;
    if (!codec) {
        std::fprintf(stderr, "%s: not built in\n", argv[1]);
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), rounds = std::atoi(argv[4]);
    for (int file = 5; file < argc; ++file) {
        const std::string bytes = ReadFile(argv[file]);
        try {
            const RasterInfo info = codec->readInfo(bytes);
            const double residentBefore = bench::PeakRssMegabytes();
            std::vector<double> seconds;
            QImage image;
            for (int round = 0; round < rounds; ++round) {
                const bench::Clock::time_point start = bench::Clock::now();
                image = codec->decode(bytes, width, height);
                seconds.push_back(bench::SecondsSince(start));
            }
            std::printf("%s: %d x %d -> %d x %d, %.2f ms, peak said %.1f MB, resident grew %.1f MB\n",
                argv[file], info.width, info.height, image.width(), image.height(),
                bench::Median(seconds) * 1e3,
                static_cast<double>(codec->peakBytes(info, width, height)) / 1e6,
                bench::PeakRssMegabytes() - residentBefore);
        } catch (const platform::Exception& error) {
            std::printf("%s: %s\n", argv[file], error.Message().c_str());
        }
    }
    return 0;
}
