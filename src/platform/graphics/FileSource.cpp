#include "FileSource_p.h"

#include "FileReads_p.h"
#include "Translation_p.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Files bigger than this are no pictures whose format must be read whole.
constexpr long long kMaxWholeFileSize = 1LL << 30;

std::atomic<long long> g_bytesRead { 0 };

[[noreturn]] void RaiseOpenError(const String& fileName, const String& reason)
{
    throw EFOpenError(Format(TranslatedText("Files", "Cannot open file \"%s\". %s"), fileName, reason));
}

// "scheme://...": what a drop passes on for a web address or a file on another host. As a
// relative path it could name some unrelated local file.
bool IsUrl(std::string_view name)
{
    const auto colon = name.find("://");
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

TFileStamp StampOf(const struct stat& info)
{
    return { info.st_dev, info.st_ino, info.st_size, info.st_mtim };
}

// Opens fileName for reading, or raises; its stamp is the open file's.
int OpenRegularFile(const String& fileName, TFileStamp& stamp)
{
    if (IsUrl(fileName))
        RaiseOpenError(fileName, TranslatedText("Files", "Not a local file"));
    struct stat info { };
    const int fd = OpenForReading(fileName, info);
    if (fd < 0)
        RaiseOpenError(fileName, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        RaiseOpenError(fileName, TranslatedText("Files", "Not a regular file"));
    }
    stamp = StampOf(info);
    return fd;
}

} // namespace

bool TFileStamp::operator==(const TFileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool StampFile(const String& fileName, TFileStamp& stamp)
{
    struct stat info { };
    if (::stat(fileName.c_str(), &info) != 0)
        return false;
    stamp = StampOf(info);
    return true;
}

std::size_t ReadFileChunk(int Fd, long long Offset, char* Into, std::size_t Count, const String& FileName)
{
    const std::size_t done = ReadUpTo(Fd, Into, Count, static_cast<off_t>(Offset), FileName);
    g_bytesRead += static_cast<long long>(done);
    return done;
}

long long FileBytesRead()
{
    return g_bytesRead;
}

struct TFileSource::TOpened {
    int fd = -1;
    TFileStamp stamp;
};

TFileSource::TFileSource(const String& FileName)
    : TFileSource(FileName, [&] {
        TOpened opened;
        opened.fd = OpenRegularFile(FileName, opened.stamp);
        return opened;
    }())
{
}

TFileSource::TFileSource(const String& FileName, const TOpened& Opened)
    : ByteSource(Opened.stamp.size)
    , FFileName(FileName)
    , FFd(Opened.fd)
    , FStamp(Opened.stamp)
{
}

TFileSource::~TFileSource()
{
    ::close(FFd);
}

// Called from inside the codec libraries, whose C frames no exception may cross.
std::size_t TFileSource::ReadAt(long long offset, char* into, std::size_t count)
{
    // Past a failed read the data ends: a stalled file is not waited for a second time.
    if (FReadFailure)
        return 0;
    try {
        const std::size_t got = ReadFileChunk(FFd, offset, into, count, FFileName);
        if (got < count)
            FCut = true;
        return got;
    } catch (...) {
        FReadFailure = std::current_exception();
        FCut = true;
        return 0;
    }
}

void TFileSource::CheckUnchanged() const
{
    if (FReadFailure)
        std::rethrow_exception(FReadFailure);
    TFileStamp now;
    struct stat info { };
    if (::fstat(FFd, &info) == 0)
        now = StampOf(info);
    if (FCut || !(now == FStamp))
        throw EFOpenError(
            Format(TranslatedText("Files", "The file \"%s\" changed while it was read"), FFileName));
}

std::string_view TFileSource::Whole(std::string& storage)
{
    if (Size() > kMaxWholeFileSize)
        RaiseOpenError(FFileName, TranslatedText("Files", "File too large"));
    const std::string_view whole = ByteSource::Whole(storage);
    if (FCut)
        CheckUnchanged();
    return whole;
}

} // namespace platform
