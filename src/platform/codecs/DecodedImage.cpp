#include "DecodedImage_p.h"

#include <QByteArray>
#include <QColorSpace>

#include <cstdlib>

namespace platform::codecs {

namespace {

long long CeilDiv(long long numerator, long long denominator)
{
    return (numerator + denominator - 1) / denominator;
}

} // namespace

QSize ReducedSize(QSize full, int minWidth, int minHeight)
{
    const long long width = full.width(), height = full.height();
    if (width <= 0 || height <= 0 || (minWidth <= 0 && minHeight <= 0))
        return full;
    // The side whose request needs the larger scale decides; the other follows the aspect.
    const bool byWidth
        = static_cast<long long>(minWidth) * height >= static_cast<long long>(minHeight) * width;
    const QSize reduced = byWidth ? QSize(minWidth, static_cast<int>(CeilDiv(height * minWidth, width)))
                                  : QSize(static_cast<int>(CeilDiv(width * minHeight, height)), minHeight);
    return reduced.width() <= width && reduced.height() <= height ? reduced : full;
}

bool SameAspect(QSize thumbnail, QSize picture)
{
    const long long difference = std::llabs(static_cast<long long>(thumbnail.width()) * picture.height()
        - static_cast<long long>(picture.width()) * thumbnail.height());
    return difference * 50 <= static_cast<long long>(picture.width()) * thumbnail.height();
}

QImage ScaledTo(const QImage& image, QSize size)
{
    QImage shown
        = size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shown.convertTo(shown.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return shown;
}

QImage ScaledFromRgba(std::uint8_t* pixels, QSize whole, qsizetype stride, Alpha alpha, QSize size)
{
    if (alpha == Alpha::Straight)
        for (int y = 0; y < whole.height(); ++y) {
            std::uint8_t* pixel = pixels + y * stride;
            for (int x = 0; x < whole.width(); ++x, pixel += 4)
                for (int channel = 0; channel < 3; ++channel)
                    pixel[channel] = static_cast<std::uint8_t>((pixel[channel] * pixel[3] + 127) / 255);
        }
    const QImage wrapped(pixels, whole.width(), whole.height(), stride,
        alpha == Alpha::None ? QImage::Format_RGBX8888 : QImage::Format_RGBA8888_Premultiplied);
    QImage shown = ScaledTo(wrapped, size);
    if (shown.constBits() == wrapped.constBits())
        shown = shown.copy(); // it must outlive the decoder's buffer
    return shown;
}

void AttachIccProfile(QImage& image, std::string_view icc)
{
    if (icc.empty())
        return;
    const QColorSpace space
        = QColorSpace::fromIccProfile(QByteArray(icc.data(), static_cast<qsizetype>(icc.size())));
    if (space.isValid())
        image.setColorSpace(space);
}

} // namespace platform::codecs
