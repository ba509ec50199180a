#pragma once
// A private cache home for one test, and entries written as any program of the desktop might.

#include "RasterGraphics_p.h"
#include "TestFiles.h"

#include <QImage>

#include <string>
#include <vector>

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
// The bytes with Chunk, a whole chunk, inserted before the end chunk.
std::string WithChunk(std::string Png, const std::string& Chunk);
// The bytes with a chunk of Type and Length bytes inserted before the end chunk.
std::string WithChunk(std::string Png, const char* Type, std::size_t Length);
// The first whole chunk of Type in Png (length, type, data and CRC); empty when there is none.
std::string ChunkOf(const std::string& Png, const char* Type);
// The bytes without their first chunk of Type.
std::string WithoutChunk(std::string Png, const char* Type);
// The types of Png's chunks in order, read as a reader of its own would, with "CRC" for one
// whose checksum is wrong; the test fails when the chunks do not fill the file.
std::vector<std::string> ChunkTypes(const std::string& Png);
// The entry with its pixels all Colour, its text and other chunks as they were.
std::string Repainted(const std::string& Entry, QRgb Colour);
int ModeOf(const std::string& path);

} // namespace cachetest
