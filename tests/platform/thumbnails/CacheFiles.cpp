/*
 * Builds and takes apart cache entries at the level of PNG chunks, so that tests can damage or
 * inspect them without going through the cache's own reader. ChunksOf does the parsing, and the
 * functions that find, remove, list or carry over chunks rely on the offsets it returns. CacheHome
 * redirects the process's environment, so it must exist before the cache is used and outlive that
 * use.
 */
#include "CacheFiles.h"

#include "TestPictures.h"
#include "ThumbnailCache_p.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace cachetest {

CacheHome::CacheHome()
    : FHadPrevious(std::getenv("XDG_CACHE_HOME") != nullptr)
{
    // Copied before setenv below, which may invalidate the pointer getenv returns.
    if (FHadPrevious)
        FPrevious = std::getenv("XDG_CACHE_HOME");
    setenv("XDG_CACHE_HOME", FDir.Path().c_str(), 1);
}

CacheHome::~CacheHome()
{
    // A variable that was unset is removed again, since setting it to an empty string would leave
    // it defined.
    if (FHadPrevious)
        setenv("XDG_CACHE_HOME", FPrevious.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

std::string CacheHome::Entry(const std::string& File, const std::string& Folder) const
{
    return Path() + "/thumbnails/" + Folder + "/"
        + platform::thumbnails::EntryName(platform::thumbnails::FileUri(File));
}

platform::TFileStamp Stamp(long long mtime, long long size)
{
    platform::TFileStamp stamp;
    stamp.size = size;
    stamp.modified.tv_sec = mtime;
    // A fraction that is not zero, though entries record whole seconds only.
    stamp.modified.tv_nsec = 123;
    return stamp;
}

std::string WithChunk(std::string Png, const std::string& Chunk)
{
    // The end chunk has no data, so it is 12 bytes: length, type and CRC of 4 each. Png must end
    // with it.
    Png.insert(Png.size() - 12, Chunk);
    return Png;
}

std::string WithChunk(std::string Png, const char* Type, std::size_t Length)
{
    return WithChunk(std::move(Png), codectest::PngChunk(std::string(Type, 4), std::string(Length, 'x')));
}

namespace {

struct Chunk {
    std::size_t at;
    std::size_t length;
    std::string type;
};

std::vector<Chunk> ChunksOf(const std::string& png)
{
    std::vector<Chunk> chunks;
    // Starts after the 8-byte signature. Each chunk takes 12 bytes besides its data, and at stays
    // on its length field.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        std::size_t length = 0;
        // The length is big-endian: bytes 0, 0, 1, 2 give 258.
        for (std::size_t i = 0; i < 4; ++i)
            length = length << 8 | static_cast<unsigned char>(png[at + i]);
        if (at + 12 + length > png.size()) {
            ADD_FAILURE() << "a chunk runs past the file's end at " << at;
            break;
        }
        chunks.push_back({ at, length, png.substr(at + 4, 4) });
        at += 12 + length;
        if (chunks.back().type == "IEND") {
            EXPECT_EQ(at, png.size()) << "bytes after the end chunk";
        }
    }
    return chunks;
}

} // namespace

std::string ChunkOf(const std::string& Png, const char* Type)
{
    for (const Chunk& chunk : ChunksOf(Png))
        if (chunk.type == Type)
            return Png.substr(chunk.at, 12 + chunk.length);
    return {};
}

std::string WithoutChunk(std::string Png, const char* Type)
{
    // Returns right after erasing, as the offsets of later chunks no longer hold.
    for (const Chunk& chunk : ChunksOf(Png))
        if (chunk.type == Type)
            return Png.erase(chunk.at, 12 + chunk.length);
    return Png;
}

std::vector<std::string> ChunkTypes(const std::string& Png)
{
    std::vector<std::string> types;
    for (const Chunk& chunk : ChunksOf(Png)) {
        const std::string whole = Png.substr(chunk.at, 12 + chunk.length);
        // Rebuilding the chunk from its type and data gives the right checksum, so a difference
        // can only lie in the stored CRC.
        types.push_back(
            codectest::PngChunk(chunk.type, whole.substr(8, chunk.length)) == whole ? chunk.type : "CRC");
    }
    return types;
}

std::string Repainted(const std::string& Entry, QRgb Colour)
{
    QImage image;
    EXPECT_TRUE(image.loadFromData(QByteArray::fromStdString(Entry), "png"));
    image.fill(Colour);
    std::string png = codectest::SaveWithQt(image, "PNG");
    // A lowercase first letter marks an ancillary chunk. Those Qt did not write itself are copied
    // whole with their CRC, while the header and pixels stay the new image's.
    for (const Chunk& chunk : ChunksOf(Entry))
        if (chunk.type[0] >= 'a' && ChunkOf(png, chunk.type.c_str()).empty())
            png = WithChunk(std::move(png), Entry.substr(chunk.at, 12 + chunk.length));
    return png;
}

int ModeOf(const std::string& path)
{
    struct stat info { };
    // lstat reports on a link itself, not on its target; -1 means the path could not be examined.
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

} // namespace cachetest
