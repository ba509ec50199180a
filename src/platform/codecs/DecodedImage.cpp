/*
 * Brings a decoder's pixels to the requested size and to one of two pixel formats, and answers
 * questions about a picture's aspect and transparency. ScaledFromRgba wraps the decoder's buffer
 * without copying, lets ScaledTo do the scaling and conversion, and then makes sure that the
 * result owns its pixels.
 */
#include "DecodedImage_p.h"
#include "ImageCodecs_p.h"

#include <QByteArray>
#include <QColorSpace>

#include <cstdlib>

namespace platform::codecs {

bool SameAspect(QSize thumbnail, QSize picture)
{
    // The ratios are compared by cross-multiplying, in 64 bits so that large sides do not
    // overflow. A 160x120 thumbnail of a 6000x4000 picture gives 640000 against 720000; 80000 * 50
    // exceeds 720000, so the aspects differ.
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
    // Adding 127 rounds to the nearest value: 200 at alpha 128 becomes 25727 / 255 = 100. Alpha
    // itself stays as it is.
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
    // Equal addresses mean that the result still points into the caller's buffer.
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

bool HasTransparentPixels(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    // One known layout lets the loop read alpha alike for each source format.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return true;
    }
    return false;
}

} // namespace platform::codecs
