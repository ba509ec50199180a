// How alive the window stays while it takes a folder: the demo's window, its folder button and a
// folder chosen in the (answered) folder dialog, on a real event loop. From the moment the dialog
// is accepted it records every event-loop turn and paint until the intake ends.
//
//     intake_responsiveness_bench [--threads N] [--limit N] [--jump] [--gaps MS] FOLDER
//
// --threads N limits the threads that prepare pictures; --limit N cancels the intake once N
// pictures are in, for a look at the start of a very large folder; --jump selects the last
// picture once AddFolder has returned and the first screenful is painted, and ends once the views then in
// sight show their thumbnails, without waiting for the rest of the folder. --gaps MS lists the gaps
// between turns longer than MS, each with how much of it the event loop's thread ran and how long
// it was ready to run but waited for a core.
//
// Prints when the first screenful of thumbnails was painted, the longest gap between turns and
// the longest wait for a repaint that a timer asks of the window every turn.
#include "BenchSupport.h"

#include "CodecImage_p.h"

#include "Dialogs.h"
#include "FMain.h"
#include "Forms.h"
#include "ThumbnailFill.h"
#include "UPanelMiniaturas.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace platform;

namespace {

using bench::Clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The folder dialog answers with the folder and notes when; everything else is native.
class AnsweringDialogs : public TDialogService {
public:
    AnsweringDialogs(String folder, std::optional<Clock::time_point>& accepted)
        : FFolder(std::move(folder))
        , FAccepted(accepted)
    {
    }
    int MessageBox(const TMessageBoxRequest& Request) override
    {
        std::printf("message box: %s\n", Request.Text.c_str());
        return mrOk;
    }
    bool InputQuery(const String&, const String&, String&) override { return false; }
    bool SelectDirectory(const String&, const String&, String& Directory) override
    {
        Directory = FFolder;
        FAccepted = Clock::now();
        return true;
    }
    bool OpenFile(const String&, const String&, const String&, String&) override { return false; }

private:
    String FFolder;
    std::optional<Clock::time_point>& FAccepted;
};

// Whether a view shows its real thumbnail rather than the placeholder drawn until it lands.
bool ShowsThumbnail(miniaturas::TPanelImagen* view)
{
    const auto* image = dynamic_cast<const TCodecImage*>(view->GetPicture()->Graphic());
    return !image || ThumbnailSize(*image).width() > 0;
}

// Watches the window's paints: when the views that fill the strip's first screen have all been
// painted with their thumbnails, and how long a repaint asked of the window waits to be done.
class PaintWatch : public QObject {
public:
    PaintWatch(miniaturas::TPanelMiniaturas* strip, QWidget* probe)
        : FStrip(strip)
        , FProbe(probe)
    {
    }
    std::optional<Clock::time_point> firstScreenful;
    std::optional<Clock::time_point> jumped, lastScreenful;
    double longestRepaintWait = 0;

    // Selects the last picture; from now on the views in sight at the end are watched.
    void JumpToEnd()
    {
        jumped = Clock::now();
        FJumped = true;
        FPainted.clear();
        FStrip->Last();
    }

    // Asks for a repaint of the probe, unless one is still waiting.
    void RequestRepaint()
    {
        if (FRequested)
            return;
        FRequested = Clock::now();
        FProbe->update();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const Clock::time_point now = Clock::now();
        if (receiver == FProbe && FRequested) {
            longestRepaintWait = std::max(longestRepaintWait, Ms(now - *FRequested));
            FRequested.reset();
        }
        if (!firstScreenful || (FJumped && !lastScreenful))
            NotePainted(receiver, now);
        return false;
    }

private:
    void NotePainted(const QObject* widget, Clock::time_point now)
    {
        const auto [first, end] = InSight();
        for (int i = first; i < end; ++i)
            if (FStrip->GetPanel(i)->Widget() == widget && ShowsThumbnail(FStrip->GetPanel(i)))
                FPainted.insert(i);
        // Full once a view stands past the screen's edge and every one in sight was painted.
        if (end > first && static_cast<int>(FPainted.size()) == end - first
            && (end < FStrip->Count() || FJumped)) {
            (FJumped ? lastScreenful : firstScreenful) = now;
            if (FJumped)
                QApplication::quit();
        }
    }

    // The views in sight, as [first, end): the views stand in order, so a binary search finds them.
    std::pair<int, int> InSight() const
    {
        const int width = FStrip->ClientWidth(), count = FStrip->Count();
        int low = 0, high = count;
        while (low < high) {
            const int mid = (low + high) / 2;
            const auto* view = FStrip->GetPanel(mid);
            (view->Left() + view->Width() <= 0 ? low = mid + 1 : high = mid);
        }
        int end = low;
        while (end < count && FStrip->GetPanel(end)->Left() < width)
            ++end;
        return { low, end };
    }

