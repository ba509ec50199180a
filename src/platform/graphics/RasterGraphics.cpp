/*
 * Reads picture files whole and holds bitmaps and icons as QImages drawn scaled onto a canvas. A
 * load passes from the file through ReadRegularFile to the class's LoadFromBytes, whose decoded
 * image replaces the old one. Drawing first tries the scaled copy kept from the last draw and
 * scales the source again only when the size in device pixels differs. That copy is matched by
 * size alone, so whatever changes an image's pixels must also clear it.
 */
#include "FileSource_p.h"
#include "ImageCodecs_p.h"
#include "RasterGraphics_p.h"
#include "Translation_p.h"

namespace platform {

std::shared_ptr<const std::string> ReadRegularFile(const String& fileName, TFileStamp* stamp)
{
    TFileSource source(fileName);
    auto bytes = std::make_shared<std::string>();
    source.Whole(*bytes);
    // Taken from the same source after the read, so a read that throws leaves the caller's stamp
    // untouched.
    if (stamp)
        *stamp = source.Stamp();
    return bytes;
}

void TGraphic::LoadFromFile(const String& FileName, const TDrawRequest&)
{
    LoadFromBytes(ReadRegularFile(FileName));
}

// --- shared scaling

// Scaled to the device pixels the rectangle covers, so a high-density canvas shows every one.
void ScaledImageCache::Draw(TCanvas* canvas, const TRect& rect, const QImage& source)
{
    const QSize size = DeviceSize(*canvas, rect);
    FScaled = ScaledSmooth(source, size.width(), size.height());
    DrawKept(canvas, rect);
}

bool ScaledImageCache::DrawKept(TCanvas* canvas, const TRect& rect)
{
    if (FScaled.isNull() || FScaled.size() != DeviceSize(*canvas, rect))
        return false;
    CanvasPainter p(*canvas);
    if (p.IsActive())
        p->drawImage(QRectF(ToQRect(rect)), FScaled);
    // True even when the painter is inactive: the kept image fits, so the caller need not scale
    // again.
    return true;
}

// --- TBitmap

struct TBitmap::Private {
    QImage image;
    // The size asked for, in logical pixels; the image exists once both are positive.
    int width = 0;
    int height = 0;
    qreal ratio = 1.0;
    TCanvas canvas;
    ScaledImageCache scaled;

    // Takes a decoded image; its size and ratio become the bitmap's.
    void TakeImage(QImage decoded);
};

TBitmap::TBitmap()
    : FD(std::make_unique<Private>())
{
}

TBitmap::~TBitmap() = default;

bool TBitmap::Empty() const
{
    return FD->image.isNull();
}

int TBitmap::Width() const
{
    return FD->width;
}

int TBitmap::Height() const
{
    return FD->height;
}

namespace {

QImage Resized(const QImage& old, int width, int height, qreal ratio)
{
    // A bitmap given only its width so far has no image; the later SetHeight creates it, all
    // white.
    if (width <= 0 || height <= 0)
        return QImage();
    QImage image(ToDeviceRect(Rect(0, 0, width, height), ratio).size(), QImage::Format_RGB32);
    if (image.isNull())
        throw EOutOfResources(TranslatedText("Pictures", "Out of system resources"));
    // Set before the painter opens, so that it works in logical pixels and the old picture keeps
    // its logical size under a new ratio. Growing leaves white at the right and bottom, shrinking
    // crops there.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    if (!old.isNull()) {
        QPainter p(&image);
        p.drawImage(QPoint(0, 0), old);
    }
    return image;
}

} // namespace

void TBitmap::SetWidth(int Value)
{
    if (Value == FD->width)
        return;
    FD->width = Value;
    FD->image = Resized(FD->image, FD->width, FD->height, FD->ratio);
    FD->scaled.Clear();
}

void TBitmap::SetHeight(int Value)
{
    if (Value == FD->height)
        return;
    FD->height = Value;
    FD->image = Resized(FD->image, FD->width, FD->height, FD->ratio);
    FD->scaled.Clear();
}

double TBitmap::PixelRatio() const
{
    return FD->ratio;
}

void TBitmap::SetPixelRatio(double Value)
{
    if (Value == FD->ratio)
        return;
    FD->ratio = Value;
    FD->image = Resized(FD->image, FD->width, FD->height, FD->ratio);
    FD->scaled.Clear();
}

TCanvas* TBitmap::Canvas()
{
    // Drawing on the canvas will outdate the scaled copy. A Draw of this bitmap keeps a new one,
    // so ask for the canvas again before drawing on it further.
    FD->scaled.Clear();
    TCanvas::Private::Of(FD->canvas).Bind(&FD->image);
    return &FD->canvas;
}

void TBitmap::LoadFromBytes(std::shared_ptr<const std::string> Bytes)
{
    // Decoded in full before anything is replaced: if that throws, the bitmap keeps its old
    // picture.
    FD->TakeImage(codecs::DecodeBmp(*Bytes).convertToFormat(QImage::Format_RGB32));
}

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    auto copy = std::make_unique<TBitmap>();
    // QImage shares its pixels until one side writes to them, so the copy is cheap yet
    // independent.
    copy->FD->TakeImage(FD->image);
    return copy;
}

void TBitmap::Assign(const TPersistent* Source)
{
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
        FD->TakeImage(bitmap->FD->image);
        return;
    }
    TGraphic::Assign(Source);
}

void TBitmap::Private::TakeImage(QImage decoded)
{
    image = std::move(decoded);
    const QSizeF size = image.deviceIndependentSize();
    // An image of 201 x 100 pixels at ratio 2.0 measures 100.5 x 50 and becomes 100 x 50, the
    // fraction being cut off. A null image gives 0 x 0.
    width = static_cast<int>(size.width());
    height = static_cast<int>(size.height());
    ratio = image.isNull() ? 1.0 : image.devicePixelRatio();
    scaled.Clear();
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    if (!FD->scaled.DrawKept(ACanvas, Rect))
        FD->scaled.Draw(ACanvas, Rect, FD->image);
}

// --- TIcon

struct TIcon::Private {
    QImage image;
    ScaledImageCache scaled;
};

TIcon::TIcon()
    : FD(std::make_unique<Private>())
{
}

TIcon::~TIcon() = default;

bool TIcon::Empty() const
{
    return FD->image.isNull();
}

int TIcon::Width() const
{
    return FD->image.width();
}

int TIcon::Height() const
{
    return FD->image.height();
}

void TIcon::LoadFromBytes(std::shared_ptr<const std::string> Bytes)
{
    FD->image = codecs::DecodeIco(*Bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Without this, a draw at the previous size would still show the previous icon.
    FD->scaled.Clear();
}

std::unique_ptr<TGraphic> TIcon::Clone() const
{
    auto copy = std::make_unique<TIcon>();
    copy->FD->image = FD->image;
    return copy;
}

void TIcon::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    // Icons keep their transparency: scale with alpha, then blend onto the canvas.
    if (!FD->scaled.DrawKept(ACanvas, Rect))
        FD->scaled.Draw(ACanvas, Rect, FD->image);
}

} // namespace platform
