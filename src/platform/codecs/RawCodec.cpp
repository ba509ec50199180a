#include "RawCodec_p.h"

#include "DecodedImage_p.h"
#include "ImageCodecs_p.h"
#include "ImageHeaderFields_p.h"
#include "Orientation_p.h"

#include <libraw/libraw.h>

#include <cstdint>
#include <memory>
#include <new>

namespace platform::codecs {

namespace {

constexpr const char* kName = "Camera raw file";

// LibRaw would allocate this much for a raw image; we unpack none, so this only bounds what
// a parser allocates on a header's word.
constexpr unsigned kRawMemoryMegabytes = 64;

// The error handlers LibRaw would print from; a damaged file is reported by its return codes.
void IgnoreDataError(void*, const char*, const int) { }
void IgnoreMemoryError(void*, const char*, const char*) { }

// The camera's orientation (LibRaw's flip, dcraw's numbering) as the EXIF number.
int OrientationOfFlip(int flip)
{
    constexpr int kOrientations[] = { 1, 2, 4, 3, 5, 8, 6, 7 };
    return flip >= 0 && flip < 8 ? kOrientations[flip] : 1;
}

[[noreturn]] void Fail(const String& what)
{
    throw EInvalidGraphic(String(kName) + what);
}

// The preview's header, read as any JPEG's is, its faults put down to the raw file.
ImageInfo PreviewInfo(std::string_view jpeg)
{
    try {
        return ReadJpegInfo(jpeg);
    } catch (const EInvalidGraphic& error) {
        Fail("'s preview is damaged: " + error.Message());
    }
}

// LibRaw's own copy of the preview (unpack_thumb) reads its header with libjpeg's default error
// handler, which prints a damaged header's warnings; the preview is taken from where LibRaw
// found it in the file instead, without a copy.
class PreviewLocator : public LibRaw {
public:
    PreviewLocator()
        : LibRaw(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK)
    {
    }
    std::int64_t PreviewOffset() const { return libraw_internal_data.internal_data.toffset; }
};

struct Preview {
    std::string_view jpeg; // inside the file's bytes
    int orientation = 1; // the camera's, to apply to the preview; 1 when the JPEG turns itself
};

// The file's embedded JPEG preview, as LibRaw's parser finds it.
Preview OpenPreview(std::string_view bytes)
{
    const std::unique_ptr<PreviewLocator> raw(new (std::nothrow) PreviewLocator);
    if (!raw)
        throw EOutOfResources("Not enough memory to read a camera raw file");
    raw->set_dataerror_handler(IgnoreDataError, nullptr);
    raw->set_memerror_handler(IgnoreMemoryError, nullptr);
    raw->imgdata.params.max_raw_memory_mb = kRawMemoryMegabytes;
    // LibRaw's buffer reader only reads; it takes a non-const pointer all the same.
    if (raw->open_buffer(const_cast<char*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS)
        Fail(" is not readable or not a camera raw file");
    const libraw_thumbnail_t& thumbnail = raw->imgdata.thumbnail;
    const std::int64_t offset = raw->PreviewOffset();
    if (thumbnail.tlength == 0 || offset <= 0)
        Fail(" has no embedded preview");
    if (static_cast<std::uint64_t>(offset) >= bytes.size() || thumbnail.tlength > bytes.size() - offset)
        Fail("'s preview is cut short");
    // LibRaw tells the preview's kind only once it has copied it: a JPEG starts as one does.
    Preview preview { bytes.substr(static_cast<std::size_t>(offset), thumbnail.tlength) };
    if (!preview.jpeg.starts_with("\xFF\xD8"))
        Fail(" has no JPEG preview");
    // A preview that carries an EXIF orientation of its own is turned by it, once.
    if (PreviewInfo(preview.jpeg).orientation == 1)
        preview.orientation = OrientationOfFlip(raw->imgdata.sizes.flip);
    return preview;
}

QSize UprightSize(const Preview& preview)
{
    const ImageInfo jpeg = PreviewInfo(preview.jpeg);
    return SwapsAxes(preview.orientation) ? QSize(jpeg.height, jpeg.width) : QSize(jpeg.width, jpeg.height);
}

} // namespace

RasterInfo ReadRawInfo(std::string_view bytes)
{
    const QSize size = UprightSize(OpenPreview(bytes));
    return { size.width(), size.height(), false };
}

std::size_t RawPeakBytes(const RasterInfo& info, int minWidth, int minHeight)
{
    const std::size_t width = static_cast<std::size_t>(info.width),
                      height = static_cast<std::size_t>(info.height);
    const QSize reduced = ReducedSize(QSize(info.width, info.height), minWidth, minHeight);
    // The DCT scale n/8 chosen is less than an eighth above the one asked for.
    const std::size_t scaled = (reduced.width() + width / 8 + 1) * (reduced.height() + height / 8 + 1);
    // A progressive preview's coefficients take 2 bytes a sample, within libjpeg's own limit.
    const std::size_t coefficients = std::min<std::size_t>(width * height * 3 * 2, kJpegMemoryLimit);
    return sizeof(LibRaw) + coefficients + 3 * 4 * scaled;
}

QImage DecodeRawReduced(std::string_view bytes, int minWidth, int minHeight)
{
    const Preview preview = OpenPreview(bytes);
    const QSize upright = UprightSize(preview);
    const QSize shown = ReducedSize(upright, minWidth, minHeight);
    // The request in the terms of the preview as DecodeJpeg hands it back.
    const bool turned = SwapsAxes(preview.orientation);
    const QSize asDecoded = turned ? shown.transposed() : shown;
    QImage decoded;
    try {
        decoded = DecodeJpeg(preview.jpeg, asDecoded.width(), asDecoded.height());
    } catch (const EInvalidGraphic& error) {
        Fail("'s preview is damaged: " + error.Message());
    }
    return Upright(ScaledTo(decoded, asDecoded), preview.orientation);
}

} // namespace platform::codecs
