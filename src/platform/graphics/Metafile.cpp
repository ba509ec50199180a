#include "Metafile.h"

#include "Canvas_p.h"
#include "CompactImage_p.h"
#include "MetafileConverter_p.h"
#include "Translation_p.h"

#include <QSvgRenderer>

#include <cmath>

namespace platform {

struct TMetafile::Private {
    bool enhanced = false;
    // The converted picture, shared by copies.
    std::shared_ptr<const QByteArray> svg;
    int width = 0;
    int height = 0;
    // The part of the picture last drawn: where the whole picture lay, the visible piece and the
    // canvas's device pixels per logical one.
    TRect renderedFor;
    TRect renderedPart;
    qreal renderedRatio = 0;
    // A thumbnail's rendering is kept compact, as raster pictures keep theirs; a view's as pixels.
    TCompactImage thumbnail;
    QImage rendered;

    // The rendering last made, with the canvas's ratio.
    QImage Rendered() const;
};

QImage TMetafile::Private::Rendered() const
{
    if (!rendered.isNull())
        return rendered;
    QImage image = thumbnail.Image();
    image.setDevicePixelRatio(renderedRatio);
    return image;
}

TMetafile::TMetafile(bool Enhanced)
    : FD(std::make_unique<Private>())
{
    FD->enhanced = Enhanced;
}

TMetafile::~TMetafile() = default;

bool TMetafile::Empty() const
{
    return !FD->svg;
}

int TMetafile::Width() const
{
    return FD->width;
}

int TMetafile::Height() const
{
    return FD->height;
}

bool TMetafile::Enhanced() const
{
    return FD->enhanced;
}

void TMetafile::LoadFromBytes(std::shared_ptr<const std::string> Bytes)
{
    const auto kind = FD->enhanced ? metafile::MetafileKind::Emf : metafile::MetafileKind::Wmf;
    const metafile::SvgResult result = metafile::ConvertToSvg(*Bytes, kind);
    auto svg = std::make_shared<const QByteArray>(QByteArray::fromStdString(result.svg));
    if (!QSvgRenderer(*svg).isValid())
        throw EInvalidGraphic(
            Filled(TranslatedText("Pictures", "Invalid %1 file"), { FD->enhanced ? "EMF" : "WMF" }));
    FD->svg = std::move(svg);
    FD->width = std::max(1, static_cast<int>(std::lround(result.width)));
    FD->height = std::max(1, static_cast<int>(std::lround(result.height)));
    FD->rendered = QImage();
    FD->thumbnail = TCompactImage();
    FD->renderedRatio = 0;
}

std::unique_ptr<TGraphic> TMetafile::Clone() const
{
    auto copy = std::make_unique<TMetafile>(FD->enhanced);
    copy->FD->svg = FD->svg;
    copy->FD->width = FD->width;
    copy->FD->height = FD->height;
    return copy;
}

void TMetafile::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    // Only the part the canvas shows is rendered: a picture can claim thousands of pixels a side,
    // and the rectangle it is drawn into may reach far outside the canvas.
    const TRect part = IntersectRect(Rect, ACanvas->ClipRect());
    if (part.IsEmpty())
        return;
    const qreal ratio = ACanvas->PixelRatio();
    if (FD->renderedRatio == 0 || FD->renderedFor != Rect || FD->renderedPart != part
        || FD->renderedRatio != ratio) {
        // Rendered as vectors at the size shown, in device pixels, on a transparent ground.
        QImage image(DeviceSize(*ACanvas, part), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            throw EOutOfResources(TranslatedText("Pictures", "Out of system resources"));
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QSvgRenderer renderer(*FD->svg);
            renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
            QPainter painter(&image);
            renderer.render(
                &painter, QRectF(Rect.Left - part.Left, Rect.Top - part.Top, Rect.Width(), Rect.Height()));
        }
        const bool thumbnail = static_cast<long long>(image.width()) * image.height() <= kMostThumbnailPixels;
        FD->thumbnail = thumbnail ? TCompactImage(image) : TCompactImage();
        FD->rendered = thumbnail ? QImage() : std::move(image);
        FD->renderedFor = Rect;
        FD->renderedPart = part;
        FD->renderedRatio = ratio;
    }
    CanvasPainter painter(*ACanvas);
    if (painter.IsActive())
        painter->drawImage(QRectF(ToQRect(part)), FD->Rendered());
}

} // namespace platform
