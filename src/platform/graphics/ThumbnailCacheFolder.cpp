#include "ThumbnailCacheFolder_p.h"

#include "FileReads_p.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <regex>
#include <set>
#include <utility>

namespace platform::thumbnails {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// The base folder of the user's caches; empty when there is none.
String CacheHome()
{
    // A relative value is invalid and ignored, as for every XDG base folder.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return String(home) + "/.cache";
    return {};
}

// Creates the missing folders of an absolute path, private to this user.
void MakeFolders(const String& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), kFolderMode);
        if (slash == String::npos)
            return;
    }
}

enum class Access { None, Read, ReadWrite };

// Read when only this user may change the folder, written too when only this user may enter it.
Access FolderAccess(int fd)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 022) != 0)
        return Access::None;
    return (info.st_mode & 077) == 0 ? Access::ReadWrite : Access::Read;
}

int OpenFolder(int at, const char* name, bool create)
{
    if (create)
        ::mkdirat(at, name, kFolderMode);
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool WriteAll(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// A name no other writer of this folder uses at the same time.
String TemporaryName(const String& name)
{
    static std::atomic<unsigned long> counter { 0 };
    return "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp";
}

// A name TemporaryName gives to an entry's file; entries' own names begin with no dot.
bool IsTemporaryName(const char* name)
{
    static const std::regex kTemporary(R"(\.[0-9a-f]{32}\.png\.[0-9]+\.[0-9]+\.tmp)");
    return name[0] == '.' && std::regex_match(name, kTemporary);
}

// A write takes milliseconds: a temporary file unchanged for this long was left by one killed.
constexpr time_t kStaleSeconds = 60;

// The folders this program has cleaned.
std::mutex g_cleanedMutex;
std::set<String> g_cleaned;

} // namespace

std::optional<TCacheFolder> TCacheFolder::Open(const std::vector<String>& Parts, bool Create)
{
    const String home = CacheHome();
    if (home.empty())
        return std::nullopt;
    if (Create)
        MakeFolders(home);
    // The base folder is the user's own choice and may be a link; the cache's folders may not.
    Fd at { ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
    std::vector<String> path { "thumbnails" };
    path.insert(path.end(), Parts.begin(), Parts.end());
    Access access = Access::None;
    String opened = home;
    for (const String& part : path) {
        opened += "/" + part;
        if (at.fd < 0)
            return std::nullopt;
        Fd next { OpenFolder(at.fd, part.c_str(), Create) };
        if (next.fd >= 0 && (access = FolderAccess(next.fd)) == Access::None)
            return std::nullopt;
        std::swap(at.fd, next.fd);
    }
    if (at.fd < 0)
        return std::nullopt;
    return TCacheFolder(std::exchange(at.fd, -1), access == Access::ReadWrite, std::move(opened));
}

TCacheFolder::TCacheFolder(TCacheFolder&& Other) noexcept
    : FFd(std::exchange(Other.FFd, -1))
    , FPrivate(Other.FPrivate)
    , FPath(std::move(Other.FPath))
{
}

TCacheFolder::~TCacheFolder()
{
    if (FFd >= 0)
        ::close(FFd);
}

std::optional<std::string> TCacheFolder::Read(const String& Name, long long MaxBytes) const
{
    // Non-blocking, so that a pipe named like an entry cannot stall a lookup.
    const Fd file { ::openat(FFd, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) };
    struct stat info { };
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || info.st_size <= 0 || info.st_size > MaxBytes)
        return std::nullopt;
    // One byte more than declared shows a file that grew meanwhile.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t got = 0;
    try {
        got = ReadUpTo(file.fd, bytes.data(), bytes.size(), 0, FPath + "/" + Name);
    } catch (const EFOpenError&) {
        // An entry that cannot be read is no entry; the picture's own file tells the reason.
        return std::nullopt;
    }
    if (got != static_cast<std::size_t>(info.st_size))
        return std::nullopt;
    bytes.resize(got);
    return bytes;
}

bool TCacheFolder::Writable() const
{
    return FPrivate && ::faccessat(FFd, ".", W_OK, AT_EACCESS) == 0;
}

void TCacheFolder::RemoveLeftoversOnce() const
{
    {
        const std::lock_guard lock(g_cleanedMutex);
        if (!g_cleaned.insert(FPath).second)
            return;
    }
    const int listing = ::openat(FFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(entries)) {
        struct stat info { };
        if (IsTemporaryName(entry->d_name) && ::fstatat(FFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && now - info.st_mtime > kStaleSeconds)
            ::unlinkat(FFd, entry->d_name, 0);
    }
    ::closedir(entries);
}

bool TCacheFolder::Write(const String& Name, const std::string& Bytes) const
{
    if (!FPrivate)
        return false;
    RemoveLeftoversOnce();
    const String temporary = TemporaryName(Name);
    Fd file { ::openat(
        FFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode) };
    if (file.fd < 0)
        return false;
    bool written = WriteAll(file.fd, Bytes);
    written = ::close(std::exchange(file.fd, -1)) == 0 && written;
    // Renaming replaces whatever held the name, a link too, without following it.
    if (written && ::renameat(FFd, temporary.c_str(), FFd, Name.c_str()) == 0)
        return true;
    ::unlinkat(FFd, temporary.c_str(), 0);
    return false;
}

} // namespace platform::thumbnails
