#include "Metafile.h"

#include "Canvas_p.h"
#include "CompactImage_p.h"
#include "MetafileRendering_p.h"
#include "Translation_p.h"

#include <cmath>
#include <utility>

namespace platform {

using metafile::DrawingRequest;

struct TMetafile::Private {
    bool enhanced = false;
    // The file's bytes, shared by copies: every new size is drawn from them again.
    std::shared_ptr<const std::string> bytes;
    int width = 0;
    int height = 0;
    // The drawing that landed last, and the one asked for since. A thumbnail's is kept compact,
    // as raster pictures keep theirs; a view's as pixels.
    DrawingRequest keptRequest;
    QImage kept;
    TCompactImage keptThumbnail;
    std::unique_ptr<TMetafileRendering> pending;
    bool failureRaised = false;

    bool HasKept() const { return !kept.isNull() || !keptThumbnail.IsNull(); }
    QImage Kept() const { return kept.isNull() ? keptThumbnail.Image() : kept; }
    void Keep(QImage drawing)
    {
        const bool thumbnail
            = static_cast<long long>(drawing.width()) * drawing.height() <= kMostThumbnailPixels;
        keptThumbnail = thumbnail ? TCompactImage(drawing) : TCompactImage();
        kept = thumbnail ? QImage() : std::move(drawing);
    }

    metafile::MetafileKind Kind() const
    {
        return enhanced ? metafile::MetafileKind::Emf : metafile::MetafileKind::Wmf;
    }

    // The rendering of Request, asked anew unless it is the one pending.
    TMetafileRendering& Rendering(const DrawingRequest& request)
    {
        if (!pending || pending->Request() != request)
            pending = std::make_unique<TMetafileRendering>(bytes, Kind(), request);
        return *pending;
    }
};

namespace {

// The piece of a drawing over Rect that the canvas shows, in device pixels.
DrawingRequest DeviceRequest(const TRect& Rect, const TRect& Part, qreal Ratio)
{
    const QRect whole = ToDeviceRect(Rect, Ratio), piece = ToDeviceRect(Part, Ratio);
    return { whole.width(), whole.height(), piece.left() - whole.left(), piece.top() - whole.top(),
        piece.width(), piece.height() };
}

void DrawImage(TCanvas& Canvas, const QRectF& Target, const QImage& Image)
{
    CanvasPainter painter(Canvas);
    if (!painter.IsActive())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(Target, Image);
}

} // namespace

TMetafile::TMetafile(bool Enhanced)
    : FD(std::make_unique<Private>())
{
    FD->enhanced = Enhanced;
}

TMetafile::~TMetafile() = default;

bool TMetafile::Empty() const
{
    return !FD->bytes;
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
    const metafile::MetafileAnswer answer = metafile::ConvertMetafile(*Bytes, FD->Kind());
    FD->bytes = std::move(Bytes);
    FD->width = std::max(1, static_cast<int>(std::lround(answer.width)));
    FD->height = std::max(1, static_cast<int>(std::lround(answer.height)));
    FD->kept = QImage();
    FD->keptThumbnail = TCompactImage();
    FD->pending.reset();
    FD->failureRaised = false;
}

std::unique_ptr<TGraphic> TMetafile::Clone() const
{
    auto copy = std::make_unique<TMetafile>(FD->enhanced);
    copy->FD->bytes = FD->bytes;
    copy->FD->width = FD->width;
    copy->FD->height = FD->height;
    copy->FD->keptRequest = FD->keptRequest;
    copy->FD->kept = FD->kept;
    copy->FD->keptThumbnail = FD->keptThumbnail;
    return copy;
}

void TMetafile::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    // A picture can claim thousands of pixels a side, and the rectangle it is drawn into may
    // reach far outside the canvas. The whole of what the canvas holds is asked for, though, so
    // that painting a part of it again draws from the same drawing.
    const TCanvas::Private& canvas = TCanvas::Private::Of(*ACanvas);
    const TRect part = IntersectRect(Rect, canvas.ImageRect());
    if (Empty() || IntersectRect(part, ACanvas->ClipRect()).IsEmpty())
        return;
    const DrawingRequest request = DeviceRequest(Rect, part, canvas.Ratio());
    if (!request.Valid())
        throw EOutOfResources(TranslatedText("Pictures", "Out of system resources"));
    if (!FD->HasKept() || FD->keptRequest != request) {
        TMetafileRendering& rendering = FD->Rendering(request);
        const auto drawLast = [&] {
            if (!FD->HasKept())
                return;
            // The last drawing, scaled to where its piece lies in this one.
            const DrawingRequest& last = FD->keptRequest;
            const double sx = static_cast<double>(Rect.Width()) / last.wholeWidth;
            const double sy = static_cast<double>(Rect.Height()) / last.wholeHeight;
            DrawImage(*ACanvas,
                QRectF(
                    Rect.Left + last.left * sx, Rect.Top + last.top * sy, last.width * sx, last.height * sy),
                FD->Kept());
        };
        if (canvas.shownIn && rendering.StartAhead() && !rendering.LandedOrTell(canvas.shownIn)) {
            drawLast();
            return;
        }
        try {
            FD->Keep(rendering.Wait());
        } catch (const Exception&) {
            drawLast();
            if (std::exchange(FD->failureRaised, true))
                return;
            throw;
        }
        FD->keptRequest = request;
        FD->pending.reset();
    }
    DrawImage(*ACanvas, QRectF(ToQRect(part)), FD->Kept());
}

void TMetafile::PrepareDraw(int DeviceWidth, int DeviceHeight)
{
    const DrawingRequest request { DeviceWidth, DeviceHeight, 0, 0, DeviceWidth, DeviceHeight };
    if (request.Valid() && (!FD->HasKept() || FD->keptRequest != request))
        FD->Rendering(request).StartAhead();
}

void TMetafile::NotDrawnSoon()
{
    FD->pending.reset();
}

} // namespace platform
