#include "CacheFiles.h"

#include "TestPictures.h"
#include "ThumbnailCache_p.h"

#include <sys/stat.h>

#include <cstdlib>

namespace cachetest {

CacheHome::CacheHome()
    : FHadPrevious(std::getenv("XDG_CACHE_HOME") != nullptr)
{
    if (FHadPrevious)
        FPrevious = std::getenv("XDG_CACHE_HOME");
    setenv("XDG_CACHE_HOME", FDir.Path().c_str(), 1);
}

CacheHome::~CacheHome()
{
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
    stamp.modified.tv_nsec = 123;
    return stamp;
}

std::string WithChunk(std::string Png, const char* Type, std::size_t Length)
{
    Png.insert(Png.size() - 12, codectest::PngChunk(std::string(Type, 4), std::string(Length, 'x')));
    return Png;
}

int ModeOf(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

} // namespace cachetest
