#include "FileReads_p.h"

#include "Translation_p.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace platform {

namespace {

// What a reader thread reads at most for one call.
constexpr std::size_t kReaderChunk = 1 << 20;
// What it reads at most at a time: one page, which a share's single answer brings, so that one that
// answers slowly but steadily is seen to make progress.
constexpr std::size_t kReaderPiece = 4096;
// How long a reader thread waits for another read before it ends.
constexpr std::chrono::seconds kIdleReaderLife { 5 };
// How many calls run on reader threads at once: as many requests as a FUSE share's kernel queue
// holds by default. More at once would wait there, where the wait counts as no progress.
constexpr std::size_t kCallsAtOnce = 12;

// What a reader thread runs: a call that owns what it works on (a descriptor, a buffer), so that
// a reader left behind touches nothing its caller still uses.
struct TReaderCall {
    using Clock = std::chrono::steady_clock;
    // Runs the call, telling of each step it made.
    std::function<void(const std::function<void()>& Progressed)> run;
    // The stall limit counts from the start and from each step, not while the call waits for its turn.
    std::optional<Clock::time_point> started;
    std::atomic<Clock::rep> progressed { 0 };
    bool done = false;
    bool left = false;
};

struct TReaders {
    std::mutex mutex;
    std::condition_variable work;
    // Told of every call started and done, and of every cancel.
    std::condition_variable answered;
    std::deque<std::shared_ptr<TReaderCall>> queue;
    std::size_t idle = 0;
    // Calls started, not done and not left by their callers.
    std::size_t running = 0;
    bool allCancelled = false;
};

// Never destroyed: a reader left behind may still be in the kernel while the program ends.
TReaders& Readers()
{
    static auto* readers = new TReaders;
    return *readers;
}

std::atomic<long long> g_stallLimitMs { std::chrono::milliseconds(kReadStallLimit).count() };
std::atomic<TBlockingRead> g_blockingRead { nullptr };
std::atomic<long long> g_readerCalls { 0 };

ssize_t BlockingRead(int fd, void* buffer, std::size_t length, off_t offset)
{
    if (const TBlockingRead read = g_blockingRead)
        return read(fd, buffer, length, offset);
    return ::pread(fd, buffer, length, offset);
}

// Reads what the page cache holds, never waiting for a disk or a server: the count, or -1 with
// errno, which WouldWait tells when the rest is not at hand.
ssize_t ReadCached(int fd, char* buffer, std::size_t length, off_t offset)
{
    iovec part { buffer, length };
    ssize_t got = 0;
    do
        got = ::preadv2(fd, &part, 1, offset, RWF_NOWAIT);
    while (got < 0 && errno == EINTR);
    return got;
}

// Not cached, or a file system that cannot tell (a share).
bool WouldWait(int error)
{
    return error == EAGAIN || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

void Serve()
{
    TReaders& readers = Readers();
    std::unique_lock lock(readers.mutex);
    for (;;) {
        ++readers.idle;
        const bool called = readers.work.wait_for(
            lock, kIdleReaderLife, [&] { return !readers.queue.empty() && readers.running < kCallsAtOnce; });
        --readers.idle;
        if (!called)
            return;
        std::shared_ptr<TReaderCall> call = std::move(readers.queue.front());
        readers.queue.pop_front();
        call->started = std::chrono::steady_clock::now();
        call->progressed = call->started->time_since_epoch().count();
        ++readers.running;
        readers.answered.notify_all();
        lock.unlock();
        call->run([&call] { call->progressed = TReaderCall::Clock::now().time_since_epoch().count(); });
        lock.lock();
        call->done = true;
        if (!call->left) {
            --readers.running;
            readers.work.notify_one();
        }
        readers.answered.notify_all();
        // A call its caller left is freed here, with the lock released.
        lock.unlock();
        call.reset();
        lock.lock();
    }
}

// A queued call gets a reader: one waiting, or a new one when none waits for each (the others
// may have ended, or be left in the kernel).
void WakeReader(TReaders& readers)
{
    if (readers.idle < readers.queue.size())
        std::thread(Serve).detach();
    else
        readers.work.notify_one();
}

[[noreturn]] void RaiseReadError(const String& fileName, const String& reason)
{
    throw EFOpenError(Format(TranslatedText("Files", "Cannot read file \"%s\". %s"), fileName, reason));
}

} // namespace

void RunOnReader(std::function<void(const std::function<void()>& Progressed)> Call, const String& FileName)
{
    ++g_readerCalls;
    auto call = std::make_shared<TReaderCall>();
    call->run = std::move(Call);
    TReaders& readers = Readers();
    std::unique_lock lock(readers.mutex);
    readers.queue.push_back(call);
    WakeReader(readers);
    const auto stopped = [&] { return readers.allCancelled || TReadCancelScope::Cancelled(); };
    const std::chrono::milliseconds limit(g_stallLimitMs);
    while (!call->done && !stopped()) {
        if (!call->started) {
            readers.answered.wait(lock);
            continue;
        }
        const TReaderCall::Clock::time_point progressed { TReaderCall::Clock::duration(call->progressed) };
        if (readers.answered.wait_until(lock, progressed + limit) == std::cv_status::timeout
            && call->progressed == progressed.time_since_epoch().count())
            break;
    }
    if (call->done)
        return;
    // Left to end on its own, or never started; either way its turn goes to the next.
    if (call->started) {
        call->left = true;
        --readers.running;
        WakeReader(readers);
    } else {
        std::erase(readers.queue, call);
    }
    const bool cancelled = stopped();
    lock.unlock();
    if (cancelled)
        throw EReadStall(Format(TranslatedText("Files", "Reading file \"%s\" was cancelled"), FileName));
    throw EReadStall(Format(TranslatedText("Files", "Cannot read file \"%s\": no progress for %d s"),
        FileName, static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(limit).count())));
}

