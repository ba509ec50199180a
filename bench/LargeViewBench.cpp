// Selecting a large JPEG shows it in the strip's associated image (the demo's 618 x 468 view,
// Stretch and Proportional): the decode at the view's scale that takes, against a full decode.
//
//     large_view_bench FILE.jpg [RUNS]
#include "BenchSupport.h"

#include "ExtCtrls.h"
#include "Jpeg.h"
#include "UPanelMiniaturas.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

using namespace miniaturas;
using namespace platform;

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

    std::vector<double> shown, full;
    int shownWidth = 0, fullWidth = 0, pictureWidth = 0, pictureHeight = 0;
    for (int run = 0; run < runs; ++run) {
        // A fresh picture each time, drawn in its thumbnail first as in use.
        TPanelMiniaturas strip(nullptr);
        strip.SetBounds(0, 0, 1063, 118);
        strip.SetMiniaturaWidth(120);
        TImage image(nullptr);
        image.SetBounds(0, 0, 618, 468);
        image.SetStretch(true);
        image.SetProportional(true);
        strip.SetAssociatedImage(&image);
        strip.AddImage(file, "...");
        strip.GetPanel(0)->PaintWindow(strip.GetPanel(0)->ClientRect());
        auto start = bench::Clock::now();
        strip.SetItemIndex(0);
        image.PaintWindow(image.ClientRect());
        shown.push_back(bench::SecondsSince(start));
        shownWidth = dynamic_cast<TJPEGImage&>(*image.Picture()->Graphic()).LastDecodeWidth();

        TJPEGImage jpeg;
        jpeg.LoadFromFile(file);
        pictureWidth = jpeg.Width();
        pictureHeight = jpeg.Height();
        TBitmap target;
        target.SetWidth(pictureWidth);
        target.SetHeight(pictureHeight);
        start = bench::Clock::now();
        target.Canvas()->StretchDraw(Rect(0, 0, pictureWidth, pictureHeight), &jpeg);
        full.push_back(bench::SecondsSince(start));
        fullWidth = jpeg.LastDecodeWidth();
    }
    std::printf("picture: %d x %d\n", pictureWidth, pictureHeight);
    std::printf("selected and shown in the 618 x 468 view: %.1f ms (decoded %d wide), median of %d\n",
        bench::Median(shown) * 1e3, shownWidth, runs);
    std::printf("full decode and draw:                     %.1f ms (decoded %d wide), median of %d\n",
        bench::Median(full) * 1e3, fullWidth, runs);
    return 0;
}
