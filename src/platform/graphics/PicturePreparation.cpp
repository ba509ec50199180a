#include "PicturePreparation.h"
#include "PicturePreparation_p.h"

#include "CodecImage_p.h"
#include "FileSource_p.h"
#include "MemoryBudget_p.h"
#include "RasterDecoders_p.h"
#include "RasterGraphics_p.h"
#include "WorkerPool_p.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

std::atomic<long> g_taken { 0 };

enum class TState { Pending, Probing, Running, Done, Dropped };

// How far past the first entry not started the workers look: far enough to choose among heavy and
// light files, near enough that the list's first pictures come first.
constexpr std::size_t kLookAhead = 64;

// What preparing a file takes in memory. A file that cannot be read needs nothing: its preparation
// fails at once.
long long Probe(const String& file, const TRasterDecoders& decoders, const TDrawRequest& request)
{
    try {
        TFileSource source(file);
        return DecodeNeed(source, decoders, request.Width, request.Height);
    } catch (const EFOpenError&) {
        return 0;
    }
}

} // namespace

struct TPicturePreparation::Batch : TWorkSource {
    struct Entry {
        String file;
        // Made by the loading thread, loaded by whoever claims the entry.
        std::unique_ptr<TCodecImage> graphic;
        std::exception_ptr error;
        TFileStamp stamp;
        bool stamped = false;
        TState state = TState::Pending;
        // Known once probed: reserved from the memory budget while the entry is prepared.
        bool probed = false;
        long long need = 0;
    };

    Batch(const std::vector<String>& files, const TDrawRequest& request);
    bool RunOne() override;
    bool Claim(std::size_t index);
    bool ClaimNext(std::size_t& index);
    void Prepare(std::size_t index);
    std::unique_ptr<TGraphic> Take(std::size_t index);
    // The graphic prepared for the next entry of file; nil when there is none.
    std::unique_ptr<TGraphic> TakeNext(const String& file);
    bool Stop(std::chrono::milliseconds timeout);
    void Drop();

    void Probe(std::unique_lock<std::mutex>& lock, Entry& entry);
    bool TryStart(Entry& entry);

    std::vector<Entry> entries;
    const TDrawRequest request;
    std::mutex mutex;
    std::condition_variable changed;
    // Under mutex: the first entry that may not have started, how many are being prepared, and a
    // count of the probes and preparations that ended, so that a waiting thread sees every one.
    std::size_t next = 0;
    int running = 0;
    long long changes = 0;
    bool dropped = false;
    // Loading thread only: the entries not taken yet, by file, in list order.
    std::unordered_map<String, std::deque<std::size_t>> untaken;
};

// Nothing is read here: a list of many thousand files starts at once, each probed as it comes
// near the front.
TPicturePreparation::Batch::Batch(const std::vector<String>& files, const TDrawRequest& drawn)
    : request(drawn)
{
    entries.reserve(files.size());
    for (const String& file : files) {
        Entry entry;
        entry.file = file;
        // Raster pictures touch nothing shared while they load, so that a worker may load them.
        std::unique_ptr<TGraphic> graphic = NewGraphicForFile(file);
        if (auto* raster = dynamic_cast<TCodecImage*>(graphic.get())) {
            graphic.release();
            entry.graphic.reset(raster);
        }
        if (!entry.graphic) {
            entry.state = TState::Dropped;
        } else {
            untaken[file].push_back(entries.size());
        }
        entries.push_back(std::move(entry));
    }
}

// With the lock released while the file is read.
void TPicturePreparation::Batch::Probe(std::unique_lock<std::mutex>& lock, Entry& entry)
{
    entry.state = TState::Probing;
    lock.unlock();
    const long long need = platform::Probe(entry.file, DecodersOf(entry.graphic->Format()), request);
    lock.lock();
    entry.need = need;
    entry.probed = true;
    entry.state = dropped ? TState::Dropped : TState::Pending;
    ++changes;
    changed.notify_all();
}

bool TPicturePreparation::Batch::TryStart(Entry& entry)
{
    if (!TMemoryBudget::Instance().TryReserve(entry.need))
        return false;
    entry.state = TState::Running;
    ++running;
    return true;
}

bool TPicturePreparation::Batch::Claim(std::size_t index)
{
    std::unique_lock lock(mutex);
    Entry& entry = entries[index];
    if (entry.state == TState::Pending && !entry.probed)
        Probe(lock, entry);
    return entry.state == TState::Pending && TryStart(entry);
}

bool TPicturePreparation::Batch::ClaimNext(std::size_t& index)
{
    std::unique_lock lock(mutex);
    for (;;) {
        while (next < entries.size() && entries[next].state != TState::Pending
            && entries[next].state != TState::Probing)
            ++next;
        if (dropped || next == entries.size())
            return false;
        // Every entry near the front is probed first, each seen anew once probed.
        const std::size_t end = std::min(entries.size(), next + kLookAhead);
        std::vector<std::size_t> waiting;
        bool probed = false;
        for (std::size_t at = next; at < end && !probed; ++at) {
            Entry& entry = entries[at];
            if (entry.state != TState::Pending)
                continue;
            if (!entry.probed) {
                Probe(lock, entry);
                probed = true;
            } else {
                waiting.push_back(at);
            }
        }
        if (probed)
            continue;
        // The heaviest that fits goes first, so that no heavy decode is left to run alone at the
        // end; lighter ones fill the cores while one waits for room.
        std::stable_sort(waiting.begin(), waiting.end(),
            [this](std::size_t a, std::size_t b) { return entries[a].need > entries[b].need; });
        for (const std::size_t at : waiting)
            if (TryStart(entries[at])) {
                index = at;
                return true;
            }
        return false;
    }
}

