/*
 * Builds the finished SVG file by joining a fixed prologue, the formatted sizes, the drawing
 * copied byte for byte and the closing tag.
 */
#include "SvgDocument.h"

#include <array>
#include <charconv>

namespace platform::metafile {
namespace {

// Shortest round-trip form, independent of the locale.
std::string Number(double value)
{
    // The longest shortest form of a double has 24 characters, as in -2.2250738585072014e-308, so
    // the buffer always suffices and the error code needs no test.
    std::array<char, 32> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no terminating zero; result.ptr alone marks the end.
    return std::string(buffer.data(), result.ptr);
}

} // namespace

std::string SvgDocument(PictureSize size, double viewWidth, double viewHeight, std::string_view drawing)
{
    // Both libraries' drawings use xlink:href for bitmaps; libwmf also sodipodi:absref.
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\""
                      " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                      " xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\""
                      " version=\"1.1\" width=\""
        + Number(size.width) + "\" height=\"" + Number(size.height) + "\" viewBox=\"0 0 " + Number(viewWidth)
        + ' ' + Number(viewHeight) + "\">\n";
    svg.append(drawing);
    svg.append("</svg>\n");
    return svg;
}

} // namespace platform::metafile
