// Adding many small pictures one by one to a strip of the demo's size, then scrolling it by one
// thumbnail and freeing it: whether the cost of one more picture, of a scroll, of the repaint
// after it and of freeing each picture stay flat as the strip grows.
//
//     scale_bench [COUNT]      (COUNT defaults to 10000)
#include "BenchSupport.h"

#include "BackingImage_p.h"
#include "Colors.h"
#include "Forms.h"
#include "UPanelMiniaturas.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace miniaturas;
using namespace platform;

namespace {

constexpr int kWindow = 100;

// What each call of one kind cost, in wall-clock and in processor time.
struct Costs {
    std::vector<double> wall, cpu;

    template <typename F> void Time(F&& f)
    {
        const auto start = bench::Clock::now();
        const double cpuStart = bench::ThreadCpuSeconds();
        f();
        cpu.push_back(bench::ThreadCpuSeconds() - cpuStart);
        wall.push_back(bench::SecondsSince(start));
    }
};

// The median cost of the calls in [first, first + kWindow).
double WindowMedian(const std::vector<double>& seconds, std::size_t first)
{
    const auto begin = seconds.begin() + static_cast<std::ptrdiff_t>(first);
    return bench::Median(std::vector<double>(begin, begin + kWindow));
}

QColor PictureColor(int i)
{
    return QColor::fromHsv(i * 7 % 360, 160, 200);
}

// Whether every thumbnail in sight was painted with its picture (JPEG: within a tolerance).
bool InSightPainted(const TPanelMiniaturas* strip)
{
    for (int i = 0; i < strip->Count(); ++i) {
        const TPanelImagen* view = strip->GetPanel(i);
        if (view->Left() + view->Width() <= 0 || view->Left() >= strip->ClientWidth())
            continue;
        // Qt paints only the part in sight: a pixel in its middle.
        const int from = std::max(0, -view->Left()),
                  to = std::min(view->Width(), strip->ClientWidth() - view->Left());
        const TColor pixel = PixelAt(view, (from + to) / 2, view->Height() / 2);
        const QColor expected = PictureColor(i);
        if (pixel == clNone || std::abs(GetRValue(pixel) - expected.red()) > 16
            || std::abs(GetGValue(pixel) - expected.green()) > 16
            || std::abs(GetBValue(pixel) - expected.blue()) > 16) {
            std::fprintf(stderr, "thumbnail %d in sight was not painted with its picture\n", i);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (count < 100 + kWindow) {
        std::fprintf(stderr, "usage: %s [COUNT >= %d]\n", argv[0], 100 + kWindow);
        return 2;
    }

    QTemporaryDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(PictureColor(i));
        const QString path = dir.filePath(QString("small-%1.jpg").arg(i, 5, 10, QChar('0')));
        image.save(path, "JPG", 80);
        files.push_back(path.toStdString());
    }

    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 1100, 200);
    auto* strip = new TPanelMiniaturas(form);
    strip->SetParent(form);
    strip->SetBounds(0, 0, 1063, 118);
    strip->SetMiniaturaWidth(120);
    form->Widget()->show();
    QApplication::processEvents();

    Costs add;
    for (const std::string& file : files)
        add.Time([&] { strip->AddImage(file, "..."); });
    QApplication::processEvents();

    // One thumbnail further each time, from the middle of the strip.
    const int step = strip->MiniaturaWidth() + strip->Separador();
    strip->HorzScrollBar()->SetPosition(count / 2 * step);
    strip->Widget()->repaint();
    Costs scroll, repaint;
    for (int i = 0; i < 50; ++i) {
        scroll.Time([&] { strip->HorzScrollBar()->SetPosition(strip->HorzScrollBar()->Position() + step); });
        // Qt paints the strip into the window's backing store: every thumbnail in sight, the one
        // that just came in included.
        repaint.Time([&] { strip->Widget()->repaint(); });
        if (!InSightPainted(strip))
            return 1;
    }

    std::printf("pictures: %d (wall-clock time, processor time of the thread in brackets)\n", strip->Count());
    const double hundredth = WindowMedian(add.wall, 100 - kWindow / 2);
    const double last = WindowMedian(add.wall, add.wall.size() - kWindow);
    const double hundredthCpu = WindowMedian(add.cpu, 100 - kWindow / 2);
    const double lastCpu = WindowMedian(add.cpu, add.cpu.size() - kWindow);
    std::printf("AddImage around the 100th: %.1f us [%.1f] (medians of calls %d to %d)\n", hundredth * 1e6,
        hundredthCpu * 1e6, 100 - kWindow / 2, 100 + kWindow / 2 - 1);
    std::printf(
        "AddImage at the end:       %.1f us [%.1f] (medians of the last %d calls), %.2fx [%.2fx] the 100th\n",
        last * 1e6, lastCpu * 1e6, kWindow, last / hundredth, lastCpu / hundredthCpu);
    std::printf("scroll by one thumbnail:   %.3f ms [%.3f] (medians of %zu)\n",
        bench::Median(scroll.wall) * 1e3, bench::Median(scroll.cpu) * 1e3, scroll.wall.size());
    std::printf("repaint after the scroll:  %.3f ms [%.3f] (medians of %zu)\n",
        bench::Median(repaint.wall) * 1e3, bench::Median(repaint.cpu) * 1e3, repaint.wall.size());
    std::printf("peak RSS: %.0f MB\n", bench::PeakRssMegabytes());
    std::printf(
        "widgets alive:             %lld\n", static_cast<long long>(QApplication::allWidgets().size()));
    // The form frees the strip, which frees every picture and every view.
    Costs freeing;
    freeing.Time([&] { delete form; });
    std::printf("freeing the strip:         %.1f ms [%.1f]\n", freeing.wall[0] * 1e3, freeing.cpu[0] * 1e3);
    return 0;
}
