/*
 * Encodes pictures into PNG, WebP, TIFF, GIF, BMP and ICO bytes for tests, and makes files whose
 * image data is cut short. The PNG, TIFF and run-length BMP writers ask a RowMaker for one row of
 * QRgb at a time, so no whole image has to be held; the QImage overloads wrap their picture in
 * such a callback. PNG and GIF output is collected by callbacks into a string, while TIFF goes
 * through a temporary file. The palette formats share one table of 216 colours, and a library call
 * that is checked raises std::runtime_error when it fails.
 */
#include "RasterWriters.h"

#include <QPainter>

#include <stdexcept>
#include <vector>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace codectest {

namespace {

void AppendOutput(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void FailOnError(png_structp, png_const_charp text)
{
    // libpng must not get control back from its error callback, and the throw sees to that.
    throw std::runtime_error(std::string("libpng could not write: ") + text);
}

// The notes libpng makes of a profile it writes all the same.
void IgnoreWarning(png_structp, png_const_charp) { }

int ColourTypeOf(PngLayout layout)
{
    switch (layout) {
    case PngLayout::Rgba:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    case PngLayout::Gray:
        return PNG_COLOR_TYPE_GRAY;
    case PngLayout::Palette:
        return PNG_COLOR_TYPE_PALETTE;
    case PngLayout::Rgb:
    case PngLayout::Rgb16:
        break;
    }
    return PNG_COLOR_TYPE_RGB;
}

// The palette of the PngLayout::Palette pictures: 6 levels of each channel.
int PaletteIndex(QRgb pixel)
{
    // Rounds 0 to 255 to the nearest of six levels: 128 gives 767 / 255 = 3, which the palette
    // shows as 153. Pure red becomes 5 * 36 = 180.
    const auto level = [](int channel) { return (channel * 5 + 127) / 255; };
    return level(qRed(pixel)) * 36 + level(qGreen(pixel)) * 6 + level(qBlue(pixel));
}

void PackRow(PngLayout layout, const QRgb* pixels, int width, std::vector<png_byte>& out)
{
    out.clear();
    for (int x = 0; x < width; ++x) {
        const QRgb p = pixels[x];
        switch (layout) {
        case PngLayout::Gray:
            out.push_back(static_cast<png_byte>(qGray(p)));
            break;
        case PngLayout::Palette:
            out.push_back(static_cast<png_byte>(PaletteIndex(p)));
            break;
        case PngLayout::Rgb16:
            for (const int channel : { qRed(p), qGreen(p), qBlue(p) }) {
                // Repeating the byte scales exactly, 255 to 65535, and makes the byte order
                // irrelevant.
                out.push_back(static_cast<png_byte>(channel)); // 16-bit: the 8-bit value repeated
                out.push_back(static_cast<png_byte>(channel));
            }
            break;
        case PngLayout::Rgb:
        case PngLayout::Rgba:
            out.push_back(static_cast<png_byte>(qRed(p)));
            out.push_back(static_cast<png_byte>(qGreen(p)));
            out.push_back(static_cast<png_byte>(qBlue(p)));
            if (layout == PngLayout::Rgba)
                out.push_back(static_cast<png_byte>(qAlpha(p)));
            break;
        }
    }
}

} // namespace

std::string WritePng(int width, int height, const RowMaker& rows, const PngOptions& options)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailOnError, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    // Benign errors become warnings, which IgnoreWarning drops, so a doubtful profile does not end
    // the write.
    png_set_benign_errors(png, 1);
    png_set_write_fn(png, &bytes, AppendOutput, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
        options.layout == PngLayout::Rgb16 ? 16 : 8, ColourTypeOf(options.layout),
        options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (options.layout == PngLayout::Palette) {
        // Has to mirror PaletteIndex: entry 180 gives 180 / 36 * 51 = 255 red, 30 % 6 = 0 green
        // and 0 blue.
        for (int i = 0; i < 216; ++i)
            palette.push_back({ static_cast<png_byte>(i / 36 * 51), static_cast<png_byte>(i / 6 % 6 * 51),
                static_cast<png_byte>(i % 6 * 51) });
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (!options.iccProfile.empty())
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE,
            reinterpret_cast<png_const_bytep>(options.iccProfile.data()),
            static_cast<png_uint_32>(options.iccProfile.size()));
    if (options.srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // Header, palette and profile chunks go out here, so they must be set before this call.
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<QRgb> pixels(static_cast<std::size_t>(width));
    std::vector<png_byte> packed;
    // Adam7 takes 7 passes and a plain file 1. Each pass gets all rows at full width and libpng
    // picks out the pixels it needs, so the RowMaker can be asked for the same row several times
    // and must answer alike.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            rows(y, pixels.data());
            PackRow(options.layout, pixels.data(), width, packed);
            png_write_row(png, packed.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::string WritePng(const QImage& image, const PngOptions& options)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    return WritePng(
        argb.width(), argb.height(),
        [&argb](int y, QRgb* row) {
            std::copy_n(reinterpret_cast<const QRgb*>(argb.constScanLine(y)), argb.width(), row);
        },
        options);
}

std::string WriteWebP(const QImage& image, const WebPOptions& options)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::uint8_t* encoded = nullptr;
    // On a little-endian machine an ARGB32 pixel lies in memory as B, G, R, A, the order these
    // calls expect. The lossless path takes no quality.
    const std::size_t size = options.lossless
        ? WebPEncodeLosslessBGRA(argb.constBits(), argb.width(), argb.height(), argb.bytesPerLine(), &encoded)
        : WebPEncodeBGRA(
            argb.constBits(), argb.width(), argb.height(), argb.bytesPerLine(), options.quality, &encoded);
    if (size == 0)
        throw std::runtime_error("libwebp could not encode");
    std::string bytes(reinterpret_cast<const char*>(encoded), size);
    WebPFree(encoded);
    if (options.iccProfile.empty())
        return bytes;
    WebPMux* mux = WebPMuxNew();
    const WebPData still { reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() };
    const WebPData profile { reinterpret_cast<const std::uint8_t*>(options.iccProfile.data()),
        options.iccProfile.size() };
    WebPData assembled {};
    // The 1 makes the mux copy the data, so bytes can be overwritten below although the mux was
    // built from it.
    if (WebPMuxSetImage(mux, &still, 1) != WEBP_MUX_OK
        || WebPMuxSetChunk(mux, "ICCP", &profile, 1) != WEBP_MUX_OK
        || WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK)
        throw std::runtime_error("libwebpmux could not add the profile");
    bytes.assign(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

std::string WriteAnimatedWebP(QSize canvasSize, const QImage& first, QPoint offset)
{
    WebPMux* mux = WebPMuxNew();
    const auto addFrame = [mux](const QImage& picture, QPoint at) {
        const std::string frame = WriteWebP(picture, { true, 100, {} });
        WebPMuxFrameInfo info {};
        info.bitstream = { reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size() };
        info.x_offset = at.x();
        info.y_offset = at.y();
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        // The frame's bytes die with this lambda's scope, hence the copy asked for with 1.
        if (WebPMuxPushFrame(mux, &info, 1) != WEBP_MUX_OK)
            throw std::runtime_error("libwebpmux could not add a frame");
    };
    addFrame(first, offset);
    // Covers the canvas in opaque red, so a reader that runs on past the first frame gives itself
    // away unless that picture is red too.
    QImage second(canvasSize, QImage::Format_ARGB32);
    second.fill(Qt::red);
    addFrame(second, QPoint(0, 0));
    WebPMuxSetCanvasSize(mux, canvasSize.width(), canvasSize.height());
    const WebPMuxAnimParams looping { 0, 0 };
    WebPMuxSetAnimationParams(mux, &looping);
    WebPData assembled {};
    if (WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK)
        throw std::runtime_error("libwebpmux could not assemble the animation");
    std::string bytes(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

namespace {

// libtiff writes to a file; the bytes are read back from it.
class TiffOutput {
public:
    TiffOutput()
    {
        char name[] = "/tmp/raster-writers-XXXXXX";
        const int descriptor = mkstemp(name);
        if (descriptor < 0)
            throw std::runtime_error("no temporary file for a TIFF");
        close(descriptor);
        FPath = name;
        FTiff = TIFFOpen(name, "w");
        if (!FTiff)
            throw std::runtime_error("libtiff could not open its output");
    }
    TiffOutput(const TiffOutput&) = delete;
    TiffOutput& operator=(const TiffOutput&) = delete;
    ~TiffOutput()
    {
        if (FTiff)
            TIFFClose(FTiff);
        unlink(FPath.c_str());
    }

    TIFF* Tiff() const { return FTiff; }

    std::string Bytes()
    {
        // Closing writes out what libtiff still holds, so it must come before the reading. The
        // handle is cleared to keep the destructor from closing it again; Bytes is therefore to be
        // called once, after the last use of Tiff.
        TIFFClose(FTiff);
        FTiff = nullptr;
        std::string bytes;
        if (FILE* file = std::fopen(FPath.c_str(), "rb")) {
            char buffer[65536];
            for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                bytes.append(buffer, count);
            std::fclose(file);
        }
        return bytes;
    }

private:
    std::string FPath;
    TIFF* FTiff = nullptr;
};

void PackTiffRow(const QRgb* pixels, int width, const TiffOptions& options, std::vector<std::uint8_t>& out)
{
    out.clear();
    for (int x = 0; x < width; ++x) {
        const QRgb p = pixels[x];
        if (options.grey) {
            out.push_back(static_cast<std::uint8_t>(qGray(p)));
        } else {
            out.push_back(static_cast<std::uint8_t>(qRed(p)));
            out.push_back(static_cast<std::uint8_t>(qGreen(p)));
            out.push_back(static_cast<std::uint8_t>(qBlue(p)));
        }
        if (options.alpha)
            out.push_back(static_cast<std::uint8_t>(qAlpha(p)));
    }
}

void WriteTiffPage(
    TIFF* tiff, int width, int height, const RowMaker& rows, const TiffOptions& options, bool reduced)
{
    // Must match what PackTiffRow writes per pixel, from 1 for grey to 4 for colour with alpha;
    // the tile arithmetic below relies on it.
    const int samples = (options.grey ? 1 : 3) + (options.alpha ? 1 : 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, options.grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, options.orientation);
    if (reduced)
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    if (options.alpha) {
        // Unassociated, because QRgb colours are not multiplied by alpha.
        const std::uint16_t extra[] = { EXTRASAMPLE_UNASSALPHA };
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (options.unknownTag && !reduced) {
        static const TIFFFieldInfo kPrivate[]
            = { { 65000, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("Private") } };
        // libtiff refuses to set a tag it has no description of, so the private one is registered
        // on this handle first.
        TIFFMergeFieldInfo(tiff, kPrivate, 1);
        TIFFSetField(tiff, 65000, "ours");
    }
    if (!options.iccProfile.empty() && !reduced)
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(options.iccProfile.size()),
            options.iccProfile.data());
    if (!options.reduced.isNull() && !reduced) {
        // The offset is only a placeholder: after a SubIFD count of 1 libtiff takes the next
        // directory written as that child and fills in its place. The reduced page must therefore
        // follow at once.
        std::uint64_t offset = 0;
        TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &offset);
    }
    std::vector<QRgb> pixels(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> packed;
    if (options.tileSize > 0) {
        const int size = options.tileSize;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, size);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, size);
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(size) * size * samples);
        for (int top = 0; top < height; top += size)
            for (int left = 0; left < width; left += size) {
                // Tiles at the right and bottom edge may be only partly covered, so the remains of
                // the previous tile must be cleared.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = top; y < std::min(height, top + size); ++y) {
                    // A row is asked for once per tile column, so the RowMaker must repeat itself
                    // here too.
                    rows(y, pixels.data());
                    PackTiffRow(pixels.data(), width, options, packed);
                    // With a width of 100 and tiles of 64 the second column takes 36 pixels per
                    // row and leaves 28 at zero.
                    const int columns = std::min(size, width - left);
                    std::copy_n(packed.begin() + static_cast<long>(left) * samples, columns * samples,
                        tile.begin() + static_cast<long>(y - top) * size * samples);
                }
                TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(left),
                    static_cast<std::uint32_t>(top), 0, 0);
            }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, options.rowsPerStrip);
        for (int y = 0; y < height; ++y) {
            rows(y, pixels.data());
            PackTiffRow(pixels.data(), width, options, packed);
            TIFFWriteScanline(tiff, packed.data(), static_cast<std::uint32_t>(y), 0);
        }
    }
    TIFFWriteDirectory(tiff);
}

RowMaker RowsOf(const QImage& image)
{
    // The converted picture is kept inside the callback, which can therefore outlive the image
    // passed in.
    return [argb = image.convertToFormat(QImage::Format_ARGB32)](int y, QRgb* row) {
        std::copy_n(reinterpret_cast<const QRgb*>(argb.constScanLine(y)), argb.width(), row);
    };
}

} // namespace

