// One full repaint of a selected 120 x 100 thumbnail in the highlight look: the fast lightening
// pass against the pixel-by-pixel reference, in one run.
#include "BackingImage_p.h"
#include "UPanelMiniaturas_p.h"
#include "WinApi.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <random>

using namespace miniaturas;
using namespace platform;

namespace {

// A strip whose first view is 120 x 100 and selected, showing a picture of varied colours.
struct SelectedView {
    SelectedView()
    {
        strip.SetMiniaturaWidth(120);
        // The 14 and the scroll bar's height come on top of the 100 meant for the view; Repaint
        // checks that the view really ends up 120 x 100.
        strip.SetHeight(100 + GetSystemMetrics(SM_CYHSCROLL) + 14);
        strip.SetSelectionType(tsHighlight);
        auto* item = new TMiniaturaItem(strip.Miniaturas());
        TPicture picture;
        TBitmap* bitmap = picture.Bitmap();
        bitmap->SetWidth(400);
        bitmap->SetHeight(300);
        // The fixed seed gives both benchmarks the same picture, so their times compare.
        std::mt19937 random(1);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                bitmap->Canvas()->SetPixels(x, y, RGB(x * 255 / 400, y * 255 / 300, random() & 0xFF));
        item->SetImagenMiniatura(&picture);
        strip.SetItemIndex(0);
        view = strip.GetPanel(0);
    }
    TPanelMiniaturas strip { nullptr };
    // Borrowed from the strip, so it must not be used after the strip is gone.
    TPanelImagen* view = nullptr;
};

void Repaint(benchmark::State& state, TLightenProc proc)
{
    SelectedView selected;
    // The pass is a setting outside the view, so the former one is kept and put back after the
    // loop, or it would leak into the next benchmark.
    const TLightenProc previous = SetLightenProc(proc);
    // SkipWithError does not return: the loop below then runs no iteration and the former pass is
    // still restored.
    if (selected.view->Width() != 120 || selected.view->Height() != 100)
        state.SkipWithError("the view is not 120 x 100");
    for (auto _ : state) {
        selected.view->PaintWindow(selected.view->ClientRect());
        // This pixel read is timed too, adding the same step to both benchmarks.
        benchmark::DoNotOptimize(PixelAt(selected.view, 60, 50));
    }
    SetLightenProc(previous);
}

void BM_RepaintFast(benchmark::State& state)
{
    Repaint(state, LightenCanvas);
}
void BM_RepaintReference(benchmark::State& state)
{
    Repaint(state, LightenCanvasReference);
}

BENCHMARK(BM_RepaintFast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintReference)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a platform already set in the environment; QApplication reads the variable
    // when constructed, so this comes first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
