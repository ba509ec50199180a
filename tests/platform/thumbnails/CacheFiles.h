#pragma once
// A private cache home for one test, and entries written as any program of the desktop might.

#include "RasterGraphics_p.h"
#include "TestFiles.h"

#include <QImage>

#include <string>

namespace cachetest {

// Points XDG_CACHE_HOME at a fresh folder for the test's life.
class CacheHome {
public:
    CacheHome();
    ~CacheHome();
    const std::string& Path() const { return FDir.Path(); }
    // Where the cache keeps the entry of File in Folder ("normal", "large", "fail/miniaturas").
    std::string Entry(const std::string& File, const std::string& Folder = "normal") const;

private:
    testsupport::TempDir FDir;
    std::string FPrevious;
    bool FHadPrevious;
};

// A version stamp as the cache sees it: only the size and the whole seconds count.
platform::TFileStamp Stamp(long long mtime, long long size = 1000);
// The bytes with a chunk of Type and Length bytes inserted before the end chunk.
std::string WithChunk(std::string Png, const char* Type, std::size_t Length);
int ModeOf(const std::string& path);

} // namespace cachetest
