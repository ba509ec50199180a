/*
 * Turns an image into encoded bytes and back. The pixel constructor picks the encoding by
 * transparency, and Image tells from the leading bytes which decoder to use, so no format is
 * stored beside them. The size is kept apart from the bytes and checked after each decode. JPEG
 * errors leave libjpeg by longjmp and become exceptions only once back in the constructor.
 */
#include "CompactImage_p.h"

#include "ImageCodecs_p.h"
#include "Translation_p.h"

#include <QBuffer>

#include <bit>
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE
#include <cstdlib>

#include <jpeglib.h>

namespace platform {

namespace {

// High enough that a thumbnail shows no artefacts at its own size.
constexpr int kQuality = 92;

// Format_RGB32 pixels are 32-bit words 0xffRRGGBB, so in memory blue comes first on a
// little-endian machine and the unused byte first on a big-endian one. Matching that lets rows go
// to libjpeg unconverted.
constexpr J_COLOR_SPACE kRgb32Space
    = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// Lives in the caller's frame, outside the one a longjmp abandons, so its destructor still runs
// after a failed Encode. The zeroed cinfo makes destroying it harmless even if it was never
// created.
struct Encoder {
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr errors {};
    std::jmp_buf jump;
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    ~Encoder()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(output);
    }
};

// libjpeg requires that this never returns; its default handler would end the process.
[[noreturn]] void ExitOnError(j_common_ptr cinfo)
{
    std::longjmp(static_cast<Encoder*>(cinfo->client_data)->jump, 1);
}

// Only trivially destructible locals here: an error longjmps out of it.
bool Encode(Encoder& encoder, const QImage& image)
{
    if (setjmp(encoder.jump) != 0)
        return false;
    jpeg_compress_struct& cinfo = encoder.cinfo;
    // The handler and client_data come before jpeg_create_compress, which can itself fail; it
    // clears the rest of the struct but keeps these two.
    cinfo.err = jpeg_std_error(&encoder.errors);
    encoder.errors.error_exit = ExitOnError;
    cinfo.client_data = &encoder;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &encoder.output, &encoder.outputSize);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = kRgb32Space;
    // The defaults depend on in_color_space and reset the quality, hence this order.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg only reads the row, though its type is not const.
        JSAMPROW row = const_cast<unsigned char*>(image.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

constexpr std::string_view kPngSignature = "\x89PNG";

std::string EncodedPng(const QImage& image)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw EOutOfResources(TranslatedText("Pictures", "Out of system resources"));
    return encoded.toStdString();
}

} // namespace

TCompactImage::TCompactImage(const QImage& Image)
{
    if (Image.isNull())
        return;
    if (codecs::HasTransparentPixels(Image)) {
        const QImage argb = Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        FEncoded = std::make_shared<const std::string>(EncodedPng(argb));
        FWidth = argb.width();
        FHeight = argb.height();
        return;
    }
    const QImage rgb32 = Image.convertToFormat(QImage::Format_RGB32);
    Encoder encoder;
    if (!Encode(encoder, rgb32))
        throw EOutOfResources(TranslatedText("Pictures", "Out of system resources"));
    // Copied, since encoder frees its buffer on return.
    FEncoded = std::make_shared<const std::string>(
        reinterpret_cast<const char*>(encoder.output), encoder.outputSize);
    FWidth = rgb32.width();
    FHeight = rgb32.height();
}

TCompactImage::TCompactImage(std::string Encoded, int Width, int Height)
    : FEncoded(std::make_shared<const std::string>(std::move(Encoded)))
    , FWidth(Width)
    , FHeight(Height)
{
}

QImage TCompactImage::Image() const
{
    if (!FEncoded)
        return {};
    QImage image;
    if (Encoded().starts_with(kPngSignature)) {
        image.loadFromData(
            reinterpret_cast<const uchar*>(FEncoded->data()), static_cast<int>(FEncoded->size()), "PNG");
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    } else {
        image = codecs::DecodeJpeg(*FEncoded, FWidth, FHeight);
    }
    // A PNG that fails to load is a null image of 0 x 0, so it is caught here too.
    if (image.width() != FWidth || image.height() != FHeight)
        throw EInvalidGraphic(TranslatedText("Pictures", "The thumbnail is not of its stated size"));
    return image;
}

} // namespace platform