std::string WriteTiff(int width, int height, const RowMaker& rows, const TiffOptions& options)
{
    TiffOutput output;
    WriteTiffPage(output.Tiff(), width, height, rows, options, false);
    // The main page has to be written first, because it announces the reduced one as its SubIFD.
    // Both use the same options, so the copy is compressed and tiled alike.
    if (!options.reduced.isNull())
        WriteTiffPage(output.Tiff(), options.reduced.width(), options.reduced.height(),
            RowsOf(options.reduced), options, true);
    return output.Bytes();
}

std::string WriteTiff(const QImage& stored, const TiffOptions& options)
{
    return WriteTiff(stored.width(), stored.height(), RowsOf(stored), options);
}

std::string TiffWithShortStrip(const QImage& image)
{
    TiffOutput output;
    TIFF* tiff = output.Tiff();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, rgb.width());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rgb.height());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip is declared for the full height while half of the rows are supplied: 64 x 48
    // pixels need 9216 bytes and get 4608.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rgb.height());
    std::vector<std::uint8_t> half;
    // Each row is copied by width * 3, which leaves out the padding QImage may add at the end of a
    // scan line.
    for (int y = 0; y < rgb.height() / 2; ++y)
        half.insert(half.end(), rgb.constScanLine(y), rgb.constScanLine(y) + rgb.width() * 3);
    // The raw call bypasses the encoder, storing the bytes as given and recording their true
    // length.
    TIFFWriteRawStrip(tiff, 0, half.data(), static_cast<tmsize_t>(half.size()));
    TIFFWriteDirectory(tiff);
    return output.Bytes();
}

