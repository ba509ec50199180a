#include "WmfToSvg.h"

#include "MetafileHeaders.h"
#include "PictureSize.h"
#include "SvgDocument.h"
#include "SvgText.h"
#include "WmfDcState.h"
#include "WmfFonts.h"

#include <libwmf/api.h>
#include <libwmf/ipa.h>
#include <libwmf/svg.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace platform::metafile {
namespace {

constexpr std::uint16_t kMetaEof = 0x0000;
constexpr std::uint16_t kMetaSetWindowOrg = 0x020B;
constexpr double kPointsPerInch = 72.0;
constexpr double kPixelsPerInch = 96.0;

const char* DescribeWmfError(wmf_error_t error)
{
    switch (error) {
    case wmf_E_InsMem:
        return "not enough memory";
    case wmf_E_BadFile:
        return "unreadable data";
    case wmf_E_BadFormat:
        return "corrupt records";
    case wmf_E_EOF:
        return "unexpected end of data";
    case wmf_E_DeviceError:
        return "the SVG device failed";
    default:
        return "the converter gave up";
    }
}

void Check(wmf_error_t error)
{
    if (error != wmf_E_None)
        throw std::runtime_error(DescribeWmfError(error));
}

// The offset of the standard header, after checking what libwmf does not.
std::size_t CheckHeaders(std::string_view bytes)
{
    const auto headerOffset = WmfStandardHeaderOffset(bytes);
    if (!headerOffset)
        throw std::runtime_error("no WMF header");
    if (WmfDeclaredSize(bytes, *headerOffset) > bytes.size())
        throw std::runtime_error("truncated data");
    // libwmf allocates a buffer of this size before it reads a record.
    if (std::uint64_t { ReadLe32(bytes, *headerOffset + kWmfMaxRecordOffset) } * 2 > bytes.size())
        throw std::runtime_error("largest record beyond the file");
    if (*headerOffset == kPlaceableHeaderSize && ReadLe16(bytes, kPlaceableUnitsPerInchOffset) == 0)
        throw std::runtime_error("placeable header without resolution");
    return *headerOffset;
}

struct LogicalPoint {
    int x = 0;
    int y = 0;
};

// libwmf places logical coordinates relative to the window origin; a placeable file usually
// sets it once, before drawing, to its bounding box's corner.
LogicalPoint FirstWindowOrigin(std::string_view bytes, std::size_t offset)
{
    while (offset + 6 <= bytes.size()) {
        const std::uint64_t size = std::uint64_t { ReadLe32(bytes, offset) } * 2;
        const std::uint16_t function = ReadLe16(bytes, offset + 4);
        if (size < 6 || function == kMetaEof || offset + size > bytes.size())
            break;
        if (function == kMetaSetWindowOrg && size >= 10)
            return { ReadLeInt16(bytes, offset + 8), ReadLeInt16(bytes, offset + 6) };
        offset += size;
    }
    return {};
}

// Where the picture lies, in libwmf's device units, and its natural size in pixels.
struct Layout {
    wmfD_Rect frame;
    double width;
    double height;
};

// A placeable file's picture is its bounding box, which libwmf maps at 72 points per inch.
Layout PlaceableLayout(std::string_view bytes, std::size_t recordsOffset)
{
    const int left = ReadLeInt16(bytes, kPlaceableBoundsOffset);
    const int top = ReadLeInt16(bytes, kPlaceableBoundsOffset + 2);
    const int right = ReadLeInt16(bytes, kPlaceableBoundsOffset + 4);
    const int bottom = ReadLeInt16(bytes, kPlaceableBoundsOffset + 6);
    const double unitsPerInch = ReadLe16(bytes, kPlaceableUnitsPerInchOffset);
    const LogicalPoint origin = FirstWindowOrigin(bytes, recordsOffset);
    const double scale = kPointsPerInch / unitsPerInch;
    const auto device = [scale](int logical, int logicalOrigin) {
        return static_cast<float>((logical - logicalOrigin) * scale);
    };
    Layout layout {};
    layout.frame.TL = { device(std::min(left, right), origin.x), device(std::min(top, bottom), origin.y) };
    layout.frame.BR = { device(std::max(left, right), origin.x), device(std::max(top, bottom), origin.y) };
    layout.width = std::abs(right - left) * kPixelsPerInch / unitsPerInch;
    layout.height = std::abs(bottom - top) * kPixelsPerInch / unitsPerInch;
    return layout;
}

// Without a placeable header the picture is what its records draw.
Layout DrawnLayout(wmfAPI* api, const wmfD_Rect& drawn)
{
    if (!(drawn.BR.x > drawn.TL.x && drawn.BR.y > drawn.TL.y))
        throw std::runtime_error("nothing to draw");
    unsigned width = 0;
    unsigned height = 0;
    Check(wmf_display_size(api, &width, &height, kPixelsPerInch, kPixelsPerInch));
    return { drawn, static_cast<double>(width), static_cast<double>(height) };
}

class WmfSession {
public:
    WmfSession()
    {
        wmfAPI_Options options {};
        options.function = wmf_svg_function;
        WmfFonts fonts;
        // The helper's stderr carries only our one-line reason, so libwmf keeps quiet.
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR
            | WMF_OPT_NO_DEBUG | fonts.Apply(options);
        const wmf_error_t error = wmf_api_create(&FApi, flags, &options);
        if (error != wmf_E_None) {
            if (FApi)
                wmf_api_destroy(FApi);
            throw std::runtime_error(DescribeWmfError(error));
        }
    }
    ~WmfSession() { wmf_api_destroy(FApi); }
    WmfSession(const WmfSession&) = delete;
    WmfSession& operator=(const WmfSession&) = delete;

