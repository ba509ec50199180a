#include "PicturePreparation.h"
#include "PicturePreparation_p.h"

#include "Jpeg.h"
#include "JpegWorkingMemory_p.h"
#include "Jpeg_p.h"
#include "RasterGraphics_p.h"
#include "ThumbnailCache.h"
#include "WorkerPool_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

namespace platform {

namespace {

std::atomic<long> g_taken { 0 };

enum class TState { Pending, Running, Done, Dropped };

// The formats whose loading touches nothing shared, so that a worker may run it.
bool PreparedAhead(const TGraphic& graphic)
{
    return typeid(graphic) == typeid(TJPEGImage) || typeid(graphic) == typeid(TBitmap);
}

// The bytes read and the decodes in flight stay within the list's bytes and a fifth more, plus
// this, so that an intake needs little more memory than its pictures keep in the end.
constexpr long long kSpareMemory = 64LL << 20;
constexpr std::size_t kHeadSize = 64 * 1024;

// A file's size and what decoding it takes beyond its bytes, from its first bytes only. A file
// that cannot be read counts nothing: its preparation fails at once.
void Probe(const String& file, bool jpeg, long long& size, long long& work)
{
    size = work = 0;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        size = info.st_size;
        if (jpeg) {
            std::string head(std::min<std::size_t>(kHeadSize, static_cast<std::size_t>(size)), '\0');
            const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
            head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            work = JpegWorkingMemory(head, size);
        } else {
            // A bitmap decodes to about its own size.
            work = size;
        }
    }
    ::close(fd);
}

} // namespace

struct TPicturePreparation::Batch : TWorkSource {
    struct Entry {
        String file;
        // Made by the loading thread, loaded by whoever claims the entry.
        std::unique_ptr<TGraphic> graphic;
        std::exception_ptr error;
        TFileStamp stamp;
        bool stamped = false;
        TState state = TState::Pending;
        long long size = 0;
        long long work = 0;
    };

    Batch(const std::vector<String>& files, int drawWidth, int drawHeight);
    bool RunOne() override;
    bool Claim(std::size_t index);
    bool ClaimNext(std::size_t& index);
    void Prepare(std::size_t index);
    std::unique_ptr<TGraphic> Take(std::size_t index);
    bool Stop(std::chrono::milliseconds timeout);
    void Drop();

    bool Fits(const Entry& entry, long long reserve) const;
    void StartLocked(Entry& entry);

    std::vector<Entry> entries;
    const int drawWidth;
    const int drawHeight;
    const bool useThumbnailCache = TThumbnailCacheUse::InUse();
    // The order workers take entries in: the heaviest decodes first, while little is read yet.
    std::vector<std::size_t> order;
    long long memoryCap = 0;
    std::mutex mutex;
    std::condition_variable finished;
    // Under mutex: where the search for the next entry starts in order, how many entries are
    // being prepared, the bytes read so far and the working memory of the decodes in flight.
    std::size_t next = 0;
    int running = 0;
    long long read = 0;
    long long inFlight = 0;
    // Counts the decodes that ended, so that a worker waiting for memory sees every one.
    long long ended = 0;
    bool dropped = false;
    // Loading thread only: the entries not taken yet, by file, in list order.
    std::unordered_map<String, std::deque<std::size_t>> untaken;
};

namespace {

// The preparations of this thread, innermost last.
thread_local std::vector<TPicturePreparation::Batch*> t_active;

} // namespace

TPicturePreparation::Batch::Batch(const std::vector<String>& files, int width, int height)
    : drawWidth(width)
    , drawHeight(height)
{
    entries.reserve(files.size());
    for (const String& file : files) {
        Entry entry;
        entry.file = file;
        entry.graphic = NewGraphicForFile(file);
        if (!entry.graphic || !PreparedAhead(*entry.graphic)) {
            entry.graphic.reset();
            entry.state = TState::Dropped;
        } else {
            untaken[file].push_back(entries.size());
        }
        entries.push_back(std::move(entry));
    }
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].state == TState::Pending)
            order.push_back(i);
    if (TWorkerPool::Instance().ThreadCount() == 0) {
        // The loading thread alone takes them one by one, in list order.
        memoryCap = std::numeric_limits<long long>::max();
        return;
    }
    long long total = 0;
    for (const std::size_t i : order) {
        Entry& entry = entries[i];
        Probe(entry.file, typeid(*entry.graphic) == typeid(TJPEGImage), entry.size, entry.work);
        total += entry.size;
    }
    memoryCap = total + total / 5 + kSpareMemory;
    std::stable_sort(order.begin(), order.end(),
        [this](std::size_t a, std::size_t b) { return entries[a].work > entries[b].work; });
}

bool TPicturePreparation::Batch::Fits(const Entry& entry, long long reserve) const
{
    return inFlight == 0 || read + inFlight + entry.size + entry.work + reserve <= memoryCap;
}

void TPicturePreparation::Batch::StartLocked(Entry& entry)
{
    entry.state = TState::Running;
    ++running;
    read += entry.size;
    inFlight += entry.work;
}

bool TPicturePreparation::Batch::Claim(std::size_t index)
{
    const std::lock_guard lock(mutex);
    if (entries[index].state != TState::Pending)
        return false;
    StartLocked(entries[index]);
    return true;
}

bool TPicturePreparation::Batch::ClaimNext(std::size_t& index)
{
    const std::lock_guard lock(mutex);
    while (next < order.size() && entries[order[next]].state != TState::Pending)
        ++next;
    if (next == order.size())
        return false;
    // The heaviest entry waiting goes first. A lighter one may start beside it only when room for
    // the heaviest is left: the bytes it reads stay, and would keep the heavy decodes from running
    // side by side while little is read yet.
    const Entry& heaviest = entries[order[next]];
    for (std::size_t at = next; at < order.size(); ++at) {
        Entry& entry = entries[order[at]];
        if (entry.state == TState::Pending && Fits(entry, at == next ? 0 : heaviest.size + heaviest.work)) {
            index = order[at];
            StartLocked(entry);
            return true;
        }
    }
    return false;
}