namespace {

int AppendGif(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    return length;
}

// Lies outside the 216 colours, so no opaque pixel can be given it.
constexpr int kGifTransparent = 255;

GifPixelType GifIndex(QRgb pixel)
{
    // GIF knows no partial transparency: alpha 127 is dropped, 128 becomes fully opaque.
    return qAlpha(pixel) < 128 ? kGifTransparent : static_cast<GifPixelType>(PaletteIndex(pixel));
}

} // namespace

std::string WriteGif(QSize screen, const std::vector<GifFrame>& frames)
{
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendGif, &error);
    // giflib wants a power of two, so 256 entries are made; those from 216 on stay black.
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 216; ++i)
        map->Colors[i] = { static_cast<GifByteType>(i / 36 * 51), static_cast<GifByteType>(i / 6 % 6 * 51),
            static_cast<GifByteType>(i % 6 * 51) };
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screen.width(), screen.height(), 8, 0, map);
    for (const GifFrame& frame : frames) {
        GraphicsControlBlock control {};
        control.DelayTime = 10;
        const QImage image = frame.image.convertToFormat(QImage::Format_ARGB32);
        // The test must use the same limit as GifIndex, or index 255 would turn up in a frame that
        // does not declare it transparent.
        bool transparent = false;
        for (int y = 0; y < image.height() && !transparent; ++y)
            for (int x = 0; x < image.width() && !transparent; ++x)
                transparent = qAlpha(image.pixel(x, y)) < 128;
        control.TransparentColor = transparent ? kGifTransparent : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
        EGifPutImageDesc(
            gif, frame.at.x(), frame.at.y(), image.width(), image.height(), frame.interlaced, nullptr);
        // giflib stores lines in the order it gets them and does not interlace by itself. For 8
        // rows the order is 0, 4, 2, 6, 1, 3, 5, 7; without interlacing the first pass takes every
        // row and the rest are skipped.
        std::vector<int> order;
        for (const int pass : { 0, 1, 2, 3 }) {
            constexpr int kStart[] = { 0, 4, 2, 1 }, kStep[] = { 8, 8, 4, 2 };
            for (int y = frame.interlaced ? kStart[pass] : 0; y < image.height();
                 y += frame.interlaced ? kStep[pass] : 1)
                order.push_back(y);
            if (!frame.interlaced)
                break;
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(image.width()));
        for (const int y : order) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            std::transform(pixels, pixels + image.width(), line.begin(), GifIndex);
            EGifPutLine(gif, line.data(), image.width());
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return bytes;
}

