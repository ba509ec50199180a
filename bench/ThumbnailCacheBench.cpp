// Lookups in the desktop's shared thumbnail cache of every JPEG of a folder tree, on worker
// threads as an intake makes them: the cache's own share of a folder opened again.
//
//     thumbnail_cache_bench [--threads N] [--size W H] FOLDER
#include "BenchSupport.h"

#include "RasterGraphics_p.h"
#include "ThumbnailCache_p.h"
#include "UPanelMiniaturas.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace platform;

int main(int argc, char** argv)
{
    int threads = 8, width = 116, height = 83;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--size") == 0 && i + 2 < argc)
            width = std::atoi(argv[++i]), height = std::atoi(argv[++i]);
        else
            folder = argv[i];
    }
    if (folder.empty() || threads < 1) {
        std::fprintf(stderr, "usage: %s [--threads N] [--size W H] FOLDER\n", argv[0]);
        return 2;
    }
    TStringList list;
    miniaturas::FindFiles(folder, "*.jpg", true, list);

    const auto start = bench::Clock::now();
    std::atomic<int> next { 0 }, hits { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i; (i = next++) < list.Count();) {
                TFileStamp stamp;
                if (StampFile(list[i], stamp) && thumbnails::Lookup(list[i], stamp, width, height))
                    ++hits;
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    const double seconds = bench::SecondsSince(start);
    std::printf("files: %d, hits: %d\n", list.Count(), hits.load());
    std::printf("threads: %d\n", threads);
    std::printf("wall: %.3f s\n", seconds);
    std::printf("per file: %.3f ms\n", list.Count() ? seconds * 1e3 / list.Count() : 0.0);
    return 0;
}
