#include "ImageCodecs_p.h"
#include "RasterGraphics_p.h"
#include "Translation_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

// Files bigger than this are no pictures we can show.
constexpr off_t kMaxPictureFileSize = off_t(1) << 30;

[[noreturn]] void RaiseOpenError(const String& fileName, const String& reason)
{
    throw EFOpenError(Format(TranslatedText("Files", "Cannot open file \"%s\". %s"), fileName, reason));
}

// "scheme://...": what a drop passes on for a web address or a file on another host. As a
// relative path it could name some unrelated local file.
bool IsUrl(std::string_view name)
{
    const auto colon = name.find("://");
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

TFileStamp StampOf(const struct stat& info)
{
    return { info.st_dev, info.st_ino, info.st_size, info.st_mtim };
}

} // namespace

bool TFileStamp::operator==(const TFileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool StampFile(const String& fileName, TFileStamp& stamp)
{
    struct stat info { };
    if (::stat(fileName.c_str(), &info) != 0)
        return false;
    stamp = StampOf(info);
    return true;
}

namespace {

// What a reading thread keeps of its buffer between reads: enough for a phone's photograph. The
// budget does not see it, and every worker keeps one.
constexpr std::size_t kKeptReadBuffer = 4 << 20;

// Reads at most limit bytes into buffer, which only grows: the bytes are its first ones, the count
// is returned.
std::size_t ReadInto(
    const String& fileName, std::string& buffer, TFileStamp* stamp, std::size_t limit = std::string::npos)
{
    if (IsUrl(fileName))
        RaiseOpenError(fileName, TranslatedText("Files", "Not a local file"));
    // Non-blocking, so that a named pipe cannot block the open; a terminal named like a
    // picture must not become the program's controlling terminal either.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        RaiseOpenError(fileName, std::strerror(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer { fd };
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        RaiseOpenError(fileName, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        RaiseOpenError(fileName, TranslatedText("Files", "Not a regular file"));
    if (info.st_size > kMaxPictureFileSize)
        RaiseOpenError(fileName, TranslatedText("Files", "File too large"));
    if (stamp)
        *stamp = StampOf(info);
    const auto size = std::min(static_cast<std::size_t>(info.st_size), limit);
    if (buffer.size() < size)
        buffer.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer.data() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            RaiseOpenError(fileName, std::strerror(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace

std::shared_ptr<const std::string> ReadRegularFile(const String& fileName, TFileStamp* stamp)
{
    auto bytes = std::make_shared<std::string>();
    bytes->resize(ReadInto(fileName, *bytes, stamp));
    return bytes;
}

std::string ReadFileHead(const String& fileName, std::size_t size, TFileStamp& stamp)
{
    std::string head;
    head.resize(ReadInto(fileName, head, &stamp, size));
    return head;
}

namespace {

std::string& ThreadReadBuffer()
{
    thread_local std::string buffer;
    return buffer;
}

} // namespace

std::string_view ReadRegularFileReusing(const String& fileName, TFileStamp& stamp)
{
    TrimReadBuffer();
    std::string& buffer = ThreadReadBuffer();
    return std::string_view(buffer.data(), ReadInto(fileName, buffer, &stamp));
}

void TrimReadBuffer()
{
    std::string& buffer = ThreadReadBuffer();
    // Assigning an empty string would keep the storage.
    if (buffer.capacity() > kKeptReadBuffer)
        std::string().swap(buffer);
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
    if (width <= 0 || height <= 0)
        return QImage();
    QImage image(ToDeviceRect(Rect(0, 0, width, height), ratio).size(), QImage::Format_RGB32);
    if (image.isNull())
        throw EOutOfResources(TranslatedText("Pictures", "Out of system resources"));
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
    FD->scaled.Clear();
    TCanvas::Private::Of(FD->canvas).Bind(&FD->image);
    return &FD->canvas;
}

void TBitmap::LoadFromBytes(std::shared_ptr<const std::string> Bytes)
{
    FD->TakeImage(codecs::DecodeBmp(*Bytes).convertToFormat(QImage::Format_RGB32));
}

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    auto copy = std::make_unique<TBitmap>();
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
