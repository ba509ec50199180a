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

QImage ScaledDown(const QImage& image, int minWidth, int minHeight)
{
    const QSize size = ReducedSize(image.size(), minWidth, minHeight);
    QImage shown
        = size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shown.convertTo(shown.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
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
