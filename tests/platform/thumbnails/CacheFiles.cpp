#include "CacheFiles.h"

#include "ThumbnailCache_p.h"

#include <QBuffer>
#include <QImageWriter>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace cachetest {

namespace {

std::uint32_t Crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string BigEndian(std::uint32_t value)
{
    return { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
}

} // namespace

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

std::string PngBytes(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return data.toStdString();
}

std::string WithChunk(std::string Png, const char* Type, std::size_t Length)
{
    const std::string body = std::string(Type, 4) + std::string(Length, 'x');
    const std::string chunk = BigEndian(static_cast<std::uint32_t>(Length)) + body + BigEndian(Crc32(body));
    Png.insert(Png.size() - 12, chunk);
    return Png;
}

std::string WithDeclaredSize(std::string Png, std::uint32_t Width, std::uint32_t Height)
{
    Png.replace(16, 8, BigEndian(Width) + BigEndian(Height));
    Png.replace(29, 4, BigEndian(Crc32(std::string_view(Png).substr(12, 17))));
    return Png;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int ModeOf(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

} // namespace cachetest