    miniaturas::TPanelMiniaturas* FStrip;
    QWidget* FProbe;
    std::set<int> FPainted;
    std::optional<Clock::time_point> FRequested;
    bool FJumped = false;
};

// The calling thread's time on a core so far, and its time ready to run but waiting for one.
struct ThreadTimes {
    double ranMs = 0, waitedMs = 0;
};

ThreadTimes ThisThreadTimes()
{
    ThreadTimes times;
    if (FILE* stat = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long ran = 0, waited = 0;
        if (std::fscanf(stat, "%llu %llu", &ran, &waited) == 2)
            times = { ran / 1e6, waited / 1e6 };
        std::fclose(stat);
    }
    return times;
}

struct Turn {
    Clock::time_point at;
    ThreadTimes times;
};

void PrintGaps(const std::vector<Turn>& turns, double longerThanMs, Clock::time_point accepted,
    Clock::time_point returned, const std::optional<Clock::time_point>& jumped)
{
    for (std::size_t i = 1; i < turns.size(); ++i) {
        const Turn &from = turns[i - 1], &to = turns[i];
        if (Ms(to.at - from.at) <= longerThanMs)
            continue;
        // The jump is made in the turn that begins the gap.
        const char* when = jumped && from.at >= *jumped ? "after the jump"
            : jumped && to.at > *jumped                 ? "the jump"
            : from.at >= returned                       ? "after AddFolder returned"
                                                        : "in AddFolder";
        std::printf("gap of %.0f ms at %.0f ms (%s): ran %.1f ms, waited for a core %.1f ms\n",
            Ms(to.at - from.at), Ms(from.at - accepted), when, to.times.ranMs - from.times.ranMs,
            to.times.waitedMs - from.times.waitedMs);
    }
}

double LongestGap(std::vector<Clock::time_point> times, Clock::time_point from, Clock::time_point to)
{
    std::erase_if(times, [&](Clock::time_point t) { return t < from || t > to; });
    times.insert(times.begin(), from);
    times.push_back(to);
    double longest = 0;
    for (std::size_t i = 1; i < times.size(); ++i)
        longest = std::max(longest, Ms(times[i] - times[i - 1]));
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    String folder;
    int limit = 0;
    bool jump = false;
    double gapsOverMs = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            TThumbnailFill::SetThreadLimit(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc)
            limit = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--jump") == 0)
            jump = true;
        else if (std::strcmp(argv[i], "--gaps") == 0 && i + 1 < argc)
            gapsOverMs = std::atof(argv[++i]);
        else if (folder.empty() && argv[i][0] != '-')
            folder = argv[i];
        else
            folder.clear(), i = argc;
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: %s [--threads N] [--limit N] [--jump] [--gaps MS] FOLDER\n", argv[0]);
        return 2;
    }

    std::optional<Clock::time_point> accepted;
    SetDialogService(std::make_unique<AnsweringDialogs>(folder, accepted));
    Application->SetTitle("Demo");
    auto* form = new demo::TForm1(nullptr);
    form->Show();
    QApplication::processEvents();

    PaintWatch watch(form->pnlMiniaturas, form->lblItemIndex->Widget());
    app.installEventFilter(&watch);
    std::vector<Clock::time_point> turns;
    std::vector<Turn> timedTurns;
    QTimer ticker;
    bool hasReturned = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        turns.push_back(Clock::now());
        if (gapsOverMs >= 0)
            timedTurns.push_back({ turns.back(), ThisThreadTimes() });
        watch.RequestRepaint();
        if (jump && hasReturned && watch.firstScreenful && !watch.jumped)
            watch.JumpToEnd();
    });
    ticker.start(5);
    if (limit > 0)
        form->pnlMiniaturas->SetOnIntakeProgress(
            [limit](TObject*, int done, int, bool& cancel) { cancel = cancel || done >= limit; });

    Clock::time_point returned, ended;
    QTimer::singleShot(20, [&] {
        form->BitBtn1->Click();
        returned = Clock::now();
        hasReturned = true;
        std::printf("AddFolder returned: %.0f ms after the dialog was accepted\n", Ms(returned - *accepted));
        std::fflush(stdout);
        // A jump's run ends from the paint that shows the end's thumbnails.
        if (jump)
            return;
        try {
            form->pnlMiniaturas->WaitForThumbnails();
        } catch (const Exception& e) {
            std::printf("intake error: %s\n", e.Message().c_str());
        }
        ended = Clock::now();
        QApplication::quit();
    });
    app.exec();
    if (jump)
        ended = watch.lastScreenful.value_or(Clock::now());
    app.removeEventFilter(&watch);

    if (!accepted) {
        std::fprintf(stderr, "the folder dialog was not asked for\n");
        return 1;
    }
    std::printf("pictures: %d\n", form->pnlMiniaturas->Count());
    std::printf("threads: %d\n", TThumbnailFill::ThreadLimit());
    std::printf("intake: %.0f ms\n", Ms(ended - *accepted));
    std::printf("first screenful painted: %s ms after the dialog was accepted\n",
        watch.firstScreenful ? std::to_string(static_cast<int>(Ms(*watch.firstScreenful - *accepted))).c_str()
                             : "never");
    if (watch.firstScreenful)
        std::printf("first screenful painted: %.0f ms after AddFolder returned\n",
            std::max(0.0, Ms(*watch.firstScreenful - returned)));
    if (jump)
        std::printf("after the jump to the end, its screenful painted: %s ms later\n",
            watch.lastScreenful
                ? std::to_string(static_cast<int>(Ms(*watch.lastScreenful - *watch.jumped))).c_str()
                : "never");
    std::printf("longest gap between event-loop turns: %.0f ms\n", LongestGap(turns, *accepted, ended));
    if (gapsOverMs >= 0)
        PrintGaps(timedTurns, gapsOverMs, *accepted, returned, watch.jumped);
    std::printf("longest wait for a repaint asked of the window: %.0f ms\n", watch.longestRepaintWait);
    std::printf("peak RSS: %.0f MB\n", bench::PeakRssMegabytes());
    delete form;
    return 0;
}
