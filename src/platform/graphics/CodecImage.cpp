#include "CodecImage.h"
#include "CodecImage_p.h"

#include "CompactImage_p.h"
#include "DecodeAhead_p.h"
#include "FileSource_p.h"
#include "MemoryBudget_p.h"
#include "PicturePreparation_p.h"
#include "RasterDecoders_p.h"
#include "ThumbnailCache_p.h"
#include "Translation_p.h"
#include "ViewDecode_p.h"
#include "WorkerPool_p.h"

#include <QColorSpace>

#include <algorithm>
#include <atomic>
#include <utility>

namespace platform {

namespace {

std::atomic<long> g_thumbnailDrawDecodes { 0 };

// How much of a file is read for its header, in turn: enough for most pictures, then for one
// behind the largest metadata segment a JPEG may hold, then the whole file (a TIFF's header may
// lie at its end).
constexpr std::size_t kHeaderHeads[] = { 16 * 1024, 256 * 1024, std::string::npos };

// A quiet tone where a thumbnail still to be made will be.
void DrawPlaceholder(TCanvas* canvas, const TRect& rect)
{
    CanvasPainter p(*canvas);
    if (p.IsActive())
        p->fillRect(QRectF(ToQRect(rect)), QColor(0xE4, 0xE4, 0xE4));
}

// A broken picture: a pale ground crossed in red.
void DrawBroken(TCanvas* canvas, const TRect& rect)
{
    CanvasPainter p(*canvas);
    if (!p.IsActive())
        return;
    const QRectF area(ToQRect(rect));
    p->fillRect(area, QColor(0xF4, 0xEC, 0xEC));
    p->setPen(QPen(QColor(0xC0, 0x30, 0x30), 2));
    const QPointF centre = area.center();
    const double arm = std::min(area.width(), area.height()) / 6;
    p->drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
    p->drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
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
struct TRasterSource {
    // Empty when the picture came from bytes alone; they are then kept here.
    String file;
    TFileStamp stamp;
    std::shared_ptr<const std::string> bytes;
    int width = 0;
    int height = 0;
    // The failure to reach a changed or vanished file was reported.
    std::atomic<bool> reported { false };

    TRasterSource() = default;
    TRasterSource(const TRasterSource&) = delete;
    TRasterSource& operator=(const TRasterSource&) = delete;
    ~TRasterSource() { TMemoryBudget::Instance().Forget(this); }
};

namespace {

// Pictures larger than this take longer than a frame to decode for a view.
constexpr long long kQuickViewPixels = 4'000'000;

// A picture tagged with a colour profile is kept and shown in sRGB, as untagged ones are.
QImage DecodeInSrgb(
    const TRasterDecoders& decoders, bool forThumbnail, codecs::ByteSource& data, int minWidth, int minHeight)
{
    QImage image = (forThumbnail ? decoders.thumbnail : decoders.decode)(data, minWidth, minHeight);
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}

// A format read whole is read once for the decode and the header after it; one whose first bytes
// are no such picture is left to the decoder, which refuses it before reading on.
template <typename Use> auto WithInput(codecs::ByteSource& data, const TRasterDecoders& decoders, Use&& use)
{
    if (decoders.streamed || !decoders.headMatches(data.Head(16)))
        return use(data);
    std::string storage;
    codecs::MemorySource whole(data.Whole(storage));
    return use(whole);
}

// Runs use on the picture's data: the bytes it was loaded from, or its file when unchanged.
template <typename Use> auto WithData(const TRasterSource& source, Use&& use)
{
    if (source.bytes) {
        codecs::MemorySource data(*source.bytes);
        return use(static_cast<codecs::ByteSource&>(data));
    }
    TFileSource data(source.file);
    if (!(data.Stamp() == source.stamp))
        throw EFOpenError(platform::Format(
            TranslatedText("Files", "The file \"%s\" has changed since its picture was added"), source.file));
    return DecodeChecked(data, use);
}

// A decode of at least width x height: one held, or a new one at the scale that gives it, its
// working memory reserved first. Touches nothing but the source and the budget, so that a worker
// may run it.
QImage DecodeAtLeast(TRasterSource& source, const TRasterDecoders& decoders, int width, int height)
{
    QImage held = TMemoryBudget::Instance().Decode(&source);
    if (held.width() >= width && held.height() >= height)
        return held;
    QImage decoded = WithData(source, [&](codecs::ByteSource& data) {
        const TBudgetReservation reserved(DecodeNeed(data, decoders, width, height));
        return DecodeInSrgb(decoders, false, data, width, height);
    });
    TMemoryBudget::Instance().HoldDecode(&source, decoded);
    return decoded;
}

} // namespace

struct TCodecImage::Private {
    TCodecFormat format;
    const TRasterDecoders* decoders;
    std::shared_ptr<TRasterSource> source;
    TCompactImage thumbnail;
    // The thumbnail's pixels, decoded ahead of a drawing said to come.
    std::shared_ptr<TDecodeAhead> ahead;
    // The last drawing larger than a thumbnail, and the decode on its way for one.
    ScaledImageCache scaled;
    std::shared_ptr<TViewDecode> view;
    int lastDecodeWidth = 0;
    // Listed from its header, with the thumbnail still to come.
    TPendingThumbnail pending;
    // Why the thumbnail could not be made.
    String broken;

    explicit Private(TCodecFormat f)
        : format(f)
        , decoders(&DecodersOf(f))
    {
    }

    // Returns the decode the thumbnail was made from. Reserves its working memory first unless
    // the caller has.
    QImage Load(std::shared_ptr<TRasterSource> from, codecs::ByteSource& data, int drawWidth, int drawHeight,
        bool reserve);
    // What a thumbnail cache's entry for the file gives; the file is read when a drawing needs more.
    void LoadCached(std::shared_ptr<TRasterSource> from, thumbnails::TCachedThumbnail cached, int drawWidth,
        int drawHeight);
    void LoadFile(
        const String& file, const TDrawRequest& request, TFileStamp& stamp, bool& stamped, bool reserve);
    void LoadThroughThumbnailCache(
        const String& file, const TDrawRequest& request, TFileStamp& stamp, bool& stamped, bool reserve);
    QImage DecodeAtLeast(int width, int height);
    // The decode a view of width x height shows. That of a large picture shown in a widget is
    // made on a worker: null until it lands.
    QImage ViewPixels(QObject* shownIn, int width, int height);
    void RemakeThumbnail(int width, int height);
    // The thumbnail's pixels: decoded ahead when they are ready, else decoded now; none when it
    // does not decode.
    QImage ThumbnailPixels() const;
    long long LoadHeader(const String& file, const TDrawRequest& request);
};

QImage TCodecImage::Private::Load(std::shared_ptr<TRasterSource> from, codecs::ByteSource& data,
    int drawWidth, int drawHeight, bool reserve)
{
    const TBudgetReservation reserved(reserve ? DecodeNeed(data, *decoders, drawWidth, drawHeight) : 0);
    QSize size;
    // Damage is told by the decoders' own checks first.
    QImage decoded = WithInput(data, *decoders, [&](codecs::ByteSource& input) {
        QImage image = DecodeInSrgb(*decoders, true, input, drawWidth, drawHeight);
        size = decoders->size(input);
        return image;
    });
    const auto [width, height] = ThumbnailSize(decoded, drawWidth, drawHeight);
    TCompactImage made(ScaledSmooth(decoded, width, height));
    from->width = size.width();
    from->height = size.height();
    TMemoryBudget::Instance().HoldDecode(from.get(), decoded);
    source = std::move(from);
    thumbnail = std::move(made);
    scaled.Clear();
    lastDecodeWidth = decoded.width();
    return decoded;
}

void TCodecImage::Private::LoadCached(
    std::shared_ptr<TRasterSource> from, thumbnails::TCachedThumbnail cached, int drawWidth, int drawHeight)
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

void TCodecImage::Private::LoadFile(
    const String& file, const TDrawRequest& request, TFileStamp& stamp, bool& stamped, bool reserve)
{
    if (request.UseThumbnailCache) {
        LoadThroughThumbnailCache(file, request, stamp, stamped, reserve);
        return;
    }
    TFileSource data(file);
    stamp = data.Stamp();
    stamped = true;
    auto from = std::make_shared<TRasterSource>();
    from->file = file;
    from->stamp = stamp;
    DecodeChecked(data, [&](codecs::ByteSource& input) {
        return Load(std::move(from), input, request.Width, request.Height, reserve);
    });
}

// A current entry that covers the drawing makes the picture, and the file is read only when a
// drawing needs more. Without one the file loads as usual and its thumbnail is stored; a file that
// cannot be shown raises as usual.
void TCodecImage::Private::LoadThroughThumbnailCache(
    const String& file, const TDrawRequest& request, TFileStamp& stamp, bool& stamped, bool reserve)
{
    const int drawWidth = request.Width, drawHeight = request.Height;
    auto from = std::make_shared<TRasterSource>();
    from->file = file;
    // The thumbnail a drawing of a given size keeps is of that size: one kept in the cache serves it.
    const QSize kept = drawWidth > 0 && drawHeight > 0 ? QSize(drawWidth, drawHeight) : QSize();
    if (StampFile(file, from->stamp)) {
        if (auto cached = thumbnails::Lookup(file, from->stamp, drawWidth, drawHeight, kept)) {
            // An entry that does not tell the picture's size leaves it to the header.
            if (cached->width == 0) {
                TFileSource data(file);
                from->stamp = data.Stamp();
                const QSize size = DecodeChecked(data, decoders->size);
                cached->width = size.width();
                cached->height = size.height();
            }
            stamp = from->stamp;
            stamped = true;
            LoadCached(std::move(from), std::move(*cached), drawWidth, drawHeight);
            return;
        }
    }
    TFileSource data(file);
    stamp = from->stamp = data.Stamp();
    stamped = true;
    QImage decoded = DecodeChecked(data, [&](codecs::ByteSource& input) {
        return Load(std::move(from), input, drawWidth, drawHeight, reserve);
    });
    const int width = source->width, height = source->height;
    const auto need = thumbnails::StoreSourceSize(file, stamp, width, height, drawWidth, drawHeight);
    if (!need)
        return;
    if (decoded.width() < need->width() || decoded.height() < need->height())
        decoded = DecodeChecked(data, [&](codecs::ByteSource& input) {
            return DecodeInSrgb(*decoders, false, input, need->width(), need->height());
        });
    thumbnails::TKeptThumbnail keptThumbnail;
    if (kept.isValid())
        keptThumbnail = { std::string(thumbnail.Encoded()), kept };
    thumbnails::Store(file, stamp, decoded, width, height, drawWidth, drawHeight, keptThumbnail);
}

// One open for the size and the need: the need's head is the one the size read, held in the
// source's chunk.
long long TCodecImage::Private::LoadHeader(const String& file, const TDrawRequest& request)
{
    auto from = std::make_shared<TRasterSource>();
    from->file = file;
    TFileSource data(file);
    from->stamp = data.Stamp();
    QSize size;
    if (decoders->streamed) {
        // Read as far as the header lies.
        size = DecodeChecked(data, [&](codecs::ByteSource& input) { return decoders->size(input); });
    } else {
        for (const std::size_t headSize : kHeaderHeads) {
            // A whole file read for its header is held in the budget as every file read is.
            const TBudgetReservation reserved(headSize == std::string::npos ? data.Size() : 0);
            std::string storage;
            const std::string_view head
                = headSize == std::string::npos ? data.Whole(storage) : (storage = data.Head(headSize));
            codecs::MemorySource input(head);
            try {
                size = decoders->size(input);
                break;
            } catch (const EInvalidGraphic&) {
                if (static_cast<long long>(head.size()) >= data.Size())
                    throw;
            }
        }
    }
    from->width = size.width();
    from->height = size.height();
    source = std::move(from);
    thumbnail = TCompactImage();
    scaled.Clear();
    broken.clear();
    return Probe(data, *decoders, request);
}

QImage TCodecImage::Private::DecodeAtLeast(int width, int height)
{
    QImage decoded = platform::DecodeAtLeast(*source, *decoders, width, height);
    lastDecodeWidth = decoded.width();
    return decoded;
}

QImage TCodecImage::Private::ViewPixels(QObject* shownIn, int width, int height)
{
    if (view && !view->Decodes(width, height))
        view.reset();
    if (!view) {
        const QImage held = TMemoryBudget::Instance().Decode(source.get());
        const bool quick = (held.width() >= width && held.height() >= height)
            || static_cast<long long>(source->width) * source->height <= kQuickViewPixels;
        if (!shownIn || quick || TWorkerPool::Instance().ThreadCount() <= 0)
            return DecodeAtLeast(width, height);
        view = std::make_shared<TViewDecode>(
            [from = source, with = decoders, width, height] {
                return platform::DecodeAtLeast(*from, *with, width, height);
            },
            width, height);
    }
    // A drawing shown nowhere, into a bitmap, is never drawn again: it waits for nothing.
    if (!view->LandedOrTell(shownIn))
        return shownIn ? QImage() : DecodeAtLeast(width, height);
    QImage decoded = view->Pixels();
    lastDecodeWidth = decoded.width();
    view.reset();
    return decoded;
}

void TCodecImage::Private::RemakeThumbnail(int width, int height)
{
    QImage from;
    // A smaller one comes from the thumbnail kept, which the file's data gave at a larger size.
    if (thumbnail.Width() >= width && thumbnail.Height() >= height)
        from = ThumbnailPixels();
    if (from.isNull()) {
        try {
            from = DecodeAtLeast(width, height);
        } catch (const EFOpenError&) {
            // The strip goes on showing what it showed; the error is for the large view to tell.
            from = ThumbnailPixels();
        }
    }
    thumbnail = from.isNull() ? TCompactImage() : TCompactImage(ScaledSmooth(from, width, height));
}

QImage TCodecImage::Private::ThumbnailPixels() const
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

TCodecImage::TCodecImage(TCodecFormat Format)
    : FD(std::make_unique<Private>(Format))
{
}

TCodecImage::~TCodecImage() = default;

bool TCodecImage::Empty() const
{
    return !FD->source;
}

int TCodecImage::Width() const
{
    return FD->source ? FD->source->width : 0;
}

int TCodecImage::Height() const
{
    return FD->source ? FD->source->height : 0;
}

TCodecFormat TCodecImage::Format() const
{
    return FD->format;
}

bool TCodecImage::CornerColourTransparent() const
{
    return FD->format == cfBmp;
}

void TCodecImage::LoadFromFile(const String& FileName, const TDrawRequest& Request)
{
    TFileStamp stamp;
    bool stamped = false;
    FD->LoadFile(FileName, Request, stamp, stamped, true);
}

void TCodecImage::LoadFromBytes(std::shared_ptr<const std::string> Bytes)
{
    auto source = std::make_shared<TRasterSource>();
    source->bytes = Bytes;
    codecs::MemorySource data(*Bytes);
    FD->Load(std::move(source), data, 0, 0, true);
}

std::unique_ptr<TGraphic> TCodecImage::Clone() const
{
    auto copy = std::make_unique<TCodecImage>(FD->format);
    copy->Assign(this);
    return copy;
}

void TCodecImage::Assign(const TPersistent* Source)
{
    if (const auto* image = dynamic_cast<const TCodecImage*>(Source);
        image && image->FD->format == FD->format) {
        if (image != this) {
            *FD = *image->FD;
            // The copy is drawn wherever its new owner draws it.
            FD->ahead.reset();
            FD->view.reset();
        }
        return;
    }
    TGraphic::Assign(Source);
}

void TCodecImage::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    const QSize size = DeviceSize(*ACanvas, Rect);
    const int width = size.width(), height = size.height();
    if (Empty() || width <= 0 || height <= 0)
        return;
    if (FD->pending.Waiting()) {
        FD->pending.Drawn();
        DrawPlaceholder(ACanvas, Rect);
        return;
    }
    if (!FD->broken.empty()) {
        DrawBroken(ACanvas, Rect);
        // Told once, where the picture is looked at larger than a thumbnail.
        if (static_cast<long long>(width) * height > kMostThumbnailPixels
            && !FD->source->reported.exchange(true))
            throw EInvalidGraphic(FD->broken);
        return;
    }
    // The kept thumbnail is made anew at a thumbnail's size; a view is decoded for the occasion.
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
        const QImage decoded = FD->ViewPixels(TCanvas::Private::Of(*ACanvas).shownIn, width, height);
        if (decoded.isNull()) {
            // Until the decode lands, what is known of the picture, enlarged; never what the
            // canvas showed before.
            if (const QImage thumbnail = FD->ThumbnailPixels(); !thumbnail.isNull())
                DrawAt(ACanvas, Rect, ScaledSmooth(thumbnail, width, height));
            else
                DrawPlaceholder(ACanvas, Rect);
            return;
        }
        FD->scaled.Keep(ScaledSmooth(decoded, width, height));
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

void TCodecImage::PrepareDraw(int DeviceWidth, int DeviceHeight)
{
    if (FD->pending.Waiting()) {
        FD->pending.NearSight(true);
        return;
    }
    // Other sizes remake the thumbnail from the file's data first, which is the drawing's to do.
    if (DeviceWidth != FD->thumbnail.Width() || DeviceHeight != FD->thumbnail.Height())
        return;
    if (!FD->ahead || !FD->ahead->Decodes(FD->thumbnail))
        FD->ahead = std::make_shared<TDecodeAhead>(FD->thumbnail);
}

void TCodecImage::NotDrawnSoon()
{
    FD->pending.NearSight(false);
    FD->ahead.reset();
}

// --- thumbnails made later

TPendingThumbnail::TPendingThumbnail(std::weak_ptr<TThumbnailMaker> Maker, long long Ticket)
    : FMaker(std::move(Maker))
    , FTicket(Ticket)
{
}

TPendingThumbnail& TPendingThumbnail::operator=(const TPendingThumbnail& Other)
{
    if (&Other != this)
        Forget();
    return *this;
}

TPendingThumbnail::TPendingThumbnail(TPendingThumbnail&& Other) noexcept
    : FMaker(std::move(Other.FMaker))
    , FTicket(std::exchange(Other.FTicket, 0))
{
}

TPendingThumbnail& TPendingThumbnail::operator=(TPendingThumbnail&& Other) noexcept
{
    if (&Other != this) {
        Forget();
        FMaker = std::move(Other.FMaker);
        FTicket = std::exchange(Other.FTicket, 0);
    }
    return *this;
}

TPendingThumbnail::~TPendingThumbnail()
{
    Forget();
}

void TPendingThumbnail::NearSight(bool Near) const
{
    if (const auto maker = FMaker.lock(); maker && FTicket)
        maker->NearSight(FTicket, Near);
}

void TPendingThumbnail::Drawn() const
{
    if (const auto maker = FMaker.lock(); maker && FTicket)
        maker->Drawn(FTicket);
}

void TPendingThumbnail::Landed()
{
    FMaker.reset();
    FTicket = 0;
}

void TPendingThumbnail::Forget()
{
    if (const auto maker = FMaker.lock(); maker && FTicket)
        maker->Forget(FTicket);
    Landed();
}

// --- for the loaders and the checks

void TCodecImageAccess::LoadFile(
    TCodecImage& Image, const String& FileName, const TDrawRequest& Request, TFileStamp& Stamp, bool& Stamped)
{
    Image.FD->LoadFile(FileName, Request, Stamp, Stamped, false);
}

long long TCodecImageAccess::LoadHeader(
    TCodecImage& Image, const String& FileName, const TDrawRequest& Request)
{
    return Image.FD->LoadHeader(FileName, Request);
}

void TCodecImageAccess::SetPending(TCodecImage& Image, TPendingThumbnail Pending)
{
    Image.FD->pending = std::move(Pending);
}

void TCodecImageAccess::Land(TCodecImage& Image, TCodecImage& Made)
{
    TCodecImage::Private& into = *Image.FD;
    into.pending.Landed();
    into.source = std::move(Made.FD->source);
    into.thumbnail = std::move(Made.FD->thumbnail);
    into.lastDecodeWidth = Made.FD->lastDecodeWidth;
    into.scaled.Clear();
    into.ahead.reset();
}

void TCodecImageAccess::LandBroken(TCodecImage& Image, const String& Message)
{
    Image.FD->pending.Landed();
    Image.FD->broken = Message;
}

int TCodecImageAccess::LastDecodeWidth(const TCodecImage& Image)
{
    return Image.FD->lastDecodeWidth;
}

bool TCodecImageAccess::ViewDecodeOnItsWay(const TCodecImage& Image)
{
    return Image.FD->view != nullptr;
}

long ThumbnailDrawDecodeCount()
{
    return g_thumbnailDrawDecodes;
}

bool TCodecImageAccess::ThumbnailDecodedAhead(const TCodecImage& Image)
{
    const auto& ahead = Image.FD->ahead;
    return ahead && ahead->Decodes(Image.FD->thumbnail) && !ahead->Ready().isNull();
}

QSize TCodecImageAccess::ThumbnailSize(const TCodecImage& Image)
{
    return { Image.FD->thumbnail.Width(), Image.FD->thumbnail.Height() };
}

std::size_t TCodecImageAccess::ThumbnailBytes(const TCodecImage& Image)
{
    return Image.FD->thumbnail.EncodedSize();
}

} // namespace platform
