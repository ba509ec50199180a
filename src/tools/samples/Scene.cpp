/*
 * Paints a landscape from back to front: sky, stars, sun, clouds, ridges and ground are painted
 * over one another in that order, then grain is laid over the pixels and the label over the grain.
 * Distances are worked out from the image's size, so a scene can be painted at different sizes.
 * The scene's seed starts the random streams; the shape steps share one, so an extra draw in one
 * step changes the steps after it.
 */
#include "Scene.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace samples {
namespace {

QColor Mix(QColor from, QColor to, double amount)
{
    const auto channel = [amount](int a, int b) { return static_cast<int>(a + (b - a) * amount); };
    return QColor(
        channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// Holds the painter on one image and the measures its steps share. The steps do not restore the
// painter's state: Label leaves a pen set, which would outline stars or a sun painted after it.
class Painting {
public:
    Painting(QImage& image, const Scene& scene)
        : FPainter(&image)
        , FScene(scene)
        , FWidth(image.width())
        , FHeight(image.height())
        , FShorter(std::min(FWidth, FHeight))
        , FHorizon(FHeight * scene.horizon)
        , FRandom(scene.seed)
    {
        FPainter.setRenderHint(QPainter::Antialiasing);
        FPainter.setPen(Qt::NoPen);
    }

    void Sky()
    {
        QLinearGradient gradient(0, 0, 0, FHorizon);
        gradient.setColorAt(0, FScene.skyTop);
        gradient.setColorAt(1, FScene.skyHorizon);
        // One pixel more than the sky needs, to lie under the ground's edge: a height of 640 with
        // a horizon at 0.62 puts that edge at 396.8, inside a pixel row.
        FPainter.fillRect(QRectF(0, 0, FWidth, FHorizon + 1), gradient);
    }

    void Stars()
    {
        if (!FScene.stars)
            return;
        std::uniform_real_distribution<double> x(0, FWidth), y(0, FHorizon * 0.8), size(0.4, 1.6);
        std::uniform_int_distribution<int> alpha(90, 255);
        // One star for each 4000 pixels: 1200 x 900 gives 270.
        const int count = FWidth * FHeight / 4000;
        for (int i = 0; i < count; ++i) {
            FPainter.setBrush(QColor(255, 255, 240, alpha(FRandom)));
            const double r = size(FRandom) * FShorter / 800.0 + 0.5;
            FPainter.drawEllipse(QPointF(x(FRandom), y(FRandom)), r, r);
        }
    }

    // A glow that fades into the sky, then the disc itself.
    void Sun()
    {
        const QPointF centre(FWidth * FScene.sunX, FHeight * FScene.sunY);
        const double radius = FShorter * FScene.sunRadius;
        QRadialGradient glow(centre, radius * 5);
        QColor inner = FScene.sun;
        inner.setAlpha(150);
        // The same colour at zero alpha, so the glow fades out without shifting to another hue.
        QColor outer = FScene.sun;
        outer.setAlpha(0);
        glow.setColorAt(0, inner);
        glow.setColorAt(1, outer);
        FPainter.fillRect(QRectF(0, 0, FWidth, FHorizon), glow);

        QRadialGradient disc(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
        disc.setColorAt(0, FScene.sun.lighter(130));
        disc.setColorAt(1, FScene.sun);
        FPainter.setBrush(disc);
        FPainter.drawEllipse(centre, radius, radius);
    }

    // A cloud is one outline of overlapping puffs, tallest in the middle, lit in the sky's colours.
    void Clouds()
    {
        std::uniform_real_distribution<double> x(-0.1, 1.0), y(0.05, 0.5), scale(0.6, 1.3);
        const QColor lit = Mix(Qt::white, FScene.skyHorizon, 0.25);
        const QColor shaded = Mix(lit, FScene.skyTop, 0.3);
        for (int i = 0; i < FScene.clouds; ++i) {
            const QPointF base(FWidth * x(FRandom), FHorizon * y(FRandom));
            const double unit = FShorter * 0.06 * scale(FRandom);
            QPainterPath cloud;
            // Centres are 1.1 units apart and each puff reaches 1.2 to either side, so neighbours
            // overlap and join. The heights run 1.0, 1.42, 1.6, 1.42, 1.0 units.
            for (int puff = 0; puff < 5; ++puff) {
                const double height = unit * (1.0 + 0.6 * std::sin(std::numbers::pi * puff / 4));
                QPainterPath ellipse;
                ellipse.addEllipse(QPointF(base.x() + puff * unit * 1.1, base.y()), unit * 1.2, height);
                cloud = cloud.united(ellipse);
            }
            QLinearGradient shade(0, base.y() - unit * 1.5, 0, base.y() + unit);
            shade.setColorAt(0, lit);
            shade.setColorAt(1, shaded);
            FPainter.fillPath(cloud, shade);
        }
    }

    // Each ridge is a sum of a few waves with random phases: smooth, never periodic-looking.
    void Ridges()
    {
        std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
        // Later ridges cover earlier ones, so the list has to run from the farthest to the
        // nearest.
        for (const Ridge& ridge : FScene.ridges) {
            const double crest = FHeight * ridge.crest;
            const double depth = FHorizon - crest;
            const double p1 = phase(FRandom), p2 = phase(FRandom), p3 = phase(FRandom);
            // The outline starts and ends a pixel below the horizon, where Ground covers its base
            // afterwards.
            QPainterPath path(QPointF(0, FHorizon + 1));
            constexpr int kSteps = 240;
            for (int i = 0; i <= kSteps; ++i) {
                const double t = double(i) / kSteps;
                // The weights keep the wave between 0.10 and 1.00, so a ridge stays between its
                // crest and the horizon. With a height of 1000, a crest of 0.35 and a horizon of
                // 0.68, it runs between y = 350 and y = 647.
                const double wave = 0.55 + 0.25 * std::sin(2 * std::numbers::pi * 1.3 * t + p1)
                    + 0.15 * std::sin(2 * std::numbers::pi * 3.7 * t + p2)
                    + 0.05 * std::sin(2 * std::numbers::pi * 11.0 * t + p3);
                path.lineTo(FWidth * t, FHorizon - depth * wave);
            }
            path.lineTo(FWidth, FHorizon + 1);
            path.closeSubpath();
            QLinearGradient shade(0, crest, 0, FHorizon);
            shade.setColorAt(0, ridge.far);
            shade.setColorAt(1, ridge.near);
            FPainter.fillPath(path, shade);
        }
    }

    void Ground()
    {
        QLinearGradient gradient(0, FHorizon, 0, FHeight);
        gradient.setColorAt(0, FScene.groundFar);
        gradient.setColorAt(1, FScene.groundNear);
        FPainter.fillRect(QRectF(0, FHorizon, FWidth, FHeight - FHorizon), gradient);
    }

    // A dark translucent disc behind the label keeps it readable on any scene.
    void Label(const QString& label)
    {
        const QPointF centre(FWidth / 2.0, FHeight / 2.0);
        const double radius = FShorter * 0.24;
        FPainter.setBrush(QColor(0, 0, 0, 110));
        FPainter.setPen(QPen(QColor(255, 255, 255, 200), std::max(2.0, FShorter / 160.0)));
        FPainter.drawEllipse(centre, radius, radius);

        QFont font("DejaVu Sans");
        font.setBold(true);
        font.setPixelSize(static_cast<int>(radius * 1.3));
        FPainter.setFont(font);
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        const double shadow = FShorter / 200.0;
        FPainter.setPen(QColor(0, 0, 0, 160));
        FPainter.drawText(box.translated(shadow, shadow), Qt::AlignCenter, label);
        FPainter.setPen(Qt::white);
        FPainter.drawText(box, Qt::AlignCenter, label);
    }

private:
    QPainter FPainter;
    // Held by reference, so the scene must outlive this object.
    const Scene& FScene;
    int FWidth;
    int FHeight;
    int FShorter;
    // In pixels from the top. Members are initialised in the order declared here, and this one is
    // worked out from FHeight, so it must stay after it.
    double FHorizon;
    std::mt19937 FRandom;
};

// A little film grain, so the pictures compress like photographs rather than like drawings.
void AddGrain(QImage& image, unsigned seed)
{
    std::minstd_rand random(seed);
    for (int y = 0; y < image.height(); ++y) {
        // Reading a line as QRgb relies on the image's 32-bit pixel format.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // From -6 to 6 and the same for all three channels, so the grain changes brightness
            // and not hue, save where a channel is clamped.
            const int noise = static_cast<int>(random() % 13) - 6;
            const auto channel = [noise](int value) { return std::clamp(value + noise, 0, 255); };
            line[x] = qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
}

} // namespace

QImage PaintScene(const Scene& scene, int width, int height, const QString& label)
{
    // The new image's pixels are uninitialised; Sky and Ground together cover them.
    QImage image(width, height, QImage::Format_RGB32);
    {
        // The enclosing block ends this painter before AddGrain writes to the pixels directly, and
        // before a second painter opens on the image for the label.
        Painting painting(image, scene);
        painting.Sky();
        painting.Stars();
        painting.Sun();
        painting.Clouds();
        painting.Ridges();
        painting.Ground();
    }
    AddGrain(image, scene.seed);
    // On top of the grain, so the label stays crisp.
    Painting(image, scene).Label(label);
    return image;
}

} // namespace samples
