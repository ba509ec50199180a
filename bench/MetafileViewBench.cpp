// A metafile loaded, drawn as a thumbnail (120 x 90) and, from a copy as the demo's large view
// holds one, at 618 x 468, each into a bitmap, which waits for its drawing: the time of each
// step and its error, if any.
//
//     metafile_view_bench FILE.wmf|FILE.emf
#include "BenchSupport.h"

#include "Graphics.h"
#include "System.h"

#include <QGuiApplication>

#include <cstdio>
#include <functional>

using namespace platform;

namespace {

void Step(const char* name, const std::function<void()>& step)
{
    const auto start = bench::Clock::now();
    try {
        step();
        std::printf("%s: %.2f s\n", name, bench::SecondsSince(start));
    } catch (const Exception& error) {
        std::printf("%s: %.2f s, %s\n", name, bench::SecondsSince(start), error.Message().c_str());
    }
    // Each step is seen even when a later one is stopped from outside.
    std::fflush(stdout);
}

void DrawInto(TPicture& picture, int width, int height)
{
    TBitmap bitmap;
    bitmap.SetWidth(width);
    bitmap.SetHeight(height);
    bitmap.Canvas()->StretchDraw(Rect(0, 0, width, height), picture.Graphic());
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: metafile_view_bench FILE.wmf|FILE.emf\n", stderr);
        return 2;
    }
    TPicture picture;
    Step("load", [&] { picture.LoadFromFile(argv[1]); });
    if (picture.Empty())
        return 1;
    Step("thumbnail", [&] { DrawInto(picture, 120, 90); });
    TPicture view;
    view.Assign(&picture);
    Step("large view", [&] { DrawInto(view, 618, 468); });
    std::printf("peak RSS: %.0f MB\n", bench::PeakRssMegabytes());
    return 0;
}
