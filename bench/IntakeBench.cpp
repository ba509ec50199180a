// A folder taken into a strip of the demo's size and every thumbnail painted, as a user who
// points the strip at a folder of camera photos sees it.
//
//     intake_bench [--threads N] [--budget MB] [--alone] [--thumbnail-cache] [--masks "*.png,*.webp"] FOLDER
//
// --threads N limits the threads that prepare pictures (1: everything on the GUI thread);
// --budget MB sets the process's memory budget instead of the one sized by the cores;
// --masks takes the folder's files that match these masks, comma-separated, in this order,
// instead of the strip's default ones;
// --alone shows the strip as a window of its own rather than inside a form;
// --thumbnail-cache has the strip use the desktop's shared thumbnail cache.
#include "BackingImage_p.h"
#include "BenchSupport.h"
#include "CodecImage_p.h"

#include "Forms.h"
#include "Jpeg.h"
#include "MemoryBudget_p.h"
#include "ThumbnailFill.h"
#include "UPanelMiniaturas.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace miniaturas;
using namespace platform;

namespace {

struct Options {
    int threads = 0;
    long long budgetMegabytes = 0;
    bool alone = false;
    bool thumbnailCache = false;
    std::vector<std::string> masks;
    std::string folder;
};

std::vector<std::string> SplitAtCommas(const std::string& list)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        const std::string part = list.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!part.empty())
            parts.push_back(part);
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            options.threads = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--budget") == 0 && i + 1 < argc)
            options.budgetMegabytes = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--alone") == 0)
            options.alone = true;
        else if (std::strcmp(argv[i], "--thumbnail-cache") == 0)
            options.thumbnailCache = true;
        else if (std::strcmp(argv[i], "--masks") == 0 && i + 1 < argc)
            options.masks = SplitAtCommas(argv[++i]);
        else if (argv[i][0] != '-' && options.folder.empty())
            options.folder = argv[i];
        else
            return false;
    }
    return !options.folder.empty();
}

// Scrolls through the strip a client width at a time, repainting what shows each time; returns
// how many views were painted. Views out of sight let go of their pixels, so each is counted
// while it shows.
int PaintEveryView(TPanelMiniaturas* strip)
{
    const int page = std::max(1, strip->ClientWidth());
    const int step = strip->MiniaturaWidth() + strip->Separador();
    const int end = strip->Count() * step;
    std::vector<bool> painted(static_cast<std::size_t>(strip->Count()));
    for (int position = 0;; position += page) {
        strip->HorzScrollBar()->SetPosition(position);
        strip->Widget()->repaint();
        const int shown = strip->HorzScrollBar()->Position();
        for (int i = std::max(0, shown / step - 1); i < std::min(strip->Count(), (shown + page) / step + 1);
             ++i)
            if (!BackingImageOf(strip->GetPanel(i)).isNull())
                painted[static_cast<std::size_t>(i)] = true;
        if (position + page >= end)
            break;
    }
    return static_cast<int>(std::count(painted.begin(), painted.end(), true));
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
            "usage: %s [--threads N] [--budget MB] [--alone] [--thumbnail-cache] [--masks \"*.png,*.webp\"] "
            "FOLDER\n",
            argv[0]);
        return 2;
    }
    if (options.threads > 0)
        TThumbnailFill::SetThreadLimit(options.threads);
    if (options.budgetMegabytes > 0)
        TMemoryBudget::Instance().SetCapacity(options.budgetMegabytes << 20);

    TForm* form = options.alone ? nullptr : new TForm(nullptr);
    auto* strip = new TPanelMiniaturas(form);
    if (form) {
        form->SetBounds(0, 0, 1100, 200);
        strip->SetParent(form);
    }
    strip->SetBounds(0, 0, 1063, 118);
    strip->SetMiniaturaWidth(120);
    strip->SetUseThumbnailCache(options.thumbnailCache);
    if (!options.masks.empty()) {
        strip->FolderMasks()->Clear();
        for (const std::string& mask : options.masks)
            strip->FolderMasks()->Add(mask);
    }
    (form ? form->Widget() : strip->Widget())->show();
    QApplication::processEvents();

    const long decodesBefore = platform::JpegDecodeCount();
    const auto start = bench::Clock::now();
    String failure;
    double returnSeconds = 0;
    try {
        strip->AddFolder(options.folder);
        returnSeconds = bench::SecondsSince(start);
        // The intake's error comes once every thumbnail is made.
        strip->WaitForThumbnails();
    } catch (const Exception& e) {
        failure = e.Message();
    }
    const double intakeSeconds = bench::SecondsSince(start);
    const long drawDecodesBefore = platform::ThumbnailDrawDecodeCount();
    const int painted = PaintEveryView(strip);
    const double seconds = bench::SecondsSince(start);

    const int count = strip->Count();
    std::printf("pictures: %d (painted: %d)\n", count, painted);
    std::printf("threads: %d, memory budget: %lld MB\n", TThumbnailFill::ThreadLimit(),
        TMemoryBudget::Instance().Capacity() >> 20);
    std::printf(
        "wall: %.3f s (intake %.3f s, painting %.3f s)\n", seconds, intakeSeconds, seconds - intakeSeconds);
    std::printf("AddFolder returned: %.3f s\n", returnSeconds);
    std::printf("per picture: %.2f ms\n", count ? seconds * 1e3 / count : 0.0);
    std::printf("peak RSS: %.0f MB\n", bench::PeakRssMegabytes());
    std::printf("JPEG decodes: %ld\n", platform::JpegDecodeCount() - decodesBefore);
    std::printf("thumbnails decoded by painting itself: %ld\n",
        platform::ThumbnailDrawDecodeCount() - drawDecodesBefore);
    if (!failure.empty())
        std::printf("intake error: %s\n", failure.c_str());
    if (form)
        delete form;
    else
        delete strip;
    return 0;
}
