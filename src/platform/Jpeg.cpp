#include "Jpeg.h"

#include "ImageCodecs_p.h"
#include "RasterGraphics_p.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<long> g_decodeCount{0};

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
};

TJPEGImage::TJPEGImage() : FD(std::make_unique<Private>()) {}

TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::Empty() const { return !FD->bytes; }

int TJPEGImage::Width() const { return FD->width; }

int TJPEGImage::Height() const { return FD->height; }

long TJPEGImage::DecodeCount() { return g_decodeCount; }

int TJPEGImage::LastDecodeWidth() const { return FD->lastDecodeWidth; }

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

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    if (FD->scaled.DrawKept(ACanvas, Rect))
        return;
    const QImage& kept = FD->scaled.Kept();
    const QImage* source = nullptr;
    if (FD->decoded.width() >= Rect.Width() && FD->decoded.height() >= Rect.Height())
        source = &FD->decoded;
    else if (kept.width() >= Rect.Width() && kept.height() >= Rect.Height() && kept.width() > 0)
        source = &kept;
    if (source) {
        const QImage from = *source;
        FD->decoded = QImage();
        FD->scaled.Draw(ACanvas, Rect, from);
        return;
    }
    const QImage decoded = CountedDecode(*FD->bytes, Rect.Width(), Rect.Height());
    FD->lastDecodeWidth = decoded.width();
    FD->decoded = QImage();
    FD->scaled.Draw(ACanvas, Rect, decoded);
}

} // namespace platform
