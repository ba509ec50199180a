/*
 * Draws a picture inside a control, optionally scaled, centred or with one colour left out. The
 * setters and the picture's change handler just call Invalidate; Paint then works out the place
 * afresh through DestRect, so no stored rectangle can go stale. The graphic goes straight to the
 * canvas, or through DrawTransparent when both the flag and the graphic ask for it. Stored layouts
 * use the same setters.
 */
#include "ExtCtrls.h"

#include "Canvas_p.h"
#include "Streaming.h"

namespace platform {

TImage::TImage(TComponent* AOwner)
    : TGraphicControl(AOwner)
    , FPicture(std::make_unique<TPicture>())
{
    FPicture->OnChange = [this] { Invalidate(); };
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage()
{
    // The handler captures this, and the picture outlives this body, so a late change must not
    // reach a half-destroyed control.
    FPicture->OnChange = nullptr;
}

void TImage::SetStretch(bool Value)
{
    FStretch = Value;
    Invalidate();
}

void TImage::SetProportional(bool Value)
{
    FProportional = Value;
    Invalidate();
}

void TImage::SetCenter(bool Value)
{
    FCenter = Value;
    Invalidate();
}

void TImage::SetTransparent(bool Value)
{
    FTransparent = Value;
    Invalidate();
}

TRect TImage::DestRect() const
{
    const int clientWidth = ClientWidth(), clientHeight = ClientHeight();
    // Wide integers keep the cross products below from overflowing int.
    long long width = FPicture->Width(), height = FPicture->Height();
    const bool tooLarge = width > clientWidth || height > clientHeight;
    if (FStretch || (FProportional && tooLarge)) {
        // A 200 x 100 picture in a 105 x 105 client compares 21000 with 10500, so the width
        // becomes 105 and the height 100 * 105 / 200 = 52. An empty picture skips this, which also
        // avoids dividing by zero.
        if (FProportional && width > 0 && height > 0) {
            // The side that reaches the client's edge first sets the scale.
            if (width * clientHeight > height * clientWidth) {
                height = height * clientWidth / width;
                width = clientWidth;
            } else {
                width = width * clientHeight / height;
                height = clientHeight;
            }
        } else {
            width = clientWidth;
            height = clientHeight;
        }
    }
    TRect rect = Rect(0, 0, static_cast<int>(width), static_cast<int>(height));
    if (FCenter) {
        // Negative for an unscaled picture larger than the client, which then overhangs on both
        // sides.
        const int dx = (clientWidth - rect.Right) / 2, dy = (clientHeight - rect.Bottom) / 2;
        rect = Rect(dx, dy, dx + rect.Right, dy + rect.Bottom);
    }
    return rect;
}

void TImage::Paint()
{
    TGraphic* graphic = FPicture->Graphic();
    if (!graphic || graphic->Empty())
        return;
    const TRect dest = DestRect();
    if (FTransparent && graphic->CornerColourTransparent())
        DrawTransparent(graphic, dest);
    else
        Canvas()->StretchDraw(dest, graphic);
}

void TImage::DrawTransparent(TGraphic* graphic, const TRect& dest)
{
    if (dest.IsEmpty())
        return;
    // Sized in device pixels, so the colour is compared after scaling. The format is opaque, so
    // the comparison depends on colour alone.
    QImage layer(DeviceSize(*Canvas(), dest), QImage::Format_RGB32);
    layer.setDevicePixelRatio(Canvas()->PixelRatio());
    TCanvas scratch;
    TCanvas::Private::Of(scratch).Bind(&layer);
    scratch.StretchDraw(Rect(0, 0, dest.Width(), dest.Height()), graphic);
    QImage shown = layer.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = layer.pixel(0, layer.height() - 1);
    for (int y = 0; y < shown.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (row[x] == transparent)
                row[x] = qRgba(0, 0, 0, 0);
    }
    CanvasPainter painter(*Canvas());
    if (painter.IsActive())
        painter->drawImage(QRectF(ToQRect(dest)), shown);
}

bool TImage::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Stretch")
        SetStretch(Reader.ReadBoolean());
    else if (Name == "Proportional")
        SetProportional(Reader.ReadBoolean());
    else if (Name == "Center")
        SetCenter(Reader.ReadBoolean());
    else if (Name == "Transparent")
        SetTransparent(Reader.ReadBoolean());
    else
        return TGraphicControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
