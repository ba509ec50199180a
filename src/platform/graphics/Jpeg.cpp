#include "Jpeg.h"
#include "Jpeg_p.h"

#include "CompactImage_p.h"
#include "DecodeAhead_p.h"
#include "ImageCodecs_p.h"
#include "MemoryBudget_p.h"
#include "RasterGraphics_p.h"
#include "ThumbnailCache_p.h"

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

std::atomic<long> g_decodeCount { 0 };
std::atomic<long> g_thumbnailDrawDecodes { 0 };

// A thumbnail loaded without a size to draw at fits in this square.
constexpr int kDefaultThumbnailSide = 128;
// Drawings up to this many pixels are thumbnails: the kept one is made anew at their size.
// Larger ones are views, decoded for the occasion.
constexpr long long kMostThumbnailPixels = 256 * 256;

QImage CountedDecode(std::string_view bytes, int minWidth, int minHeight)
{
    ++g_decodeCount;
    return codecs::DecodeJpeg(bytes, minWidth, minHeight);
}

// Draws an image of rect's device size over rect.
void DrawAt(TCanvas* canvas, const TRect& rect, const QImage& image)
{
    CanvasPainter p(*canvas);
    if (p.IsActive())
        p->drawImage(QRectF(ToQRect(rect)), image);
}

// The thumbnail's size for drawings of drawWidth x drawHeight; without one, the image's shape
// within the default square.
std::pair<int, int> ThumbnailSize(const QImage& decoded, int drawWidth, int drawHeight)
{
    if (drawWidth > 0 && drawHeight > 0)
        return { drawWidth, drawHeight };
    const double scale = std::min(1.0,
        std::min(double(kDefaultThumbnailSide) / decoded.width(),
            double(kDefaultThumbnailSide) / decoded.height()));
    return { std::max(1, int(decoded.width() * scale + 0.5)),
        std::max(1, int(decoded.height() * scale + 0.5)) };
}

} // namespace

// What copies of one loaded picture share: where its data is and what is known of it.
struct TJpegSource {
    // Empty when the picture came from bytes alone; they are then kept here.
    String file;
    TFileStamp stamp;
    std::shared_ptr<const std::string> bytes;
    int width = 0;
    int height = 0;
    // The failure to reach a changed or vanished file was reported.
    std::atomic<bool> reported { false };

    TJpegSource() = default;
    TJpegSource(const TJpegSource&) = delete;
    TJpegSource& operator=(const TJpegSource&) = delete;
    ~TJpegSource() { TMemoryBudget::Instance().Forget(this); }
};

namespace {

// The one place a file's thumbnail image is made, at least minWidth x minHeight. The file's
// identity (path and stamp) names what Bytes hold, for a cache of thumbnails keyed by it.
QImage MakeFileThumbnail(
    [[maybe_unused]] const TJpegSource& file, std::string_view bytes, int minWidth, int minHeight)
{
    ++g_decodeCount;
    return codecs::DecodeJpegThumbnail(bytes, minWidth, minHeight).image;
}

} // namespace

struct TJPEGImage::Private {
    std::shared_ptr<TJpegSource> source;
    TCompactImage thumbnail;
    // The thumbnail's pixels, decoded ahead of a drawing said to come.
    std::shared_ptr<TDecodeAhead> ahead;
    // The last drawing larger than a thumbnail.
    ScaledImageCache scaled;
    int lastDecodeWidth = 0;

    // Returns the decode the thumbnail was made from.
    QImage Load(std::shared_ptr<TJpegSource> from, std::string_view bytes, int drawWidth, int drawHeight);
    // What a thumbnail cache's entry for the file gives; the file is read when a drawing needs more.
    void LoadCached(std::shared_ptr<TJpegSource> from, thumbnails::TCachedThumbnail cached, int drawWidth,
        int drawHeight);
    // The picture's bytes as loaded: kept, held, or read again from an unchanged file.
    std::shared_ptr<const std::string> Bytes() const;
    // A decode of at least width x height: one held, or a new one at the scale that gives it.
    QImage DecodeAtLeast(int width, int height);
    void RemakeThumbnail(int width, int height);
    // The thumbnail's pixels: decoded ahead when they are ready, else decoded now; none when it
    // does not decode.
    QImage ThumbnailPixels() const;
};

QImage TJPEGImage::Private::Load(
    std::shared_ptr<TJpegSource> from, std::string_view bytes, int drawWidth, int drawHeight)
{
    const codecs::ImageInfo info = codecs::ReadJpegInfo(bytes);
    QImage decoded = MakeFileThumbnail(*from, bytes, drawWidth, drawHeight);
    const auto [width, height] = ThumbnailSize(decoded, drawWidth, drawHeight);
    TCompactImage made(ScaledSmooth(decoded, width, height));
    from->width = info.width;
    from->height = info.height;
    TMemoryBudget::Instance().HoldDecode(from.get(), decoded);
    source = std::move(from);
    thumbnail = std::move(made);
    scaled.Clear();
    lastDecodeWidth = decoded.width();
    return decoded;
}