namespace {

struct TFd {
    int fd = -1;
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Non-blocking, so that a named pipe cannot block the open; a terminal named like a picture must
// not become the program's controlling terminal either.
int OpenFollowing(const String& fileName, bool followLink)
{
    return ::open(
        fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

// Disks of this machine, whose opens never wait for a server; a share (NFS, SMB, FUSE ...) is
// none of them.
bool IsLocalFileSystem(decltype(statfs::f_type) type)
{
    constexpr decltype(statfs::f_type) kLocal[] = { EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC,
        TMPFS_MAGIC, RAMFS_MAGIC, F2FS_SUPER_MAGIC, MSDOS_SUPER_MAGIC, OVERLAYFS_SUPER_MAGIC, SQUASHFS_MAGIC,
        ISOFS_SUPER_MAGIC, 0x2011BAB0 /* exFAT */, 0x7366746E /* NTFS */ };
    return std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
}

bool OnLocalDisk(int fd)
{
    struct statfs kind { };
    return fd >= 0 && ::fstatfs(fd, &kind) == 0 && IsLocalFileSystem(kind.f_type);
}

// Folders seen to lie on a local disk lately; a mount over one later is seen once its entry ages.
class TLocalFolders {
public:
    bool Knows(const String& folder)
    {
        const std::lock_guard lock(FMutex);
        const auto found = FLearned.find(folder);
        return found != FLearned.end() && std::chrono::steady_clock::now() - found->second < kRemembered;
    }
    void Learn(const String& folder)
    {
        const std::lock_guard lock(FMutex);
        if (FLearned.size() >= kMostRemembered)
            FLearned.clear();
        FLearned[folder] = std::chrono::steady_clock::now();
    }

private:
    static constexpr std::chrono::seconds kRemembered { 30 };
    // A walk learns its folders ahead of their opens: as many as a large tree holds.
    static constexpr std::size_t kMostRemembered = 16384;
    std::mutex FMutex;
    std::unordered_map<String, std::chrono::steady_clock::time_point> FLearned;
};

// Never destroyed, as the readers are.
TLocalFolders& LocalFolders()
{
    static auto* folders = new TLocalFolders;
    return *folders;
}

std::size_t ReadOnReader(int fd, char* buffer, std::size_t length, off_t offset, const String& fileName)
{
    struct TRead {
        TFd file;
        std::unique_ptr<char[]> bytes;
        std::size_t length = 0;
        std::size_t got = 0;
        int error = 0;
    };
    auto read = std::make_shared<TRead>();
    // A descriptor of its own: the caller may close its one once it stops waiting.
    read->file.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (read->file.fd < 0)
        RaiseReadError(fileName, std::strerror(errno));
    read->length = std::min(length, kReaderChunk);
    read->bytes = std::make_unique_for_overwrite<char[]>(read->length);
    RunOnReader(
        [read, offset](const std::function<void()>& progressed) {
            while (read->got < read->length) {
                const off_t at = offset + static_cast<off_t>(read->got);
                char* into = read->bytes.get() + read->got;
                // What the last page brought in ahead comes at once, the next page alone waits.
                ssize_t count
                    = g_blockingRead ? -1 : ReadCached(read->file.fd, into, read->length - read->got, at);
                if (count < 0 && (g_blockingRead || WouldWait(errno))) {
                    const std::size_t piece = std::min(
                        read->length - read->got, kReaderPiece - static_cast<std::size_t>(at) % kReaderPiece);
                    count = BlockingRead(read->file.fd, into, piece, at);
                }
                if (count < 0 && errno == EINTR)
                    continue;
                if (count < 0)
                    read->error = errno;
                if (count <= 0)
                    return;
                read->got += static_cast<std::size_t>(count);
                progressed();
            }
        },
        fileName);
    // What came before an error is the caller's; the error is raised by its next read.
    if (read->got == 0 && read->error != 0)
        RaiseReadError(fileName, std::strerror(read->error));
    std::memcpy(buffer, read->bytes.get(), read->got);
    return read->got;
}

} // namespace

std::size_t ReadSome(int Fd, char* Buffer, std::size_t Length, off_t Offset, const String& FileName)
{
    if (Length == 0)
        return 0;
    // What the page cache holds comes at once, with no thread between; the kernel then never
    // waits for the disk or a server.
    if (!g_blockingRead) {
        const ssize_t got = ReadCached(Fd, Buffer, Length, Offset);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        // Only a reader thread may wait.
        if (!WouldWait(errno))
            RaiseReadError(FileName, std::strerror(errno));
    }
    return ReadOnReader(Fd, Buffer, Length, Offset, FileName);
}

std::size_t ReadUpTo(int Fd, char* Buffer, std::size_t Length, off_t Offset, const String& FileName)
{
    std::size_t done = 0;
    while (done < Length) {
        const std::size_t got
            = ReadSome(Fd, Buffer + done, Length - done, Offset + static_cast<off_t>(done), FileName);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

int OpenForReading(const String& FileName, struct stat& Info)
{
    const String folder = FileName.substr(0, FileName.rfind('/') + 1);
    // A link may lead to any file system: it opens on a reader.
    if (LocalFolders().Knows(folder)) {
        TFd file { OpenFollowing(FileName, false) };
        if (file.fd >= 0)
            return ::fstat(file.fd, &Info) == 0 ? std::exchange(file.fd, -1) : -1;
        if (errno != ELOOP)
            return -1;
    }
    struct TOpen {
        String path;
        TFd file;
        struct stat info { };
        int error = 0;
        bool local = false;
    };
    auto opened = std::make_shared<TOpen>();
    opened->path = FileName;
    RunOnReader(
        [opened](const std::function<void()>&) {
            opened->file.fd = OpenFollowing(opened->path, false);
            // What a file that is not a link lies on, its folder's other such files lie on.
            opened->local = OnLocalDisk(opened->file.fd);
            if (opened->file.fd < 0 && errno == ELOOP)
                opened->file.fd = OpenFollowing(opened->path, true);
            if (opened->file.fd < 0 || ::fstat(opened->file.fd, &opened->info) != 0)
                opened->error = errno;
        },
        FileName);
    if (opened->local)
        LocalFolders().Learn(folder);
    if (opened->error != 0) {
        errno = opened->error;
        return -1;
    }
    Info = opened->info;
    return std::exchange(opened->file.fd, -1);
}

void LearnFolder(const String& Folder, int Fd)
{
    if (OnLocalDisk(Fd))
        LocalFolders().Learn(Folder.ends_with('/') ? Folder : Folder + '/');
}

void TReadCancel::Cancel()
{
    TReaders& readers = Readers();
    {
        const std::lock_guard lock(readers.mutex);
        FCancelled = true;
    }
    readers.answered.notify_all();
}

namespace {

thread_local const TReadCancelScope* t_scope = nullptr;

} // namespace

TReadCancelScope::TReadCancelScope(const TReadCancel& Cancel)
    : FCancel(Cancel)
    , FOuter(std::exchange(t_scope, this))
{
}

TReadCancelScope::~TReadCancelScope()
{
    t_scope = FOuter;
}

bool TReadCancelScope::Cancelled()
{
    for (const TReadCancelScope* scope = t_scope; scope; scope = scope->FOuter)
        if (scope->FCancel.Cancelled())
            return true;
    return false;
}

bool ReadsCancelled()
{
    TReaders& readers = Readers();
    const std::lock_guard lock(readers.mutex);
    return readers.allCancelled || TReadCancelScope::Cancelled();
}

void CancelAllReads()
{
    TReaders& readers = Readers();
    {
        const std::lock_guard lock(readers.mutex);
        readers.allCancelled = true;
    }
    readers.answered.notify_all();
}

std::chrono::milliseconds SetReadStallLimit(std::chrono::milliseconds Limit)
{
    return std::chrono::milliseconds(g_stallLimitMs.exchange(Limit.count()));
}

std::chrono::milliseconds ReadStallLimit()
{
    return std::chrono::milliseconds(g_stallLimitMs);
}

TBlockingRead SetBlockingRead(TBlockingRead Read)
{
    return g_blockingRead.exchange(Read);
}

long long ReaderCalls()
{
    return g_readerCalls;
}

} // namespace platform
