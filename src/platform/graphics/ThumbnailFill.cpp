#include "ThumbnailFill.h"

#include "CodecImage_p.h"
#include "FileReads_p.h"
#include "MemoryBudget_p.h"
#include "PicturePreparation_p.h"
#include "WorkerPool_p.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

// How often a waiting thread looks again: at the budget, which others release too, and at the
// turns its caller asked for.
constexpr std::chrono::milliseconds kLookAgain { 10 };
// How long a header check waits for the workers before its caller may turn its loop again: short,
// as the caller keeps its own pace and a second pace here would add to it.
constexpr std::chrono::milliseconds kTurnPoll { 5 };
// How far past the first thumbnail waiting the workers look for one that fits in the budget, and
// how few left make the end.
constexpr std::size_t kLookAhead = 64;

// Runs Call on the thread of the application's event loop, after the events already queued.
template <typename Call> void Post(Call call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

String MessageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace

struct TThumbnailFill::State : TWorkSource, TThumbnailMaker, std::enable_shared_from_this<State> {
    // A file whose header is checked: the picture it gives and what making its thumbnail takes.
    struct Checked {
        std::unique_ptr<TCodecImage> graphic;
        long long need = 0;
        std::exception_ptr error;
    };
    struct HeaderJob {
        std::shared_ptr<HeaderBatch> batch;
        std::size_t index;
    };
    struct Job {
        String file;
        TDrawRequest request;
        TCodecFormat format = cfPng;
        long long need = 0;
    };
    struct Target {
        TCodecImage* image;
        String file;
        std::function<void()> landed;
    };

    bool RunOne() override;
    bool HasJob() const override;
    void NearSight(long long ticket, bool near) override;
    void Drawn(long long ticket) override;
    void Forget(long long ticket) override;

    // Under the lock: a header check to run, or a thumbnail whose reservation fits.
    bool ClaimHeader(HeaderJob& job);
    bool ClaimThumbnail(long long& ticket, Job& job);
    void CheckHeader(const HeaderJob& job);
    // The checks of Batch not begun are dropped, and those running end at once with their reads.
    void DropQueued(HeaderBatch& batch);
    void Make(long long ticket, const Job& job);
    void HandOver(long long ticket, TCodecImage& made, const String& error);
    void Schedule();
    void CheckFinished();
    void Stop();

    // Under mutex: the header checks to run, the thumbnails that wait in the order they came
    // (tickets grow), which of them are near sight and which were drawn while they wait (in
    // sight), how many jobs run, and a count of the jobs that ended, so that a waiting thread sees
    // every one.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<HeaderJob> headers;
    std::map<long long, Job> waiting;
    std::set<long long> near;
    std::set<long long> drawn;
    int running = 0;
    long long changes = 0;
    bool stopped = false;

    // The pictures' thread only.
    // A file's checks in the order made: mostly one, which a vector holds without a deque's blocks.
    std::unordered_map<String, std::vector<Checked>> checked;
    std::unordered_map<long long, Target> targets;
    std::vector<TFailure> failures;
    std::function<void()> onFinished;
    long long lastTicket = 0;
    int made = 0;
    int calls = 0;
    bool finishQueued = false;
    bool runQueued = false;
    // Ends the reads of the checks and thumbnails in flight once the fill stops.
    TReadCancel reads;
};

// The header checks of one list, the results in its order.
struct TThumbnailFill::HeaderBatch {
    std::vector<String> files;
    std::vector<State::Checked> results;
    TDrawRequest request;
    // Under the state's mutex.
    std::size_t left = 0;
    // Ends the reads of the checks running once the list is given up.
    TReadCancel reads;
};

bool TThumbnailFill::State::ClaimHeader(HeaderJob& job)
{
    if (headers.empty())
        return false;
    job = std::move(headers.front());
    headers.pop_front();
    ++running;
    return true;
}

namespace {

// The ticket in the middle of Tickets, which are in order.
long long Middle(const std::set<long long>& tickets)
{
    return *std::next(tickets.begin(), static_cast<std::ptrdiff_t>(tickets.size() / 2));
}

} // namespace

bool TThumbnailFill::State::ClaimThumbnail(long long& ticket, Job& job)
{
    const auto heaviestFirst
        = [this](long long a, long long b) { return waiting.at(a).need > waiting.at(b).need; };
    // Those in sight, the heaviest first: all of them make the screenful, which a heavy decode
    // begun last would hold back alone.
    std::vector<long long> order(drawn.begin(), drawn.end());
    std::stable_sort(order.begin(), order.end(), heaviestFirst);
    // Then those near sight, nearest to the middle of sight first. Views come near sight on both
    // sides of it, but at the strip's ends on one only: the middle of those drawn is the better.
    if (!near.empty()) {
        const long long middle = drawn.empty() ? Middle(near) : Middle(drawn);
        const auto nearFrom = static_cast<std::ptrdiff_t>(order.size());
        for (const long long candidate : near)
            if (!drawn.count(candidate))
                order.push_back(candidate);
        std::stable_sort(order.begin() + nearFrom, order.end(),
            [middle](long long a, long long b) { return std::llabs(a - middle) < std::llabs(b - middle); });
    }
    // Then the rest in order, the first that fits, so that lighter ones fill the cores while a
    // heavy one waits for room; near the end the heaviest first, so that no heavy decode is left
    // to run alone.
    const std::size_t inSightOrNear = order.size();
    for (auto at = waiting.begin(); at != waiting.end() && order.size() < inSightOrNear + kLookAhead; ++at)
        if (!near.count(at->first) && !drawn.count(at->first))
            order.push_back(at->first);
    if (waiting.size() <= kLookAhead)
        std::stable_sort(
            order.begin() + static_cast<std::ptrdiff_t>(inSightOrNear), order.end(), heaviestFirst);
    for (const long long candidate : order) {
        const auto at = waiting.find(candidate);
        if (!TMemoryBudget::Instance().TryReserve(at->second.need))
            continue;
        ticket = candidate;
        job = std::move(at->second);
        waiting.erase(at);
        near.erase(candidate);
        drawn.erase(candidate);
        ++running;
        return true;
    }
    return false;
}

bool TThumbnailFill::State::RunOne()
{
    HeaderJob header;
    long long ticket = 0;
    Job job;
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopped || (headers.empty() && waiting.empty()))
                return false;
            if (ClaimHeader(header))
                break;
            if (ClaimThumbnail(ticket, job))
                break;
            // Nothing fits until a decode in flight ends, here or elsewhere.
            const long long seen = changes;
            changed.wait_for(
                lock, kLookAgain, [&] { return stopped || changes != seen || !headers.empty(); });
        }
    }
    const TReadCancelScope cancellable(reads);
    if (header.batch)
        CheckHeader(header);
    else
        Make(ticket, job);
    return true;
}