void TJPEGImage::Private::LoadCached(
    std::shared_ptr<TJpegSource> from, thumbnails::TCachedThumbnail cached, int drawWidth, int drawHeight)
{
    TCompactImage made;
    if (cached.image.isNull()) {
        // The kept thumbnail itself, of the size asked for.
        const QSize size = cached.kept.size;
        made = TCompactImage(std::move(cached.kept.jpeg), size.width(), size.height());
    } else {
        const auto [width, height] = ThumbnailSize(cached.image, drawWidth, drawHeight);
        made = TCompactImage(ScaledSmooth(cached.image, width, height));
        TMemoryBudget::Instance().HoldDecode(from.get(), cached.image);
    }
    from->width = cached.width;
    from->height = cached.height;
    source = std::move(from);
    thumbnail = std::move(made);
    scaled.Clear();
    lastDecodeWidth = 0;
}

std::shared_ptr<const std::string> TJPEGImage::Private::Bytes() const
{
    if (source->bytes)
        return source->bytes;
    if (auto held = TMemoryBudget::Instance().Bytes(source.get()))
        return held;
    TFileStamp now;
    auto bytes = ReadRegularFile(source->file, &now);
    if (!(now == source->stamp))
        throw EFOpenError(Format("The file \"%s\" has changed since its picture was added", source->file));
    TMemoryBudget::Instance().HoldBytes(source.get(), bytes);
    return bytes;
}

QImage TJPEGImage::Private::DecodeAtLeast(int width, int height)
{
    QImage held = TMemoryBudget::Instance().Decode(source.get());
    if (held.width() >= width && held.height() >= height)
        return held;
    const QImage decoded = CountedDecode(*Bytes(), width, height);
    lastDecodeWidth = decoded.width();
    TMemoryBudget::Instance().HoldDecode(source.get(), decoded);
    return decoded;
}

void TJPEGImage::Private::RemakeThumbnail(int width, int height)
{
    QImage from;
    try {
        from = DecodeAtLeast(width, height);
    } catch (const EFOpenError&) {
        // The strip goes on showing what it showed; the error is for the large view to tell.
        from = ThumbnailPixels();
    }
    thumbnail = from.isNull() ? TCompactImage() : TCompactImage(ScaledSmooth(from, width, height));
}

QImage TJPEGImage::Private::ThumbnailPixels() const
{
    if (ahead && ahead->Decodes(thumbnail))
        if (QImage ready = ahead->Ready(); !ready.isNull())
            return ready;
    ++g_thumbnailDrawDecodes;
    try {
        return thumbnail.Image();
    } catch (const EInvalidGraphic&) {
        return {};
    }
}

TJPEGImage::TJPEGImage()
    : FD(std::make_unique<Private>())
{
}

TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::Empty() const
{
    return !FD->source;
}

int TJPEGImage::Width() const
{
    return FD->source ? FD->source->width : 0;
}

int TJPEGImage::Height() const
{
    return FD->source ? FD->source->height : 0;
}

long JpegDecodeCount()
{
    return g_decodeCount;
}

int LastDecodeWidth(const TJPEGImage& Image)
{
    return Image.FD->lastDecodeWidth;
}

long ThumbnailDrawDecodeCount()
{
    return g_thumbnailDrawDecodes;
}

bool ThumbnailDecodedAhead(const TJPEGImage& Image)
{
    const auto& ahead = Image.FD->ahead;
    return ahead && ahead->Decodes(Image.FD->thumbnail) && !ahead->Ready().isNull();
}

int TJPEGImage::ThumbnailWidth() const
{
    return FD->thumbnail.Width();
}

int TJPEGImage::ThumbnailHeight() const
{
    return FD->thumbnail.Height();
}

std::size_t TJPEGImage::ThumbnailBytes() const
{
    return FD->thumbnail.EncodedSize();
}

void TJPEGImage::LoadFromFile(const String& FileName, int DrawWidth, int DrawHeight)
{
    TFileStamp stamp;
    const std::string_view bytes = ReadRegularFileReusing(FileName, stamp);
    LoadFileBytes(FileName, stamp, bytes, DrawWidth, DrawHeight);
}

void TJPEGImage::LoadFileBytes(
    const String& FileName, const TFileStamp& Stamp, std::string_view Bytes, int DrawWidth, int DrawHeight)
{
    auto source = std::make_shared<TJpegSource>();
    source->file = FileName;
    source->stamp = Stamp;
    FD->Load(std::move(source), Bytes, DrawWidth, DrawHeight);
}

