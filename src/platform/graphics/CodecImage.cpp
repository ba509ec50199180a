/*
 * Holds a picture decoded by an image reader and draws it through a cache of its scaled form.
 * LoadFromBytes sets the image, and Draw turns to it only when the cache has nothing fitting kept.
 */
#include "CodecImage.h"

#include "ImageCodecs_p.h"
#include "RasterGraphics_p.h"

namespace platform {

struct TCodecImage::Private {
    TCodecFormat format = cfPng;
    // Shared by copies: a decoded picture is never changed.
    QImage image;
    ScaledImageCache scaled;
};

TCodecImage::TCodecImage(TCodecFormat Format)
    : FD(std::make_unique<Private>())
{
    FD->format = Format;
}

TCodecImage::~TCodecImage() = default;

bool TCodecImage::Empty() const
{
    return FD->image.isNull();
}

int TCodecImage::Width() const
{
    return FD->image.width();
}

int TCodecImage::Height() const
{
    return FD->image.height();
}

TCodecFormat TCodecImage::Format() const
{
    return FD->format;
}

void TCodecImage::LoadFromBytes(std::shared_ptr<const std::string> Bytes)
{
    // The cast needs both enums to number the formats alike. A decode that raises leaves the
    // former picture in place.
    FD->image = codecs::DecodeWithReader(*Bytes, static_cast<codecs::ReaderFormat>(FD->format));
    FD->scaled.Clear();
}

std::unique_ptr<TGraphic> TCodecImage::Clone() const
{
    auto copy = std::make_unique<TCodecImage>(FD->format);
    // QImage shares its pixels between copies, so none are duplicated here.
    copy->FD->image = FD->image;
    return copy;
}

void TCodecImage::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    if (!FD->scaled.DrawKept(ACanvas, Rect))
        FD->scaled.Draw(ACanvas, Rect, FD->image);
}

} // namespace platform