    wmfAPI* Api() const { return FApi; }

private:
    wmfAPI* FApi = nullptr;
};

// The SVG device writes into this string; libwmf's own memory stream grows 256 bytes at a
// time. An exception must not cross the C library, so a failed append is only recorded.
struct StringStream {
    wmfStream stream {};
    std::string text;
    bool failed = false;
    // The SVG device's own text and bitmap drawing, which the ones below correct.
    void (*drawText)(wmfAPI*, wmfDrawText_t*) = nullptr;
    void (*drawBitmap)(wmfAPI*, wmfBMP_Draw_t*) = nullptr;

    StringStream()
    {
        stream.context = this;
        stream.sputs = &StringStream::Put;
        stream.reset = &StringStream::Reset;
    }

    static int Put(char* text, void* context)
    {
        auto* self = static_cast<StringStream*>(context);
        try {
            self->text.append(text);
            return 0;
        } catch (...) {
            self->failed = true;
            return EOF;
        }
    }

    static int Reset(void* context)
    {
        static_cast<StringStream*>(context)->text.clear();
        return 0;
    }
};

// Markup characters and 8-bit characters in a text record would make the document ill-formed:
// the device draws the text escaped.
void DrawEscapedText(wmfAPI* api, wmfDrawText_t* drawText)
{
    auto* output = static_cast<StringStream*>(WMF_SVG_GetData(api)->out->context);
    try {
        std::string escaped = XmlTextFromAnsi(drawText->str ? drawText->str : "");
        char* const original = drawText->str;
        drawText->str = escaped.data();
        output->drawText(api, drawText);
        drawText->str = original;
    } catch (...) {
        output->failed = true;
    }
}

// The device places a bitmap by its x and y and scales it by its width and height, then applies a
// transform that places and scales it once more: only the first is kept, or the bitmap lands
// outside the picture.
void DrawPlacedBitmap(wmfAPI* api, wmfBMP_Draw_t* drawBitmap)
{
    constexpr std::string_view kTransform = "\ttransform=\"matrix(";
    constexpr std::string_view kTransformEnd = ")\"\n";
    auto* output = static_cast<StringStream*>(WMF_SVG_GetData(api)->out->context);
    const std::size_t start = output->text.size();
    output->drawBitmap(api, drawBitmap);
    const std::size_t transform = output->text.find(kTransform, start);
    const std::size_t end
        = transform == std::string::npos ? transform : output->text.find(kTransformEnd, transform);
    if (end != std::string::npos)
        output->text.erase(transform, end + kTransformEnd.size() - transform);
}

// What libwmf wrote between its root element's start and end tags.
std::string_view Drawing(std::string_view svg)
{
    const std::size_t root = svg.find("<svg");
    const std::size_t start = root == std::string_view::npos ? root : svg.find('>', root);
    const std::size_t end = svg.rfind("</svg>");
    if (start == std::string_view::npos || end == std::string_view::npos || end <= start)
        throw std::runtime_error("the SVG device wrote no document");
    return svg.substr(start + 1, end - start - 1);
}

} // namespace

ConvertedPicture WmfToSvg(std::string input)
{
    const std::size_t headerOffset = CheckHeaders(input);
    std::string bytes = WithStateKeptAcrossSaves(input, headerOffset);

    WmfSession session;
    wmfAPI* api = session.Api();
    Check(wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<long>(bytes.size())));
    wmfD_Rect drawn {};
    Check(wmf_scan(api, 0, &drawn));
    const Layout layout = headerOffset == kPlaceableHeaderSize
        ? PlaceableLayout(bytes, headerOffset + kWmfHeaderSize)
        : DrawnLayout(api, drawn);
    const auto size = FitPictureSize(layout.width, layout.height);
    if (!size)
        throw std::runtime_error("empty picture size");

    StringStream output;
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = &output.stream;
    device->bbox = layout.frame;
    // Drawing coordinates span the clamped size, so nothing downstream works at the claim.
    device->width = static_cast<unsigned>(std::ceil(size->width));
    device->height = static_cast<unsigned>(std::ceil(size->height));
    // Bitmaps go into the document, never into files beside it.
    device->flags |= WMF_SVG_INLINE_IMAGES;
    auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
    output.drawText = functions->draw_text;
    functions->draw_text = DrawEscapedText;
    output.drawBitmap = functions->bmp_draw;
    functions->bmp_draw = DrawPlacedBitmap;
    Check(wmf_play(api, 0, &drawn));
    if (output.failed)
        throw std::runtime_error("not enough memory");
    return { WithValidCharacters(SvgDocument(*size, device->width, device->height, Drawing(output.text))),
        *size };
}

} // namespace platform::metafile