std::string GifWithHalfItsImageData(const std::string& gif)
{
    // at() makes a file that ends too early throw std::out_of_range instead of being read past its
    // end.
    const auto byte = [&gif](std::size_t at) { return static_cast<unsigned char>(gif.at(at)); };
    // The top bit says that a colour table follows, the low three bits its size: 0x87 means 3 << 8
    // = 768 bytes.
    const auto table
        = [](unsigned flags) -> std::size_t { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0; };
    // Each block is a length byte and its data, and a zero length ends the chain; the result is
    // the position after that zero.
    const auto skipBlocks = [&byte](std::size_t at) {
        while (byte(at) != 0)
            at += byte(at) + 1u;
        return at + 1;
    };
    std::size_t at = 13 + table(byte(10));
    while (byte(at) == 0x21)
        at = skipBlocks(at + 2);
    if (byte(at) != 0x2C)
        throw std::runtime_error("no frame in the GIF");
    at += 10 + table(byte(at + 9));
    const std::size_t data = at + 1; // after the LZW code size
    std::vector<std::size_t> blocks;
    for (std::size_t block = data; byte(block) != 0; block += byte(block) + 1u)
        blocks.push_back(block);
    if (blocks.size() < 2)
        throw std::runtime_error("the GIF's frame has one block of image data");
    // The cut falls on a block's length byte, so of 5 blocks the first 2 stay whole. The rest
    // resumes at the closing zero, hence the - 1, and the block chain stays well formed while the
    // compressed data is incomplete.
    const std::size_t cut = blocks[blocks.size() / 2];
    return gif.substr(0, cut) + gif.substr(skipBlocks(data) - 1);
}