bool TThumbnailFill::State::HasJob() const
{
    const std::lock_guard lock(mutex);
    return !stopped && (!headers.empty() || !waiting.empty());
}

// What a quick look at the file's head tells, and what its thumbnail will take.
void TThumbnailFill::State::CheckHeader(const HeaderJob& job)
{
    HeaderBatch& batch = *job.batch;
    Checked& result = batch.results[job.index];
    const String& file = batch.files[job.index];
    try {
        const TReadCancelScope cancellable(batch.reads);
        result.need = TCodecImageAccess::LoadHeader(*result.graphic, file, batch.request);
    } catch (...) {
        result.error = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex);
        --batch.left;
        --running;
        ++changes;
    }
    changed.notify_all();
}

// A picture of its own, touched by nobody else until it is handed over; its reservation was made
// when it was claimed.
void TThumbnailFill::State::Make(long long ticket, const Job& job)
{
    auto image = std::make_shared<TCodecImage>(job.format);
    String error;
    try {
        TFileStamp stamp;
        bool stamped = false;
        TCodecImageAccess::LoadFile(*image, job.file, job.request, stamp, stamped);
    } catch (...) {
        error = MessageOf(std::current_exception());
    }
    TMemoryBudget::Instance().Release(job.need);
    // Only the posted call keeps the picture, so that it is freed on the pictures' thread.
    Post([state = weak_from_this(), ticket, image = std::move(image), error = std::move(error)] {
        if (const auto alive = state.lock())
            alive->HandOver(ticket, *image, error);
    });
    {
        const std::lock_guard lock(mutex);
        --running;
        ++changes;
    }
    changed.notify_all();
}

void TThumbnailFill::State::HandOver(long long ticket, TCodecImage& image, const String& error)
{
    const auto found = targets.find(ticket);
    if (found == targets.end())
        return;
    Target target = std::move(found->second);
    targets.erase(found);
    ++made;
    if (error.empty()) {
        TCodecImageAccess::Land(*target.image, image);
    } else {
        TCodecImageAccess::LandBroken(*target.image, Format("\"%s\": %s", target.file, error));
        failures.push_back({ target.file, error });
    }
    CheckFinished();
    if (target.landed)
        target.landed();
}