bool TPicturePreparation::Batch::RunOne()
{
    std::size_t index = 0;
    while (!ClaimNext(index)) {
        // Everything is taken, or nothing fits until a decode in flight ends.
        std::unique_lock lock(mutex);
        if (dropped || next >= entries.size())
            return false;
        const long long seen = changes;
        changed.wait(lock, [&] { return dropped || changes != seen || next >= entries.size(); });
    }
    Prepare(index);
    return true;
}

// Exactly what loading the file would do.
void TPicturePreparation::Batch::Prepare(std::size_t index)
{
    Entry& entry = entries[index];
    try {
        TCodecImageAccess::LoadFile(*entry.graphic, entry.file, request, entry.stamp, entry.stamped);
    } catch (...) {
        entry.error = std::current_exception();
    }
    TMemoryBudget::Instance().Release(entry.need);
    {
        const std::lock_guard lock(mutex);
        entry.state = TState::Done;
        --running;
        ++changes;
    }
    changed.notify_all();
}

std::unique_ptr<TGraphic> TPicturePreparation::Batch::Take(std::size_t index)
{
    Entry& entry = entries[index];
    // While this one waits for room or a worker finishes it, the loading thread prepares others.
    for (;;) {
        if (Claim(index)) {
            Prepare(index);
            break;
        }
        std::unique_lock lock(mutex);
        if (entry.state == TState::Done)
            break;
        lock.unlock();
        std::size_t other = 0;
        if (ClaimNext(other)) {
            Prepare(other);
            continue;
        }
        lock.lock();
        const long long seen = changes;
        changed.wait(lock, [&] { return entry.state == TState::Done || changes != seen; });
    }
    // A file that changed since, or could not be opened, is loaded as usual.
    TFileStamp now;
    if (!entry.stamped || !StampFile(entry.file, now) || !(now == entry.stamp))
        return nullptr;
    if (entry.error)
        std::rethrow_exception(entry.error);
    return std::move(entry.graphic);
}

bool TPicturePreparation::Batch::Stop(std::chrono::milliseconds timeout)
{
    TWorkerPool::Instance().Remove(this);
    std::unique_lock lock(mutex);
    dropped = true;
    next = entries.size();
    changed.notify_all();
    for (Entry& entry : entries)
        if (entry.state == TState::Pending)
            entry.state = TState::Dropped;
    return changed.wait_for(lock, timeout, [&] { return running == 0; });
}

void TPicturePreparation::Batch::Drop()
{
    if (Stop(std::chrono::milliseconds::zero()))
        return;
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return running == 0; });
}

std::unique_ptr<TGraphic> TPicturePreparation::Batch::TakeNext(const String& file)
{
    const auto found = untaken.find(file);
    if (found == untaken.end())
        return nullptr;
    const std::size_t index = found->second.front();
    found->second.pop_front();
    if (found->second.empty())
        untaken.erase(found);
    return Take(index);
}

// --- the preparation

TPicturePreparation::TPicturePreparation(const std::vector<String>& Files, const TDrawRequest& Request)
    : FBatch(std::make_shared<Batch>(Files, Request))
{
    if (!FBatch->untaken.empty() && TWorkerPool::Instance().ThreadCount() > 0)
        TWorkerPool::Instance().Add(FBatch);
}

TPicturePreparation::~TPicturePreparation()
{
    FBatch->Drop();
}

void TPicturePreparation::LoadInto(TPicture& Picture, const String& FileName, const TDrawRequest& Request)
{
    // One made for other drawings is passed over: the file loads as usual.
    if (Request == FBatch->request)
        if (std::unique_ptr<TGraphic> prepared = FBatch->TakeNext(FileName)) {
            ++g_taken;
            Picture.SetGraphic(std::move(prepared));
            return;
        }
    Picture.LoadFromFile(FileName, Request);
}

bool TPicturePreparation::WaitUntilReady(const String& FileName, std::chrono::milliseconds Timeout) const
{
    const auto found = FBatch->untaken.find(FileName);
    if (found == FBatch->untaken.end() || TWorkerPool::Instance().ThreadCount() == 0)
        return true;
    const Batch::Entry& entry = FBatch->entries[found->second.front()];
    std::unique_lock lock(FBatch->mutex);
    return FBatch->changed.wait_for(lock, Timeout, [&] {
        return entry.state != TState::Pending && entry.state != TState::Probing
            && entry.state != TState::Running;
    });
}

bool TPicturePreparation::Stop(std::chrono::milliseconds Timeout)
{
    return FBatch->Stop(Timeout);
}

bool TPicturePreparation::AllStarted() const
{
    const std::lock_guard lock(FBatch->mutex);
    return std::none_of(FBatch->entries.begin() + static_cast<std::ptrdiff_t>(FBatch->next),
        FBatch->entries.end(), [](const Batch::Entry& entry) {
            return entry.state == TState::Pending || entry.state == TState::Probing;
        });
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

} // namespace platform
