// Selecting a large JPEG shows it in the strip's associated image (the demo's 618 x 468 view,
// Stretch and Proportional): just after a folder holding it was taken in, when what the intake
// decoded is still held; once nothing of it is held, so that the view decodes from the file;
// and, for scale, a full decode. The first picture is the one the selection paints at once (the
// thumbnail enlarged while a worker decodes a large picture), the final one the decode at the
// view's size, painted by the event loop once it lands.
//
//     large_view_bench FILE.jpg [RUNS]
#include "BenchSupport.h"
#include "CodecImage_p.h"

#include "ExtCtrls.h"
#include "Jpeg.h"
#include "MemoryBudget_p.h"
#include "UPanelMiniaturas.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace miniaturas;
using namespace platform;

namespace {

struct Shown {
    double seconds = 0; // to the first picture
    double finalSeconds = 0;
    long decodes = 0;
    int decodedWidth = 0;
};

// Takes in the folder, draws the thumbnail, then selects it and paints the large view.
Shown SelectAfterIntake(const String& folder)
{
    TPanelMiniaturas strip(nullptr);
    strip.SetBounds(0, 0, 1063, 118);
    strip.SetMiniaturaWidth(120);
    TImage image(nullptr);
    image.SetBounds(0, 0, 618, 468);
    image.SetStretch(true);
    image.SetProportional(true);
    strip.SetAssociatedImage(&image);
    image.Widget()->show();
    strip.AddFolder(folder);
    strip.GetPanel(0)->PaintWindow(strip.GetPanel(0)->ClientRect());
    QApplication::processEvents();
    const long decodesBefore = platform::JpegDecodeCount();
    const auto start = bench::Clock::now();
    strip.SetItemIndex(0);
    image.PaintWindow(image.ClientRect());
    Shown shown { bench::SecondsSince(start) };
    const auto& jpeg = dynamic_cast<TJPEGImage&>(*image.Picture()->Graphic());
    while (TCodecImageAccess::ViewDecodeOnItsWay(jpeg)) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    shown.finalSeconds = bench::SecondsSince(start);
    shown.decodes = platform::JpegDecodeCount() - decodesBefore;
    shown.decodedWidth = LastDecodeWidth(jpeg);
    strip.SetAssociatedImage(nullptr);
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.jpg [RUNS]\n", argv[0]);
        return 2;
    }
    const String file = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // A folder that holds the file alone, as a hard link where the file system allows.
    QTemporaryDir folder;
    const String linked = folder.path().toStdString() + "/picture.jpg";
    if (::link(file.c_str(), linked.c_str()) != 0 && ::symlink(file.c_str(), linked.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot link %s into %s\n", argv[0], file.c_str(), linked.c_str());
        return 1;
    }

    TMemoryBudget& budget = TMemoryBudget::Instance();
    const long long capacity = budget.Capacity();
    std::vector<double> afterIntake, nothingHeld, afterIntakeFinal, nothingHeldFinal, full;
    Shown held, cold;
    int pictureWidth = 0, pictureHeight = 0, fullWidth = 0;
    for (int run = 0; run < runs; ++run) {
        budget.SetCapacity(capacity);
        held = SelectAfterIntake(folder.path().toStdString());
        afterIntake.push_back(held.seconds);
        afterIntakeFinal.push_back(held.finalSeconds);
        budget.SetCapacity(0);
        cold = SelectAfterIntake(folder.path().toStdString());
        nothingHeld.push_back(cold.seconds);
        nothingHeldFinal.push_back(cold.finalSeconds);
        budget.SetCapacity(capacity);

        TJPEGImage jpeg;
        jpeg.LoadFromFile(file);
        pictureWidth = jpeg.Width();
        pictureHeight = jpeg.Height();
        TBitmap target;
        target.SetWidth(pictureWidth);
        target.SetHeight(pictureHeight);
        const auto start = bench::Clock::now();
        target.Canvas()->StretchDraw(Rect(0, 0, pictureWidth, pictureHeight), &jpeg);
        full.push_back(bench::SecondsSince(start));
        fullWidth = LastDecodeWidth(jpeg);
    }
    std::printf("picture: %d x %d\n", pictureWidth, pictureHeight);
    std::printf("selected just after intake: %.1f ms (%ld decodes), median of %d\n",
        bench::Median(afterIntake) * 1e3, held.decodes, runs);
    std::printf("selected, nothing held:     %.1f ms (%ld decodes, %d wide), median of %d\n",
        bench::Median(nothingHeld) * 1e3, cold.decodes, cold.decodedWidth, runs);
    std::printf("full decode and draw:       %.1f ms (decoded %d wide), median of %d\n",
        bench::Median(full) * 1e3, fullWidth, runs);
    std::printf("just after intake: first picture: %.1f ms, final picture: %.1f ms, medians of %d\n",
        bench::Median(afterIntake) * 1e3, bench::Median(afterIntakeFinal) * 1e3, runs);
    std::printf("nothing held:      first picture: %.1f ms, final picture: %.1f ms, medians of %d\n",
        bench::Median(nothingHeld) * 1e3, bench::Median(nothingHeldFinal) * 1e3, runs);
    return 0;
}
