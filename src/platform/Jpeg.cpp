#include "Jpeg.h"

#include "ImageCodecs_p.h"
#include "RasterGraphics_p.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<long> g_decodeCount { 0 };

QImage CountedDecode(const std::string& bytes, int minWidth, int minHeight)
{
    ++g_decodeCount;
    return codecs::DecodeJpeg(bytes, minWidth, minHeight);
}
} // namespace

struct TJPEGImage::Private {
    std::shared_ptr<const std::string> bytes;
    int width = 0;
    int height = 0;
    int lastDecodeWidth = 0;
    // The smallest decode made when loading, until a drawing replaces it.
    QImage decoded;
    ScaledImageCache scaled;
    // The kept image was made ahead for one size rather than drawn: it stands in for the load's
    // decode at that size only, so other sizes are drawn as from a fresh load.
    bool keptAhead = false;

    // The image a drawing at width x height shows, from the smallest source that is large enough.
    QImage ScaledTo(int width, int height);
};

QImage TJPEGImage::Private::ScaledTo(int width, int height)
{
    const QImage& kept = scaled.Kept();
    QImage from;
    if (decoded.width() >= width && decoded.height() >= height)
        from = decoded;
    else if (!keptAhead && kept.width() >= width && kept.height() >= height && kept.width() > 0)
        from = kept;
    else {
        from = CountedDecode(*bytes, width, height);
        lastDecodeWidth = from.width();
    }
    decoded = QImage();
    keptAhead = false;
    return ScaledSmooth(from, width, height);
}

TJPEGImage::TJPEGImage()
    : FD(std::make_unique<Private>())
{
}

TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::Empty() const
{
    return !FD->bytes;
}

int TJPEGImage::Width() const
{
    return FD->width;
}

int TJPEGImage::Height() const
{
    return FD->height;
}

long TJPEGImage::DecodeCount()
{
    return g_decodeCount;
}

int TJPEGImage::LastDecodeWidth() const
{
    return FD->lastDecodeWidth;
}

void TJPEGImage::LoadFromBytes(std::shared_ptr<const std::string> Bytes)
{
    const codecs::ImageInfo info = codecs::ReadJpegInfo(*Bytes);
    QImage decoded = CountedDecode(*Bytes, 0, 0);
    FD->bytes = std::move(Bytes);
    FD->width = info.width;
    FD->height = info.height;
    FD->lastDecodeWidth = decoded.width();
    FD->decoded = std::move(decoded);
    FD->scaled.Clear();
    FD->keptAhead = false;
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const
{
    auto copy = std::make_unique<TJPEGImage>();
    copy->Assign(this);
    return copy;
}

void TJPEGImage::Assign(const TPersistent* Source)
{
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Source)) {
        if (jpeg != this)
            *FD = *jpeg->FD;
        return;
    }
    TGraphic::Assign(Source);
}

void TJPEGImage::PrepareDraw(int Width, int Height)
{
    const QImage& kept = FD->scaled.Kept();
    if (Empty() || Width <= 0 || Height <= 0 || (kept.width() == Width && kept.height() == Height))
        return;
    FD->scaled.Keep(FD->ScaledTo(Width, Height));
    FD->keptAhead = true;
}

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    if (!FD->scaled.DrawKept(ACanvas, Rect)) {
        const QSize size = DeviceSize(*ACanvas, Rect);
        FD->scaled.Keep(FD->ScaledTo(size.width(), size.height()));
        FD->scaled.DrawKept(ACanvas, Rect);
    }
    FD->keptAhead = false;
}

} // namespace platform