namespace {

void Put16(std::string& bytes, std::uint32_t value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& bytes, std::uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

} // namespace

std::string WriteRunLengthBmp(int width, int height, const RowMaker& rows)
{
    std::string codes;
    std::vector<QRgb> pixels(static_cast<std::size_t>(width));
    for (int y = height - 1; y >= 0; --y) { // bottom row first
        rows(y, pixels.data());
        for (int x = 0; x < width;) {
            const int index = PaletteIndex(pixels[static_cast<std::size_t>(x)]);
            int count = 1;
            // A run has to fit its one-byte count and ends with the row: 300 equal pixels become
            // 255 and 45. The count is never 0, which would be read as an escape.
            while (x + count < width && count < 255
                && PaletteIndex(pixels[static_cast<std::size_t>(x + count)]) == index)
                ++count;
            codes += static_cast<char>(count);
            codes += static_cast<char>(index);
            x += count;
        }
        // Escape 0 0 ends a row, and 0 1 below ends the picture; the length is given because the
        // literals hold NULs.
        codes += std::string("\0\0", 2);
    }
    codes += std::string("\0\1", 2);
    // File header, info header and palette: 14 + 40 + 864 = 918.
    constexpr std::uint32_t kColours = 216, kPixelOffset = 14 + 40 + 4 * kColours;
    std::string bmp = "BM";
    Put32(bmp, kPixelOffset + static_cast<std::uint32_t>(codes.size()));
    Put32(bmp, 0);
    Put32(bmp, kPixelOffset);
    for (const std::uint32_t field :
        { 40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height) })
        Put32(bmp, field);
    Put16(bmp, 1);
    Put16(bmp, 8);
    // Compression 1 is 8-bit run length, which goes with the 8 bits per pixel just written.
    for (const std::uint32_t field :
        { 1u, static_cast<std::uint32_t>(codes.size()), 2835u, 2835u, kColours, 0u })
        Put32(bmp, field);
    // Written low byte first, so each colour lies in the file as blue, green, red, zero.
    for (std::uint32_t i = 0; i < kColours; ++i)
        Put32(bmp, (i / 36 * 51) << 16 | (i / 6 % 6 * 51) << 8 | (i % 6 * 51));
    return bmp + codes;
}

