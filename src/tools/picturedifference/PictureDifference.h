#pragma once

#include <QImage>

#include <cmath>
#include <limits>

namespace picture_difference {

// Peak signal to noise ratio of b against a, over the three colour channels; infinite when
// they are the same. Both are of one size.
inline double Psnr(const QImage& a, const QImage& b)
{
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int difference : { qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q) })
                squares += difference * difference;
        }
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    const double mse = squares / (3.0 * a.width() * a.height());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace picture_difference
