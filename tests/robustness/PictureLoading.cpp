#include "PictureLoading.h"

#include "Graphics.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace robustness {
namespace {

using platform::Rect;
using platform::TBitmap;
using platform::TCanvas;

// The large view is a control on the screen: its canvas, not the picture, bounds what is drawn.
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
constexpr int kThumbnailWidth = 50;
constexpr int kThumbnailHeight = 38;

// What a decoder shows where it got no data: libjpeg's blocks without coefficients are mid
// grey, Qt's readers leave rows black.
std::uint32_t FillColourOf(PictureFormat format)
{
    return format == PictureFormat::Jpeg ? 0xFF808080u : 0xFF000000u;
}

bool RowIsAll(TCanvas* canvas, int row, int width, std::uint32_t colour)
{
    const std::uint32_t* pixels = canvas->ScanLine(row);
    return std::all_of(pixels, pixels + width, [&](std::uint32_t pixel) { return pixel == colour; });
}

// Noise never has a row of the fill colour. A decoder fills in from where the data stops to the
// end: the bottom rows for JPEG, the top rows of a bottom-up BMP or icon.
bool HasFilledInEdge(platform::TGraphic* graphic, PictureFormat format)
{
    const int width = std::min(graphic->Width(), kViewWidth);
    const int height = std::min(graphic->Height(), kViewHeight);
    if (width < 2)
        return false;
    TBitmap shown;
    shown.SetWidth(width);
    shown.SetHeight(height);
    shown.Canvas()->Draw(0, 0, graphic);
    const std::uint32_t fill = FillColourOf(format);
    return RowIsAll(shown.Canvas(), 0, width, fill) || RowIsAll(shown.Canvas(), height - 1, width, fill);
}

void Show(platform::TGraphic* graphic)
{
    TBitmap thumbnail;
    thumbnail.SetWidth(kThumbnailWidth);
    thumbnail.SetHeight(kThumbnailHeight);
    thumbnail.Canvas()->StretchDraw(Rect(0, 0, kThumbnailWidth, kThumbnailHeight), graphic);
    TBitmap view;
    view.SetWidth(kViewWidth);
    view.SetHeight(kViewHeight);
    view.Canvas()->Draw(0, 0, graphic);
}

} // namespace

LoadOutcome LoadAndShow(const std::string& path, PictureFormat format)
{
    const auto start = std::chrono::steady_clock::now();
    LoadOutcome outcome;
    try {
        platform::TPicture picture;
        picture.LoadFromFile(path);
        outcome.loaded = true;
        outcome.width = picture.Width();
        outcome.height = picture.Height();
        Show(picture.Graphic());
        outcome.filledIn = IsRaster(format) && HasFilledInEdge(picture.Graphic(), format);
    } catch (const platform::Exception& error) {
        outcome.error = error.Message();
    }
    outcome.time = std::chrono::steady_clock::now() - start;
    return outcome;
}

std::string WritePictureFile(
    const std::string& folder, const std::string& name, PictureFormat format, const std::string& bytes)
{
    const std::string path = folder + "/" + name + "." + ExtensionOf(format);
    std::ofstream file(path, std::ios::binary);
    if (!(file << bytes))
        throw std::runtime_error("cannot write " + path);
    return path;
}

void OutcomeTally::Add(const LoadOutcome& outcome)
{
    ++FTried;
    FLoaded += outcome.loaded;
    FFilledIn += outcome.filledIn;
    FSlow += outcome.time > std::chrono::seconds(5);
    FWorst = std::max(FWorst, outcome.time);
}

void OutcomeTally::Print() const
{
    std::printf("figures: %s: tried %d, refused %d, loaded %d, filled in %d, over 5 s %d, worst %.1f ms\n",
        FLabel.c_str(), FTried, FTried - FLoaded, FLoaded, FFilledIn, FSlow, FWorst.count() * 1000);
    std::fflush(stdout);
}

} // namespace robustness
