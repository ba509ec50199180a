#pragma once
// A painted landscape: sky, sun or moon, mountain ranges and ground, with a big label in the
// middle so pictures can be told apart even as thumbnails.

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

namespace samples {

struct Ridge {
    QColor near; // at its foot
    QColor far; // at its crest
    double crest; // the highest point, as a fraction of the height
};

struct Scene {
    QColor skyTop;
    QColor skyHorizon;
    QColor sun;
    double sunX; // centre, as fractions of the width and the height
    double sunY;
    double sunRadius; // as a fraction of the shorter side
    bool stars;
    int clouds;
    std::vector<Ridge> ridges; // back to front
    double horizon; // as a fraction of the height
    QColor groundNear;
    QColor groundFar;
    unsigned seed; // shapes of ridges and clouds, stars, grain
};

QImage PaintScene(const Scene& scene, int width, int height, const QString& label);

} // namespace samples
