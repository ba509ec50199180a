#pragma once
// The canvas's private state: the image it draws on and the clip of the current drawing.

#include "Graphics.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace platform {

struct TCanvas::Private {
    QImage* image = nullptr;
    TRect clip;
    bool clipSet = false;
    TPoint penPos;

    // Binds the canvas to an image; the clip is the whole image unless given.
    void Bind(QImage* target) { image = target, clipSet = false; }
    void BindClipped(QImage* target, const TRect& clipRect)
    {
        image = target, clip = clipRect, clipSet = true;
    }
    TRect ImageRect() const { return image ? Rect(0, 0, image->width(), image->height()) : TRect(); }
    TRect EffectiveClip() const { return clipSet ? IntersectRect(clip, ImageRect()) : ImageRect(); }
};

QColor ToQColor(TColor color);
TColor FromQRgb(QRgb rgb);
QFont ToQFont(const TFont& font);
QRect ToQRect(const TRect& r);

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