bool TPicturePreparation::Batch::RunOne()
{
    std::size_t index = 0;
    while (!ClaimNext(index)) {
        // Everything is taken, or nothing fits until a decode in flight ends.
        std::unique_lock lock(mutex);
        if (dropped || next >= order.size())
            return false;
        const long long seen = ended;
        finished.wait(lock, [&] { return dropped || ended != seen || next >= order.size(); });
    }
    Prepare(index);
    return true;
}

// Exactly what loading the file would do, plus the scaling of its first drawing.
void TPicturePreparation::Batch::Prepare(std::size_t index)
{
    Entry& entry = entries[index];
    try {
        auto* jpeg = dynamic_cast<TJPEGImage*>(entry.graphic.get());
        if (jpeg && useThumbnailCache) {
            LoadJpegThroughThumbnailCache(
                *jpeg, entry.file, drawWidth, drawHeight, &entry.stamp, &entry.stamped);
        } else {
            std::shared_ptr<const std::string> bytes = ReadRegularFile(entry.file, &entry.stamp);
            entry.stamped = true;
            entry.graphic->LoadFromBytes(std::move(bytes));
        }
        if (jpeg)
            jpeg->PrepareDraw(drawWidth, drawHeight);
    } catch (...) {
        entry.error = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex);
        entry.state = TState::Done;
        --running;
        inFlight -= entry.work;
        ++ended;
    }
    finished.notify_all();
}

std::unique_ptr<TGraphic> TPicturePreparation::Batch::Take(std::size_t index)
{
    Entry& entry = entries[index];
    if (Claim(index)) {
        Prepare(index);
    } else {
        // While a worker finishes this one, the loading thread prepares the next ones.
        std::size_t other = 0;
        for (;;) {
            {
                const std::lock_guard lock(mutex);
                if (entry.state == TState::Done)
                    break;
            }
            if (!ClaimNext(other)) {
                std::unique_lock lock(mutex);
                finished.wait(lock, [&] { return entry.state == TState::Done; });
                break;
            }
            Prepare(other);
        }
    }
    // A file that changed since, or could not be opened, is loaded as usual.
    TFileStamp now;
    if (!entry.stamped || !StampFile(entry.file, now) || !(now == entry.stamp))
        return nullptr;
    if (entry.error)
        std::rethrow_exception(entry.error);
    ++g_taken;
    return std::move(entry.graphic);
}

bool TPicturePreparation::Batch::Stop(std::chrono::milliseconds timeout)
{
    TWorkerPool::Instance().Remove(this);
    std::unique_lock lock(mutex);
    dropped = true;
    next = order.size();
    finished.notify_all();
    for (Entry& entry : entries)
        if (entry.state == TState::Pending)
            entry.state = TState::Dropped;
    return finished.wait_for(lock, timeout, [&] { return running == 0; });
}

void TPicturePreparation::Batch::Drop()
{
    if (Stop(std::chrono::milliseconds::zero()))
        return;
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return running == 0; });
}

// --- the preparation

TPicturePreparation::TPicturePreparation(const std::vector<String>& Files, int DrawWidth, int DrawHeight)
    : FBatch(std::make_shared<Batch>(Files, DrawWidth, DrawHeight))
{
    t_active.push_back(FBatch.get());
    if (!FBatch->untaken.empty() && TWorkerPool::Instance().ThreadCount() > 0)
        TWorkerPool::Instance().Add(FBatch);
}

TPicturePreparation::~TPicturePreparation()
{
    std::erase(t_active, FBatch.get());
    FBatch->Drop();
}

bool TPicturePreparation::WaitUntilReady(const String& FileName, std::chrono::milliseconds Timeout) const
{
    const auto found = FBatch->untaken.find(FileName);
    if (found == FBatch->untaken.end() || TWorkerPool::Instance().ThreadCount() == 0)
        return true;
    const Batch::Entry& entry = FBatch->entries[found->second.front()];
    std::unique_lock lock(FBatch->mutex);
    return FBatch->finished.wait_for(
        lock, Timeout, [&] { return entry.state != TState::Pending && entry.state != TState::Running; });
}

bool TPicturePreparation::Stop(std::chrono::milliseconds Timeout)
{
    return FBatch->Stop(Timeout);
}

bool TPicturePreparation::AllStarted() const
{
    const std::lock_guard lock(FBatch->mutex);
    return std::none_of(FBatch->order.begin() + static_cast<std::ptrdiff_t>(FBatch->next),
        FBatch->order.end(), [this](std::size_t i) { return FBatch->entries[i].state == TState::Pending; });
}

int TPicturePreparation::ThreadLimit()
{
    return TWorkerPool::Instance().ThreadCount() + 1;
}

void TPicturePreparation::SetThreadLimit(int Count)
{
    TWorkerPool::Instance().SetThreadCount(std::max(Count, 1) - 1);
}

long TPicturePreparation::TakenCount()
{
    return g_taken;
}

std::unique_ptr<TGraphic> TakePreparedGraphic(const String& FileName)
{
    for (auto batch = t_active.rbegin(); batch != t_active.rend(); ++batch) {
        const auto found = (*batch)->untaken.find(FileName);
        if (found == (*batch)->untaken.end())
            continue;
        const std::size_t index = found->second.front();
        found->second.pop_front();
        if (found->second.empty())
            (*batch)->untaken.erase(found);
        return (*batch)->Take(index);
    }
    return nullptr;
}

} // namespace platform
