// libFuzzer target: the bytes of a WMF or EMF file (FUZZ_FORMAT_*) converted as the helper
// process converts them, and the SVG drawn as the program draws a metafile. A rejection
// (std::runtime_error from the conversion) is the expected end of a bad file.

#include "FuzzedPicture.h"

#include "EmfToSvg.h"
#include "WmfToSvg.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

std::string Convert(std::string bytes)
{
#if defined(FUZZ_FORMAT_WMF)
    return platform::metafile::WmfToSvg(std::move(bytes));
#elif defined(FUZZ_FORMAT_EMF)
    return platform::metafile::EmfToSvg(std::move(bytes));
#else
#error "FUZZ_FORMAT_WMF or FUZZ_FORMAT_EMF must be defined"
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string svg;
    try {
        svg = Convert(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    // As the program draws a metafile: the document, rendered at a thumbnail's size.
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    if (!renderer.isValid())
        return 0;
    QImage image(50, 38, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, 50, 38));
    return 0;
}
