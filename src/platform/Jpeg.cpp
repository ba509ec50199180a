#include "Jpeg.h"
#include "Jpeg_p.h"

#include "ImageCodecs_p.h"
#include "RasterGraphics_p.h"
#include "ThumbnailCache_p.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<long> g_decodeCount { 0 };

QImage CountedDecode(const std::string& bytes, int minWidth, int minHeight)
{
    ++g_decodeCount;
    return codecs::DecodeJpeg(bytes, minWidth, minHeight);
}
} // namespace

struct TJPEGImage::Private {
    std::shared_ptr<const std::string> bytes;
    int width = 0;
    int height = 0;
    int lastDecodeWidth = 0;
    // The smallest decode made when loading, until a drawing replaces it.
    QImage decoded;
    ScaledImageCache scaled;
    // The kept image was made ahead for one size rather than drawn: it stands in for the load's
    // decode at that size only, so other sizes are drawn as from a fresh load.
    bool keptAhead = false;
    // A picture made from a cached thumbnail reads its bytes from this version of this file, and
    // draws from the thumbnail up to the size it serves.
    String file;
    TFileStamp stamp;
    QSize decodedServes;

    // The file's bytes, read when a drawing first needs more than the cached thumbnail.
    const std::string& Bytes();
    void LoadThumbnail(
        const String& fileName, const TFileStamp& fileStamp, thumbnails::TCachedThumbnail cached);
    // The image a drawing at width x height shows, from the smallest source that is large enough.
    QImage ScaledTo(int width, int height);
};

const std::string& TJPEGImage::Private::Bytes()
{
    if (!bytes) {
        TFileStamp now;
        auto read = ReadRegularFile(file, &now);
        if (!(now == stamp))
            throw EInvalidGraphic(Format("\"%s\" has changed since it was loaded", file));
        bytes = std::move(read);
    }
    return *bytes;
}

void TJPEGImage::Private::LoadThumbnail(
    const String& fileName, const TFileStamp& fileStamp, thumbnails::TCachedThumbnail cached)
{
    bytes.reset();
    file = fileName;
    stamp = fileStamp;
    width = cached.width;
    height = cached.height;
    lastDecodeWidth = 0;
    decoded = std::move(cached.image);
    decodedServes = cached.serves;
    scaled.Clear();
    keptAhead = false;
}

QImage TJPEGImage::Private::ScaledTo(int width, int height)
{
    const QImage& kept = scaled.Kept();
    QImage from;
    // A decode of the whole picture is all there is, also when it is smaller than the drawing.
    const bool whole
        = !decoded.isNull() && decoded.width() == this->width && decoded.height() == this->height;
    const bool served
        = !decoded.isNull() && width <= decodedServes.width() && height <= decodedServes.height();
    if (whole || served || (decoded.width() >= width && decoded.height() >= height))
        from = decoded;
    else if (!keptAhead && kept.width() >= width && kept.height() >= height && kept.width() > 0)
        from = kept;
    else {
        from = CountedDecode(Bytes(), width, height);
        lastDecodeWidth = from.width();
    }
    decoded = QImage();
    decodedServes = QSize();
    keptAhead = false;
    return ScaledSmooth(from, width, height);
}

TJPEGImage::TJPEGImage()
    : FD(std::make_unique<Private>())
{
}

TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::Empty() const
{
    return !FD->bytes && FD->file.empty();
}

int TJPEGImage::Width() const
{
    return FD->width;
}

int TJPEGImage::Height() const
{
    return FD->height;
}

long TJPEGImage::DecodeCount()
{
    return g_decodeCount;
}

int TJPEGImage::LastDecodeWidth() const
{
    return FD->lastDecodeWidth;
}

void TJPEGImage::LoadFromBytes(std::shared_ptr<const std::string> Bytes)
{
    const codecs::ImageInfo info = codecs::ReadJpegInfo(*Bytes);
    QImage decoded = CountedDecode(*Bytes, 0, 0);
    FD->bytes = std::move(Bytes);
    FD->file.clear();
    FD->width = info.width;
    FD->height = info.height;
    FD->lastDecodeWidth = decoded.width();
    FD->decoded = std::move(decoded);
    FD->decodedServes = QSize();
    FD->scaled.Clear();
    FD->keptAhead = false;
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const
{
    auto copy = std::make_unique<TJPEGImage>();
    copy->Assign(this);
    return copy;
}

void TJPEGImage::Assign(const TPersistent* Source)
{
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Source)) {
        if (jpeg != this)
            *FD = *jpeg->FD;
        return;
    }
    TGraphic::Assign(Source);
}

void TJPEGImage::PrepareDraw(int Width, int Height)
{
    const QImage& kept = FD->scaled.Kept();
    if (Empty() || Width <= 0 || Height <= 0 || (kept.width() == Width && kept.height() == Height))
        return;
    FD->scaled.Keep(FD->ScaledTo(Width, Height));
    FD->keptAhead = true;
}

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    if (!FD->scaled.DrawKept(ACanvas, Rect)) {
        const QSize size = DeviceSize(*ACanvas, Rect);
        FD->scaled.Keep(FD->ScaledTo(size.width(), size.height()));
        FD->scaled.DrawKept(ACanvas, Rect);
    }
    FD->keptAhead = false;
}

void LoadJpegThroughThumbnailCache(TJPEGImage& Image, const String& FileName, int DrawWidth, int DrawHeight,
    TFileStamp* Stamp, bool* Stamped)
{
    TFileStamp stamp;
    const auto found = [&] {
        if (Stamp)
            *Stamp = stamp;
        if (Stamped)
            *Stamped = true;
    };
    if (StampFile(FileName, stamp)) {
        if (auto cached = thumbnails::Lookup(FileName, stamp, DrawWidth, DrawHeight)) {
            Image.FD->LoadThumbnail(FileName, stamp, std::move(*cached));
            found();
            return;
        }
    }
    std::shared_ptr<const std::string> bytes = ReadRegularFile(FileName, &stamp);
    found();
    try {
        Image.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic&) {
        // For the desktop's benefit; the error is still the user's to see.
        thumbnails::StoreFailure(FileName, stamp);
        throw;
    }
    TJPEGImage::Private& d = *Image.FD;
    const auto need = thumbnails::StoreSourceSize(FileName, stamp, d.width, d.height, DrawWidth, DrawHeight);
    if (!need)
        return;
    if (d.decoded.width() < need->width() || d.decoded.height() < need->height()) {
        // Kept in place of the smaller decode, so that a first drawing it covers needs no other.
        d.decoded = CountedDecode(*bytes, need->width(), need->height());
        d.lastDecodeWidth = d.decoded.width();
    }
    thumbnails::Store(FileName, stamp, d.decoded, d.width, d.height, DrawWidth, DrawHeight);
}

} // namespace platform
