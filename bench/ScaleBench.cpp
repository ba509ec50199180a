// Adding many small pictures one by one to a strip of the demo's size, then scrolling it by one
// thumbnail: whether the cost of one more picture and of a repaint stays flat as the strip grows.
//
//     scale_bench [COUNT]      (COUNT defaults to 10000)
#include "BenchSupport.h"

#include "Forms.h"
#include "UPanelMiniaturas.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace miniaturas;
using namespace platform;

namespace {

constexpr int kWindow = 20;

// The median cost of the calls in [first, first + kWindow), in microseconds.
double WindowMedian(const std::vector<double>& seconds, std::size_t first)
{
    const auto begin = seconds.begin() + static_cast<std::ptrdiff_t>(first);
    return bench::Median(std::vector<double>(begin, begin + kWindow)) * 1e6;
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
        image.fill(QColor::fromHsv(i * 7 % 360, 160, 200));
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

    std::vector<double> add;
    for (const std::string& file : files) {
        const auto start = bench::Clock::now();
        strip->AddImage(file, "...");
        add.push_back(bench::SecondsSince(start));
    }
    QApplication::processEvents();

    // One thumbnail further each time, from the middle of the strip.
    const int step = strip->MiniaturaWidth() + strip->Separador();
    strip->HorzScrollBar()->SetPosition(count / 2 * step);
    strip->Widget()->repaint();
    std::vector<double> scroll, repaint;
    for (int i = 0; i < 50; ++i) {
        auto start = bench::Clock::now();
        strip->HorzScrollBar()->SetPosition(strip->HorzScrollBar()->Position() + step);
        scroll.push_back(bench::SecondsSince(start));
        start = bench::Clock::now();
        strip->Widget()->repaint();
        repaint.push_back(bench::SecondsSince(start));
    }

    const double hundredth = WindowMedian(add, 100 - kWindow / 2);
    const double last = WindowMedian(add, add.size() - kWindow);
    std::printf("pictures: %d\n", strip->Count());
    std::printf("AddImage around the 100th: %.1f us (median of %d calls)\n", hundredth, kWindow);
    std::printf("AddImage at the end:       %.1f us (median of the last %d calls), %.2fx the 100th\n", last,
        kWindow, last / hundredth);
    std::printf(
        "scroll by one thumbnail:   %.3f ms (median of %zu)\n", bench::Median(scroll) * 1e3, scroll.size());
    std::printf(
        "repaint after the scroll:  %.3f ms (median of %zu)\n", bench::Median(repaint) * 1e3, repaint.size());
    std::printf("peak RSS: %.0f MB\n", bench::PeakRssMegabytes());
    const auto start = bench::Clock::now();
    delete form;
    std::printf("freeing the strip:         %.1f ms\n", bench::SecondsSince(start) * 1e3);
    return 0;
}
