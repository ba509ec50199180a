// GIF through giflib: the first frame, line by line (an interlaced one in its passes' order),
// on its logical screen, into the box scaler.

#include "BoxScaler_p.h"
#include "CodecMessages_p.h"
#include "ImageHeaderFields_p.h"
#include "ImageStructure_p.h"
#include "RasterCodecs_p.h"
#include "Translation_p.h"

#include <memory>
#include <vector>

#include <gif_lib.h>

namespace platform::codecs {

namespace {

constexpr std::string_view kName = "GIF";
// giflib's decoder state: its LZW tables and stack, the colour maps, with room to spare.
constexpr std::size_t kLibraryBytes = 64 * 1024;
constexpr int kGraphicsControl = 0xF9;

int ReadInput(GifFileType* gif, GifByteType* data, int length)
{
    auto& input = *static_cast<ByteSource*>(gif->UserData);
    return static_cast<int>(input.Read(data, static_cast<std::size_t>(std::max(length, 0))));
}

[[noreturn]] void FailInvalid()
{
    RaiseInvalid(kName);
}

// An open GIF read up to its first frame's pixels, which giflib then reads from the source as it
// decodes them.
class GifFile {
public:
    explicit GifFile(ByteSource& source)
    {
        const std::string signature = source.Head(6);
        if (signature != "GIF87a" && signature != "GIF89a")
            FailInvalid();
        int error = 0;
        FGif.reset(DGifOpen(&source, ReadInput, &error));
        if (!FGif)
            FailInvalid();
        CheckImageSize(kName, FGif->SWidth, FGif->SHeight, kMaxDecodedPixels);
        ReadToFirstFrame();
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;

    GifFileType* Gif() const { return FGif.get(); }
    QSize Screen() const { return QSize(FGif->SWidth, FGif->SHeight); }
    QRect Frame() const
    {
        const GifImageDesc& image = FGif->Image;
        return QRect(image.Left, image.Top, image.Width, image.Height);
    }
    int Transparent() const { return FTransparent; }
    // What the first frame leaves of the screen, and its transparent colour, are transparent.
    bool Alpha() const { return FTransparent >= 0 || !Frame().contains(QRect(QPoint(0, 0), Screen())); }

    // Raises the damage giflib reported.
    [[noreturn]] void Fail() const
    {
        CodecMessages messages(CodecLibrary::Giflib);
        const char* text = GifErrorString(FGif->Error);
        messages.Take(MessageLevel::Error, text ? text : "unknown error");
        messages.RaiseIfDamaged(kName);
        FailInvalid();
    }

private:
    void ReadToFirstFrame()
    {
        for (;;) {
            GifRecordType record;
            if (DGifGetRecordType(FGif.get(), &record) == GIF_ERROR)
                Fail();
            if (record == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(FGif.get()) == GIF_ERROR)
                    Fail();
                if (FGif->Image.Width <= 0 || FGif->Image.Height <= 0
                    || (!FGif->Image.ColorMap && !FGif->SColorMap))
                    FailInvalid();
                return;
            }
            if (record != EXTENSION_RECORD_TYPE)
                FailInvalid(); // the trailer, or no record: a file without a frame
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(FGif.get(), &code, &block) == GIF_ERROR)
                Fail();
            GraphicsControlBlock control;
            if (code == kGraphicsControl && block
                && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                FTransparent = control.TransparentColor;
            while (block)
                if (DGifGetExtensionNext(FGif.get(), &block) == GIF_ERROR)
                    Fail();
        }
    }

    struct Closer {
        void operator()(GifFileType* gif) const
        {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    };

    std::unique_ptr<GifFileType, Closer> FGif; // closed also when the constructor raises
    int FTransparent = NO_TRANSPARENT_COLOR;
};

// The frame's row of the nth line an interlaced frame stores: every 8th from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
int InterlacedRow(int line, int height)
{
    constexpr int kStart[] = { 0, 4, 2, 1 }, kStep[] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = (height - kStart[pass] + kStep[pass] - 1) / kStep[pass];
        if (line < rows)
            return kStart[pass] + line * kStep[pass];
        line -= std::max(rows, 0);
    }
    return -1;
}

std::size_t PeakBytes(const RasterInfo& info, QSize output, long long openRows)
{
    const std::size_t width = static_cast<std::size_t>(info.width);
    // The scaler, a screen's row of pixels and a frame's row of indices (a frame may be wider).
    return BoxScaler::PeakBytes(QSize(info.width, info.height), output, openRows) + width * sizeof(QRgb)
        + 2 * 65536 + kLibraryBytes;
}

} // namespace

RasterInfo ReadGifInfo(ByteSource& source)
{
    const GifFile file(source);
    return { file.Screen().width(), file.Screen().height(), file.Alpha() };
}

std::size_t GifPeakBytes(const RasterInfo& info, QSize output)
{
    // Interlaced or not, which the information does not tell: the bound for passes.
    return PeakBytes(info, output, info.height);
}

QImage DecodeGif(ByteSource& source, int minWidth, int minHeight)
{
    switch (CheckGifBlocks(source)) {
    case Completeness::Truncated:
        RaiseTruncated(kName);
    case Completeness::Malformed:
        FailInvalid();
    case Completeness::Complete:
        break;
    }
    const GifFile file(source);
    GifFileType* gif = file.Gif();
    const QSize screen = file.Screen();
    const QRect frame = file.Frame();
    const RasterInfo info { screen.width(), screen.height(), file.Alpha() };
    const QSize output = ReducedSize(screen, minWidth, minHeight);
    const bool interlaced = gif->Image.Interlace;
    CheckDecodeFits(kName, PeakBytes(info, output, interlaced ? info.height : 1), info);

    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    QRgb colours[256];
    for (int i = 0; i < 256; ++i) {
        const GifColorType c = i < map->ColorCount ? map->Colors[i] : GifColorType { 0, 0, 0 };
        colours[i] = i == file.Transparent() ? 0u : qRgb(c.Red, c.Green, c.Blue);
    }
    BoxScaler scaler(screen, output, info.hasAlpha ? SourceAlpha::Straight : SourceAlpha::None);
    std::vector<QRgb> row(static_cast<std::size_t>(screen.width()), 0u);
    const QRect shown = frame.intersected(QRect(QPoint(0, 0), screen));
    for (int y = 0; y < screen.height(); ++y)
        if (y < shown.top() || y > shown.bottom())
            scaler.Add(y, row.data(), screen.width());
    std::vector<GifPixelType> indices(static_cast<std::size_t>(frame.width()));
    for (int line = 0; line < frame.height(); ++line) {
        if (DGifGetLine(gif, indices.data(), frame.width()) == GIF_ERROR)
            file.Fail();
        const int y = frame.top() + (interlaced ? InterlacedRow(line, frame.height()) : line);
        if (y < shown.top() || y > shown.bottom())
            continue;
        for (int x = shown.left(); x <= shown.right(); ++x)
            row[static_cast<std::size_t>(x)] = colours[indices[static_cast<std::size_t>(x - frame.left())]];
        scaler.Add(y, row.data(), screen.width());
    }
    if (!scaler.Complete())
        RaiseCorrupt(kName, TranslatedText("Pictures", "the image data ends before the picture is full"));
    return scaler.Take();
}

} // namespace platform::codecs
