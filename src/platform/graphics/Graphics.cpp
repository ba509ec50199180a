/*
 * Implements the geometry helpers, the pen, brush and font, and a canvas that paints on a QImage.
 * Each painting call opens its own CanvasPainter, which stays inactive when there is no image, so
 * the call then draws nothing. Tools are read at the time of the call, so a change affects only
 * later drawing. Direct pixel access skips the painter and converts logical coordinates through
 * ToDeviceRect. Text and lines share one pen position, kept in the canvas's private data.
 */
#include "Canvas_p.h"

#include <QFontMetrics>
#include <QPolygon>

#include <algorithm>

namespace platform {

void InflateRect(TRect& rect, int dx, int dy)
{
    rect.Left -= dx;
    rect.Top -= dy;
    rect.Right += dx;
    rect.Bottom += dy;
}

TRect IntersectRect(const TRect& a, const TRect& b)
{
    TRect r { std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
        std::min(a.Bottom, b.Bottom) };
    // Rectangles that do not meet would give inverted edges; all such results become the same zero
    // rectangle.
    return r.IsEmpty() ? TRect() : r;
}

QColor ToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQRgb(QRgb rgb)
{
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

QRect ToQRect(const TRect& r)
{
    // Built from width and height because QRect's own right and bottom are inclusive, unlike
    // TRect's.
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

QRect ToDeviceRect(const TRect& r, qreal ratio)
{
    // The edges are rounded, not the size, so neighbours that share a logical edge share a device
    // edge too. At ratio 1.5, columns 0..1 and 1..2 become 0..2 and 2..3: widths 2 and 1, with no
    // gap or overlap.
    const int left = qRound(r.Left * ratio), top = qRound(r.Top * ratio);
    return QRect(left, top, qRound(r.Right * ratio) - left, qRound(r.Bottom * ratio) - top);
}

QSize DeviceSize(const TCanvas& canvas, const TRect& rect)
{
    return ToDeviceRect(rect, TCanvas::Private::Of(canvas).Ratio()).size();
}

void TGraphic::DrawSoon(const TRect& Rect, double PixelRatio)
{
    const QSize size = ToDeviceRect(Rect, PixelRatio).size();
    // PrepareDraw therefore gets positive sizes only, in the same device pixels that DeviceSize
    // gives a drawing.
    if (!Empty() && !size.isEmpty())
        PrepareDraw(size.width(), size.height());
}

// Qt's smooth scaling: area averaging when shrinking, bilinear when growing (vectorised).
QImage ScaledSmooth(const QImage& image, int width, int height)
{
    // An image already of the right size is returned as it is, sharing its pixels and avoiding a
    // resampling pass.
    if (image.width() == width && image.height() == height)
        return image;
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// --- pens, brushes, fonts

void TPen::Assign(const TPersistent* Source)
{
    if (const auto* pen = dynamic_cast<const TPen*>(Source)) {
        FColor = pen->FColor, FWidth = pen->FWidth, FStyle = pen->FStyle;
        return;
    }
    TPersistent::Assign(Source);
}

void TBrush::Assign(const TPersistent* Source)
{
    if (const auto* brush = dynamic_cast<const TBrush*>(Source)) {
        FColor = brush->FColor, FStyle = brush->FStyle;
        return;
    }
    TPersistent::Assign(Source);
}

// Called after the fields are set, so a handler sees the new values.
void TFont::Changed()
{
    if (OnChange)
        OnChange();
}

void TFont::SetName(const String& Value)
{
    if (FName != Value)
        FName = Value, Changed();
}

void TFont::SetHeight(int Value)
{
    if (FHeight != Value)
        FHeight = Value, Changed();
}

// Heights relate to points at the design resolution of 96 pixels per inch.
int TFont::Size() const
{
    // The default height of -11 gives 792 / 96, cut to 8 points. A positive height gives a
    // negative size.
    return -FHeight * 72 / 96;
}

void TFont::SetSize(int Points)
{
    // Adding 36, half the divisor, rounds positive sizes to the nearest pixel: 8 points give 804 /
    // 72 = 11, stored as -11.
    SetHeight(-(Points * 96 + 36) / 72);
}

void TFont::SetColor(TColor Value)
{
    if (FColor != Value)
        FColor = Value, Changed();
}

void TFont::SetStyle(unsigned Value)
{
    if (FStyle != Value)
        FStyle = Value, Changed();
}

void TFont::Assign(const TPersistent* Source)
{
    if (const auto* font = dynamic_cast<const TFont*>(Source)) {
        // An equal font, this one included, raises nothing; otherwise four fields change under a
        // single notification. OnChange stays with its owner and is not copied.
        if (*this == *font)
            return;
        FName = font->FName, FHeight = font->FHeight, FColor = font->FColor, FStyle = font->FStyle;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

bool TFont::operator==(const TFont& other) const
{
    return FName == other.FName && FHeight == other.FHeight && FColor == other.FColor
        && FStyle == other.FStyle;
}

// --- canvas

CanvasPainter::CanvasPainter(const TCanvas& canvas)
{
    const TCanvas::Private& d = TCanvas::Private::Of(canvas);
    // Returning before begin leaves the painter inactive, which the drawing methods test before
    // they paint.
    if (!d.image || d.image->isNull())
        return;
    FPainter.begin(d.image);
    FPainter.setClipRect(ToQRect(d.EffectiveClip()));
}

TCanvas::TCanvas()
    : FPen(std::make_unique<TPen>())
    , FBrush(std::make_unique<TBrush>())
    , FFont(std::make_unique<TFont>())
    , FD(std::make_unique<Private>())
{
}

// Defined here, where Private is a complete type, as the unique_ptr needs to delete it.
TCanvas::~TCanvas() = default;

TRect TCanvas::ClipRect() const
{
    return FD->EffectiveClip();
}

void TCanvas::FillRect(const TRect& R)
{
    CanvasPainter p(*this);
    if (p.IsActive() && FBrush->Style() == bsSolid)
        p->fillRect(ToQRect(R), ToQColor(FBrush->Color()));
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    CanvasPainter p(*this);
    if (!p.IsActive())
        return;
    // The fill comes first so that the outline covers its edge.
    if (FBrush->Style() == bsSolid)
        p->fillRect(QRect(X1, Y1, X2 - X1, Y2 - Y1), ToQColor(FBrush->Color()));
    if (FPen->Style() == psClear || X2 <= X1 || Y2 <= Y1)
        return;
    // The outline is centred on the edge columns and rows (X1, X2 - 1, Y1, Y2 - 1).
    const int w = FPen->Width();
    // For X1 = 10, X2 = 20 and width 3, half is 1: the left strip covers columns 9..11, the right
    // one 18..20, and outerWidth is 12. With an even width the extra pixel falls to the right and
    // below.
    const int half = (w - 1) / 2;
    const int left = X1 - half, top = Y1 - half;
    const int outerWidth = X2 - X1 - 1 + w, outerHeight = Y2 - Y1 - 1 + w;
    const QColor color = ToQColor(FPen->Color());
    p->fillRect(QRect(left, top, outerWidth, w), color);
    p->fillRect(QRect(left, Y2 - 1 - half, outerWidth, w), color);
    p->fillRect(QRect(left, top, w, outerHeight), color);
    p->fillRect(QRect(X2 - 1 - half, top, w, outerHeight), color);
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic)
{
    if (Graphic && !Graphic->Empty() && !R.IsEmpty())
        Graphic->Draw(this, R);
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic)
{
    if (Graphic && !Graphic->Empty())
        Graphic->Draw(this, Rect(X, Y, X + Graphic->Width(), Y + Graphic->Height()));
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source)
{
    if (!Canvas || !Canvas->FD->image || Dest.IsEmpty() || Source.IsEmpty())
        return;
    // The part is copied out before the painter opens, so a canvas can copy from itself even where
    // the rectangles overlap. RGB32 drops any alpha, so the part replaces what it covers.
    const QImage part = Canvas->FD->image->copy(ToDeviceRect(Source, Canvas->FD->Ratio()))
                            .convertToFormat(QImage::Format_RGB32);
    // Scaling to device pixels beforehand keeps full detail on a high-density screen, where the
    // logical size would be too coarse.
    const QSize size = DeviceSize(*this, Dest);
    CanvasPainter p(*this);
    if (p.IsActive())
        p->drawImage(QRectF(ToQRect(Dest)), ScaledSmooth(part, size.width(), size.height()));
}

void TCanvas::TextOut(int X, int Y, const String& Text)
{
    CanvasPainter p(*this);
    if (!p.IsActive())
        return;
    const QFont font = ToQFont(*FFont);
    const QFontMetrics metrics(font);
    const QString text = QString::fromUtf8(Text.data(), static_cast<int>(Text.size()));
    // The cell is as wide as the text's advance and one line high, the same measures TextWidth and
    // TextHeight give.
    const QRect cell(X, Y, metrics.horizontalAdvance(text), metrics.height());
    if (FBrush->Style() == bsSolid)
        p->fillRect(cell, ToQColor(FBrush->Color()));
    p->setFont(font);
    p->setPen(ToQColor(FFont->Color()));
    // drawText places the baseline, so the ascent is added to make Y the top of the text.
    p->drawText(QPoint(X, Y + metrics.ascent()), text);
    // QRect's right is the last column inside, so one more is where the next text starts. Without
    // an active painter the position stays put.
    FD->penPos = { cell.right() + 1, Y };
}

int TCanvas::TextWidth(const String& Text) const
{
    return QFontMetrics(ToQFont(*FFont)).horizontalAdvance(QString::fromStdString(Text));
}

int TCanvas::TextHeight(const String&) const
{
    return QFontMetrics(ToQFont(*FFont)).height();
}

void TCanvas::MoveTo(int X, int Y)
{
    FD->penPos = { X, Y };
}

void TCanvas::LineTo(int X, int Y)
{
    CanvasPainter p(*this);
    if (p.IsActive() && FPen->Style() != psClear) {
        p->setPen(QPen(ToQColor(FPen->Color()), FPen->Width()));
        p->drawLine(FD->penPos.X, FD->penPos.Y, X, Y);
    }
    // Moves even when nothing was drawn, so a chain of lines keeps its shape under a clear pen.
    FD->penPos = { X, Y };
}

void TCanvas::Polygon(const TPoint* Points, int Count)
{
    CanvasPainter p(*this);
    if (!p.IsActive() || Count < 2)
        return;
    QPolygon polygon;
    for (int i = 0; i < Count; ++i)
        polygon << QPoint(Points[i].X, Points[i].Y);
    p->setBrush(FBrush->Style() == bsSolid ? QBrush(ToQColor(FBrush->Color())) : QBrush(Qt::NoBrush));
    // A clear pen must be set as NoPen, since a fresh QPainter outlines in black. drawPolygon
    // joins the last point to the first by itself.
    p->setPen(FPen->Style() == psClear ? QPen(Qt::NoPen) : QPen(ToQColor(FPen->Color()), FPen->Width()));
    p->drawPolygon(polygon);
}

TColor TCanvas::Pixels(int X, int Y) const
{
    if (!FD->image)
        return clNone;
    // The valid check follows the conversion because the image's bounds are in device pixels.
    const QPoint device = ToDeviceRect(Rect(X, Y, X + 1, Y + 1), FD->Ratio()).topLeft();
    if (!FD->image->valid(device))
        return clNone;
    return FromQRgb(FD->image->pixel(device));
}

void TCanvas::SetPixels(int X, int Y, TColor Value)
{
    const TRect clip = FD->EffectiveClip();
    if (!FD->image || X < clip.Left || X >= clip.Right || Y < clip.Top || Y >= clip.Bottom)
        return;
    const TColor rgb = ColorToRGB(Value);
    const QRgb pixel = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    // At ratio 2, logical pixel (3, 0) fills device columns 6 and 7 of rows 0 and 1. Cutting the
    // block to the image keeps setPixel within bounds.
    const QRect device = ToDeviceRect(Rect(X, Y, X + 1, Y + 1), FD->Ratio()) & FD->image->rect();
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            FD->image->setPixel(x, y, pixel);
}

TRect TCanvas::DevicePixels(const TRect& R) const
{
    if (!FD->image)
        return TRect();
    // A rectangle that misses the image comes out as all zeros, so loops over its rows and columns
    // do not run.
    const QRect device = ToDeviceRect(R, FD->Ratio()) & FD->image->rect();
    return Rect(device.left(), device.top(), device.left() + device.width(), device.top() + device.height());
}

double TCanvas::PixelRatio() const
{
    return FD->Ratio();
}

std::uint32_t* TCanvas::ScanLine(int Row)
{
    if (!FD->image || Row < 0 || Row >= FD->image->height())
        return nullptr;
    // Row counts device rows, not logical ones. The non-const scanLine first detaches an image
    // that shares its pixels, so writes do not reach other copies; fetch the pointer again after
    // the image is copied or replaced.
    return reinterpret_cast<std::uint32_t*>(FD->image->scanLine(Row));
}

} // namespace platform