void TJPEGImage::LoadFromBytes(std::shared_ptr<const std::string> Bytes)
{
    auto source = std::make_shared<TJpegSource>();
    source->bytes = Bytes;
    FD->Load(std::move(source), *Bytes, 0, 0);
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
        if (jpeg != this) {
            *FD = *jpeg->FD;
            // The copy is drawn wherever its new owner draws it.
            FD->ahead.reset();
        }
        return;
    }
    TGraphic::Assign(Source);
}

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    const QSize size = DeviceSize(*ACanvas, Rect);
    const int width = size.width(), height = size.height();
    if (Empty() || width <= 0 || height <= 0)
        return;
    if (static_cast<long long>(width) * height <= kMostThumbnailPixels) {
        if (width != FD->thumbnail.Width() || height != FD->thumbnail.Height())
            FD->RemakeThumbnail(width, height);
        QImage pixels = FD->ThumbnailPixels();
        // One taken from a cache entry was checked no further than its header when it came.
        if (pixels.isNull()) {
            FD->RemakeThumbnail(width, height);
            pixels = FD->ThumbnailPixels();
        }
        DrawAt(ACanvas, Rect, pixels);
        return;
    }
    if (FD->scaled.DrawKept(ACanvas, Rect))
        return;
    try {
        FD->scaled.Keep(ScaledSmooth(FD->DecodeAtLeast(width, height), width, height));
    } catch (const EFOpenError&) {
        // The file vanished or changed. Never another picture: what is known of this one,
        // enlarged, and the error once.
        FD->scaled.Keep(ScaledSmooth(FD->ThumbnailPixels(), width, height));
        FD->scaled.DrawKept(ACanvas, Rect);
        if (!FD->source->reported.exchange(true))
            throw;
        return;
    }
    FD->scaled.DrawKept(ACanvas, Rect);
}

void TJPEGImage::PrepareDraw(int DeviceWidth, int DeviceHeight)
{
    // Other sizes remake the thumbnail from the file's data first, which is the drawing's to do.
    if (DeviceWidth != FD->thumbnail.Width() || DeviceHeight != FD->thumbnail.Height())
        return;
    if (!FD->ahead || !FD->ahead->Decodes(FD->thumbnail))
        FD->ahead = std::make_shared<TDecodeAhead>(FD->thumbnail);
}

void TJPEGImage::NotDrawnSoon()
{
    FD->ahead.reset();
}

void LoadJpegThroughThumbnailCache(TJPEGImage& Image, const String& FileName, int DrawWidth, int DrawHeight,
    TFileStamp* Stamp, bool* Stamped)
{
    auto source = std::make_shared<TJpegSource>();
    source->file = FileName;
    // The thumbnail a drawing of a given size keeps is of that size: one kept in the cache serves it.
    const QSize kept = DrawWidth > 0 && DrawHeight > 0 ? QSize(DrawWidth, DrawHeight) : QSize();
    const auto found = [&] {
        if (Stamp)
            *Stamp = source->stamp;
        if (Stamped)
            *Stamped = true;
    };
    if (StampFile(FileName, source->stamp)) {
        if (auto cached = thumbnails::Lookup(FileName, source->stamp, DrawWidth, DrawHeight, kept)) {
            // An entry that does not tell the picture's size leaves it to the header.
            if (cached->width == 0) {
                const codecs::ImageInfo info
                    = codecs::ReadJpegInfo(ReadRegularFileReusing(FileName, source->stamp));
                cached->width = info.width;
                cached->height = info.height;
            }
            found();
            Image.FD->LoadCached(std::move(source), std::move(*cached), DrawWidth, DrawHeight);
            return;
        }
    }
    const std::string_view bytes = ReadRegularFileReusing(FileName, source->stamp);
    found();
    const TFileStamp stamp = source->stamp;
    QImage decoded = Image.FD->Load(std::move(source), bytes, DrawWidth, DrawHeight);
    const int width = Image.Width(), height = Image.Height();
    const auto need = thumbnails::StoreSourceSize(FileName, stamp, width, height, DrawWidth, DrawHeight);
    if (!need)
        return;
    if (decoded.width() < need->width() || decoded.height() < need->height())
        decoded = CountedDecode(bytes, need->width(), need->height());
    thumbnails::TKeptThumbnail thumbnail;
    if (kept.isValid())
        thumbnail = { std::string(Image.FD->thumbnail.Encoded()), kept };
    thumbnails::Store(FileName, stamp, decoded, width, height, DrawWidth, DrawHeight, thumbnail);
}

} // namespace platform