std::string IcoOfPng(const std::string& png)
{
    std::string ico;
    for (const std::uint32_t field : { 0u, 1u, 1u })
        Put16(ico, field);
    ico += std::string(4, '\0'); // width and height 0: 256 or more
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, static_cast<std::uint32_t>(png.size()));
    Put32(ico, 6 + 16);
    return ico + png;
}

std::string PngWithHalfItsImageData(const std::string& png)
{
    std::string kept = png.substr(0, 8);
    std::vector<std::string> data;
    std::string end;
    // A chunk is length, type, data and checksum, so 12 bytes more than its length says.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = static_cast<std::uint8_t>(png[at]) << 24
            | static_cast<std::uint8_t>(png[at + 1]) << 16 | static_cast<std::uint8_t>(png[at + 2]) << 8
            | static_cast<std::uint8_t>(png[at + 3]);
        const std::string chunk = png.substr(at, length + 12);
        // Chunks before the first IDAT are kept at once; later ones of another type wait in end so
        // that they can follow the shortened data.
        if (chunk.substr(4, 4) == "IDAT")
            data.push_back(chunk);
        else if (data.empty())
            kept += chunk;
        else
            end += chunk;
        at += length + 12;
    }
    if (data.size() < 2)
        throw std::runtime_error("the PNG has fewer than two image data chunks");
    // Whole chunks are left out, 3 of 5 for example, so each kept checksum stays right and only
    // the compressed stream is incomplete.
    for (std::size_t i = 0; i < data.size() / 2; ++i)
        kept += data[i];
    return kept + end;
}

QImage Scene(int width, int height, bool alpha)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // Red and green run from 0 to at most 254. With alpha the right edge stays just visible: at
    // width 64 the last column has 255 - 251 = 4.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                qRgba(x * 255 / width, y * 255 / height, (x + y) * 127 / (width + height) + 64,
                    alpha ? 255 - x * 255 / width : 255));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 240, 30, alpha ? 200 : 255));
    painter.drawEllipse(QRectF(width * 0.2, height * 0.2, width * 0.35, height * 0.5));
    painter.setBrush(QColor(20, 20, 120));
    for (int bar = 0; bar < 4; ++bar)
        painter.drawRect(QRectF(width * (0.6 + bar * 0.08), height * 0.1, width * 0.03, height * 0.8));
    painter.end();
    return image;
}

} // namespace codectest
