/*
 * Parses the SVG with QtSvg, once to test it and afresh to paint the requested piece.
 */
#include "SvgDrawing.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

namespace platform::metafile {
namespace {

QByteArray Bytes(const std::string& svg)
{
    // Wraps the string's memory without copying, so svg must outlive the result.
    return QByteArray::fromRawData(svg.data(), static_cast<qsizetype>(svg.size()));
}

} // namespace

bool IsDrawableSvg(const std::string& svg)
{
    return QSvgRenderer(Bytes(svg)).isValid();
}

QImage DrawSvg(const std::string& svg, const DrawingRequest& request)
{
    QImage image(request.width, request.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // A new QImage's pixels are uninitialised.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(Bytes(svg));
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QPainter painter(&image);
    // With left 100, the whole picture starts at x = -100 and the image's edges clip the rest.
    renderer.render(&painter, QRectF(-request.left, -request.top, request.wholeWidth, request.wholeHeight));
    return image;
}

} // namespace platform::metafile
