#pragma once
// The canvas's private state: the image it draws on and the clip of the current drawing.
//
// Coordinates are logical pixels. On a high-density screen the image has more device pixels than
// logical ones (its device pixel ratio), and painters opened on it scale, so drawing stays sharp.

#include "Graphics.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>

namespace platform {

struct TCanvas::Private {
    QImage* image = nullptr;
    TRect clip;
    bool clipSet = false;
    TPoint penPos;
    // The widget that shows the image, asked to paint again when a drawing finished off the GUI
    // thread can replace what was drawn meanwhile; none for an image shown nowhere.
    QPointer<QObject> shownIn;

    static Private& Of(const TCanvas& canvas) { return *canvas.FD; }

    // Binds the canvas to an image; the clip is the whole image unless given.
    void Bind(QImage* target) { image = target, clipSet = false, shownIn = nullptr; }
    void BindClipped(QImage* target, const TRect& clipRect, QObject* shownBy)
    {
        image = target, clip = clipRect, clipSet = true, shownIn = shownBy;
    }
    qreal Ratio() const { return image ? image->devicePixelRatio() : 1.0; }
    TRect ImageRect() const
    {
        if (!image)
            return TRect();
        const QSizeF size = image->deviceIndependentSize();
        return Rect(0, 0, static_cast<int>(size.width()), static_cast<int>(size.height()));
    }
    TRect EffectiveClip() const { return clipSet ? IntersectRect(clip, ImageRect()) : ImageRect(); }
};

QColor ToQColor(TColor color);
TColor FromQRgb(QRgb rgb);
QFont ToQFont(const TFont& font);
QRect ToQRect(const TRect& r);
// The device pixels that cover a rectangle of logical pixels.
QRect ToDeviceRect(const TRect& r, qreal ratio);
// The size in device pixels that rect takes on the canvas's image.
QSize DeviceSize(const TCanvas& canvas, const TRect& rect);

// A painter on the canvas's image, clipped to the canvas's clip; nothing when unbound.
class CanvasPainter {
public:
    explicit CanvasPainter(const TCanvas& canvas);
    bool IsActive() const { return FPainter.isActive(); }
    QPainter& operator*() { return FPainter; }
    QPainter* operator->() { return &FPainter; }

private:
    QPainter FPainter;
};

// Smoothly scales an image to exactly size (area averaging when shrinking).
QImage ScaledSmooth(const QImage& image, int width, int height);

} // namespace platform