// Without worker threads the pictures' thread makes one thumbnail per turn of its event loop.
void TThumbnailFill::State::Schedule()
{
    if (TWorkerPool::Instance().ThreadCount() > 0) {
        TWorkerPool::Instance().Add(shared_from_this());
        return;
    }
    if (runQueued)
        return;
    runQueued = true;
    Post([state = weak_from_this()] {
        if (const auto alive = state.lock()) {
            alive->runQueued = false;
            if (alive->RunOne())
                alive->Schedule();
        }
    });
}

void TThumbnailFill::State::CheckFinished()
{
    if (!targets.empty() || calls > 0 || finishQueued)
        return;
    finishQueued = true;
    Post([state = weak_from_this()] {
        const auto alive = state.lock();
        if (!alive)
            return;
        alive->finishQueued = false;
        if (!alive->targets.empty() || alive->calls > 0)
            return;
        alive->made = 0;
        if (alive->onFinished)
            alive->onFinished();
    });
}

void TThumbnailFill::State::NearSight(long long ticket, bool isNear)
{
    const std::lock_guard lock(mutex);
    if (!waiting.count(ticket))
        return;
    if (isNear) {
        near.insert(ticket);
    } else {
        near.erase(ticket);
        drawn.erase(ticket);
    }
}

void TThumbnailFill::State::Drawn(long long ticket)
{
    const std::lock_guard lock(mutex);
    if (waiting.count(ticket))
        drawn.insert(ticket);
}

void TThumbnailFill::State::Forget(long long ticket)
{
    {
        const std::lock_guard lock(mutex);
        waiting.erase(ticket);
        near.erase(ticket);
        drawn.erase(ticket);
    }
    if (targets.erase(ticket))
        CheckFinished();
}

void TThumbnailFill::State::Stop()
{
    TWorkerPool::Instance().Remove(this);
    std::unique_lock lock(mutex);
    stopped = true;
    reads.Cancel();
    headers.clear();
    waiting.clear();
    near.clear();
    drawn.clear();
    // A posted call that finds the fill still alive on a worker's last reference does nothing.
    onFinished = nullptr;
    changed.notify_all();
    changed.wait(lock, [this] { return running == 0; });
}

// --- the fill

TThumbnailFill::TThumbnailFill()
    : FState(std::make_shared<State>())
{
}

TThumbnailFill::~TThumbnailFill()
{
    FState->Stop();
}

void TThumbnailFill::State::DropQueued(HeaderBatch& batch)
{
    batch.reads.Cancel();
    const std::size_t before = headers.size();
    std::erase_if(headers, [&](const HeaderJob& queued) { return queued.batch.get() == &batch; });
    batch.left -= before - headers.size();
}

TThumbnailFill::TBegunChecks::~TBegunChecks()
{
    Drop();
}

TThumbnailFill::TBegunChecks::TBegunChecks(TBegunChecks&& other) noexcept
    : FState(std::move(other.FState))
    , FBatch(std::move(other.FBatch))
{
}

TThumbnailFill::TBegunChecks& TThumbnailFill::TBegunChecks::operator=(TBegunChecks&& other) noexcept
{
    if (this != &other) {
        Drop();
        FState = std::move(other.FState);
        FBatch = std::move(other.FBatch);
    }
    return *this;
}

// Those running end on their own, their results unseen.
void TThumbnailFill::TBegunChecks::Drop()
{
    if (!FBatch)
        return;
    const std::lock_guard lock(FState->mutex);
    FState->DropQueued(*FBatch);
    FBatch.reset();
    FState.reset();
}

bool TThumbnailFill::CheckHeaders(
    const std::vector<String>& Files, const TDrawRequest& Request, const std::function<bool()>& Turn)
{
    TBegunChecks checks = BeginChecks(Files, Request);
    return FinishChecks(checks, Turn);
}

TThumbnailFill::TBegunChecks TThumbnailFill::BeginChecks(
    const std::vector<String>& Files, const TDrawRequest& Request)
{
    State& state = *FState;
    auto batch = std::make_shared<HeaderBatch>();
    batch->request = Request;
    std::vector<State::HeaderJob> jobs;
    for (const String& file : Files) {
        // Raster pictures touch nothing shared while they load, so that a worker may load them.
        std::unique_ptr<TGraphic> graphic = NewGraphicForFile(file);
        auto* raster = dynamic_cast<TCodecImage*>(graphic.get());
        if (!raster)
            continue;
        graphic.release();
        jobs.push_back({ batch, batch->files.size() });
        batch->files.push_back(file);
        batch->results.push_back({ std::unique_ptr<TCodecImage>(raster), 0, nullptr });
    }
    batch->left = jobs.size();
    {
        const std::lock_guard lock(state.mutex);
        state.headers.insert(state.headers.end(), jobs.begin(), jobs.end());
    }
    if (!jobs.empty() && TWorkerPool::Instance().ThreadCount() > 0)
        TWorkerPool::Instance().Add(FState, static_cast<int>(jobs.size()));
    TBegunChecks checks;
    checks.FState = FState;
    checks.FBatch = std::move(batch);
    return checks;
}

