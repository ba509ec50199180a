// How a thumbnail view draws itself: frame, stretched picture and the selection mark.
#include "UPanelMiniaturas_p.h"

#include "GraphUtil.h"

#include <algorithm>

namespace miniaturas {

using namespace platform;

namespace {

// Shared by LightenCanvasReference and LightenCanvas, so both are asked for the same increase.
constexpr int kLuminanceIncrease = 70;
constexpr int kSelectionPenWidth = 3;

// Returned by reference so that SetLightenProc can write through it. The static starts as
// LightenCanvas on the first call and never holds null, so PaintSelection calls it unchecked.
TLightenProc& CurrentLightenProc()
{
    static TLightenProc proc = LightenCanvas;
    return proc;
}

// Puts a canvas setting back when the scope ends, also when an exception passes.
template <typename Restore> class ScopeExit {
public:
    explicit ScopeExit(Restore restore)
        : FRestore(std::move(restore))
    {
    }
    ~ScopeExit() { FRestore(); }
    // A copy would run the restore a second time, at the end of its own scope.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Restore FRestore;
};

// The picture fitted inside area keeping its aspect ratio, centred; area itself when the picture
// has no size.
TRect ProportionalRect(const TRect& area, const TPicture& picture)
{
    const long long width = picture.Width(), height = picture.Height();
    if (width <= 0 || height <= 0 || area.IsEmpty())
        return area;
    // Products are taken in long long so that large pictures don't overflow int. The side that
    // limits the fit keeps the area's full length.
    long long fittedWidth = area.Width(), fittedHeight = area.Height();
    // Cross-multiplied comparison of the aspect ratios, without division. A 400x300 picture in a
    // 100x100 area gives 40000 > 30000, so the width stays 100 and the height becomes (30000 +
    // 200) / 400 = 75, with top 12 below the area's. The lower bound of 1 keeps a very flat or
    // narrow picture from vanishing.
    if (width * area.Height() > height * area.Width())
        fittedHeight = std::max(1LL, (height * area.Width() + width / 2) / width);
    else
        fittedWidth = std::max(1LL, (width * area.Height() + height / 2) / height);
    const int left = area.Left + static_cast<int>((area.Width() - fittedWidth) / 2);
    const int top = area.Top + static_cast<int>((area.Height() - fittedHeight) / 2);
    return Rect(left, top, left + static_cast<int>(fittedWidth), top + static_cast<int>(fittedHeight));
}

// Inside a view's frame.
TRect PictureArea(const TPanelImagen& view)
{
    return Rect(2, 2, view.Width() - 2, view.Height() - 2);
}

// Where a view draws its picture.
TRect PictureRect(const TPanelImagen& view, const TPicture& picture)
{
    const TRect area = PictureArea(view);
    return view.GetStrip()->ThumbnailFit() == tfProportional && !picture.Empty()
        ? ProportionalRect(area, picture)
        : area;
}

} // namespace

// Null selects LightenCanvas again. The returned procedure lets a caller put the earlier one back.
TLightenProc SetLightenProc(TLightenProc Proc)
{
    const TLightenProc previous = CurrentLightenProc();
    CurrentLightenProc() = Proc ? Proc : LightenCanvas;
    return previous;
}

// Reads and writes one pixel at a time through the canvas, counting from the origin rather than
// from the clip's left and top.
void LightenCanvasReference(TCanvas* ACanvas)
{
    const TRect clip = ACanvas->ClipRect();
    for (int x = 0; x < clip.Right; ++x)
        for (int y = 0; y < clip.Bottom; ++y)
            ACanvas->SetPixels(x, y, ColorAdjustLuma(ACanvas->Pixels(x, y), kLuminanceIncrease, false));
}

void LightenCanvas(TCanvas* ACanvas)
{
    const TRect clip = ACanvas->ClipRect();
    if (clip.Right <= 0 || clip.Bottom <= 0)
        return;
    // Every device pixel of the clip, as many as there are on a high-density screen.
    const TRect pixels = ACanvas->DevicePixels(Rect(0, 0, clip.Right, clip.Bottom));
    std::uint32_t* first = ACanvas->ScanLine(0);
    if (!first || pixels.IsEmpty())
        return;
    // Distance between row starts in 32-bit pixels, taken from two real rows so that padding or a
    // reversed row order is followed. A single row has no second one to measure, so its width
    // serves.
    const std::ptrdiff_t stride = pixels.Bottom > 1 ? ACanvas->ScanLine(1) - first : pixels.Right;
    LightenRows(first, pixels.Right, pixels.Bottom, stride, kLuminanceIncrease);
}

void TPanelImagen::Paint()
{
    TCustomControl::Paint();
    TPicture* picture = GetPicture();
    if (!picture)
        return;
    Canvas()->Rectangle(1, 1, ClientWidth() - 1, ClientHeight() - 1);
    // A proportional picture can leave bars beside it, which are filled first. A stretched one
    // covers the whole area.
    if (GetStrip()->ThumbnailFit() == tfProportional && !picture->Empty()) {
        const TColor brushColor = Canvas()->Brush()->Color();
        const ScopeExit restore([&] { Canvas()->Brush()->SetColor(brushColor); });
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(PictureArea(*this));
    }
    Canvas()->StretchDraw(PictureRect(*this, *picture), picture->Graphic());
    // Last, because the highlight copies the pixels already drawn on the canvas.
    if (FItem->Index() == FSelectedIndex)
        PaintSelection();
}

// Hands the graphic the same rectangle Paint will draw into, with the pixel ratio, ahead of the
// painting; WidgetReleased withdraws this.
void TPanelImagen::ApplyWidgetState()
{
    TCustomControl::ApplyWidgetState();
    if (TPicture* picture = GetPicture(); picture && picture->Graphic())
        picture->Graphic()->DrawSoon(PictureRect(*this, *picture), PixelRatio());
}

void TPanelImagen::WidgetReleased()
{
    TCustomControl::WidgetReleased();
    if (TPicture* picture = GetPicture(); picture && picture->Graphic())
        picture->Graphic()->NotDrawnSoon();
}

void TPanelImagen::PaintSelection()
{
    TPanelMiniaturas* strip = GetStrip();
    const TTipoSeleccion look = strip->SelectionType();
    if (look == tsNone)
        return;
    TCanvas* canvas = Canvas();
    const TColor penColor = canvas->Pen()->Color();
    const int penWidth = canvas->Pen()->Width();
    const TBrushStyle brushStyle = canvas->Brush()->Style();
    // The saved values are declared before this object, so they still exist when its destructor
    // reads them through the references.
    const ScopeExit restore([&] {
        canvas->Pen()->SetColor(penColor);
        canvas->Pen()->SetWidth(penWidth);
        canvas->Brush()->SetStyle(brushStyle);
    });

    canvas->Pen()->SetColor(strip->SelectionColor());
    canvas->Pen()->SetWidth(kSelectionPenWidth);
    // With a filled brush the rectangle would cover the picture.
    canvas->Brush()->SetStyle(bsClear);

    // tsHighRectangle takes both this branch and the next; the outline comes first, so the copy
    // includes any part of it inside the highlight.
    if (look == tsRectangle || look == tsHighRectangle) {
        TRect r = ClientRect();
        InflateRect(r, -1, -1);
        canvas->Rectangle(r);
    }
    if (look == tsHighlight || look == tsHighRectangle) {
        // Created without an owner, so the unique_ptr alone deletes it.
        auto image = std::make_unique<TImage>(nullptr);
        TBitmap* bitmap = image->Picture()->Bitmap();
        // As sharp as the view's own pixels.
        bitmap->SetPixelRatio(canvas->PixelRatio());
        const TRect clip = canvas->ClipRect();
        bitmap->SetHeight(clip.Bottom - clip.Top - 2);
        bitmap->SetWidth(clip.Right - clip.Left - 2);
        TRect highlight = clip;
        InflateRect(highlight, -2, -2);
        bitmap->Canvas()->CopyRect(Rect(0, 0, bitmap->Width(), bitmap->Height()), canvas, highlight);
        // Lightens the copy, not the view's canvas, with whichever procedure SetLightenProc last
        // installed.
        CurrentLightenProc()(bitmap->Canvas());
        canvas->StretchDraw(highlight, bitmap);
    }
    if (look == tsDebug) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->TextOut(0, 0, "S");
    }
}

} // namespace miniaturas