bool TThumbnailFill::FinishChecks(TBegunChecks& Checks, const std::function<bool()>& Turn)
{
    State& state = *FState;
    const std::shared_ptr<HeaderBatch> batch = std::move(Checks.FBatch);
    Checks.FState.reset();
    if (!batch)
        return true;
    // Without workers this thread checks the headers, turning its caller's loop between them; with
    // them it only turns the loop, which a file on a stalled share would otherwise freeze.
    const bool checksHere = TWorkerPool::Instance().ThreadCount() <= 0;
    bool go = true;
    std::unique_lock lock(state.mutex);
    while (batch->left > 0) {
        State::HeaderJob job;
        if (go && checksHere && state.ClaimHeader(job)) {
            lock.unlock();
            state.CheckHeader(job);
            lock.lock();
        } else {
            state.changed.wait_for(lock, kTurnPoll, [&] { return batch->left == 0; });
        }
        if (go) {
            lock.unlock();
            go = Turn();
            lock.lock();
        }
        // Those running end first.
        if (!go)
            state.DropQueued(*batch);
    }
    lock.unlock();
    if (!go)
        return false;
    for (std::size_t i = 0; i < batch->files.size(); ++i)
        state.checked[std::move(batch->files[i])].push_back(std::move(batch->results[i]));
    return true;
}

void TThumbnailFill::LoadInto(
    TPicture& Picture, const String& FileName, const TDrawRequest& Request, std::function<void()> Landed)
{
    State& state = *FState;
    const auto found = state.checked.find(FileName);
    if (found == state.checked.end()) {
        Picture.LoadFromFile(FileName, Request);
        return;
    }
    State::Checked checked = std::move(found->second.front());
    found->second.erase(found->second.begin());
    if (found->second.empty())
        state.checked.erase(found);
    if (checked.error)
        std::rethrow_exception(checked.error);
    TCodecImage* raster = checked.graphic.get();
    const long long ticket = ++state.lastTicket;
    TCodecImageAccess::SetPending(*raster, TPendingThumbnail(FState, ticket));
    state.targets[ticket] = { raster, FileName, std::move(Landed) };
    {
        const std::lock_guard lock(state.mutex);
        state.waiting[ticket] = { FileName, Request, raster->Format(), checked.need };
    }
    Picture.SetGraphic(std::move(checked.graphic));
    state.Schedule();
}

void TThumbnailFill::DropChecked()
{
    FState->checked.clear();
}

void TThumbnailFill::Later(std::function<void()> Call)
{
    ++FState->calls;
    Post([state = std::weak_ptr<State>(FState), call = std::move(Call)] {
        const auto alive = state.lock();
        if (!alive || alive->stopped)
            return;
        struct Done {
            State& state;
            ~Done()
            {
                --state.calls;
                state.CheckFinished();
            }
        } done { *alive };
        call();
    });
}

bool TThumbnailFill::Finished() const
{
    return FState->targets.empty() && FState->calls == 0 && !FState->finishQueued;
}

void TThumbnailFill::WaitUntilFinished() const
{
    while (!Finished()) {
        // The thread count may have changed since the work was planned: it is handed out anew.
        if (FState->HasJob())
            FState->Schedule();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void TThumbnailFill::SetOnFinished(std::function<void()> Handler)
{
    FState->onFinished = std::move(Handler);
}

void TThumbnailFill::TellWhenFinished()
{
    FState->CheckFinished();
}

int TThumbnailFill::MadeCount() const
{
    return FState->made;
}

int TThumbnailFill::PlannedCount() const
{
    return FState->made + static_cast<int>(FState->targets.size());
}

std::vector<TThumbnailFill::TFailure> TThumbnailFill::TakeFailures()
{
    return std::exchange(FState->failures, {});
}

int TThumbnailFill::ThreadLimit()
{
    return TWorkerPool::Instance().ThreadCount() + 1;
}

void TThumbnailFill::SetThreadLimit(int Count)
{
    TWorkerPool::Instance().SetThreadCount(std::max(Count, 1) - 1);
}

} // namespace platform
