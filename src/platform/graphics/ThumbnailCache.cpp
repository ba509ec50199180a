#include "ThumbnailCacheFolder_p.h"
#include "ThumbnailCacheKept_p.h"
#include "ThumbnailCache_p.h"

#include "ImageCodecs_p.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>

#include <unistd.h>

#include <charconv>
#include <string_view>
#include <vector>

namespace platform::thumbnails {

namespace {

const char* const kApplication = "miniaturas";
const char* const kUriKey = "Thumb::URI";
const char* const kMTimeKey = "Thumb::MTime";
const char* const kSizeKey = "Thumb::Size";
const char* const kWidthKey = "Thumb::Image::Width";
const char* const kHeightKey = "Thumb::Image::Height";

struct TEntryKind {
    const char* folder;
    int extent;
};
constexpr TEntryKind kNormal { "normal", kNormalExtent };
// Smallest first: a drawing is served by the first that holds it.
constexpr TEntryKind kKinds[]
    = { kNormal, { "large", kLargeExtent }, { "x-large", kXLargeExtent }, { "xx-large", kXXLargeExtent } };

// Four bytes a pixel and room for the keys, never below the bound of the smaller entries.
long long MaxEntryBytes(const TEntryKind& kind)
{
    return std::max(kMaxEntryBytes, 4LL * kind.extent * kind.extent + (1 << 16));
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// The path with "." and ".." resolved and no empty parts, links left as they are: the same file
// reached by two spellings has one entry.
String AbsolutePath(const String& file)
{
    String path = file;
    if (path.empty() || path.front() != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            path = String(cwd) + "/" + path;
    }
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part(path.data() + at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    String absolute;
    for (const std::string_view part : parts)
        absolute.append("/").append(part);
    return absolute.empty() ? "/" : absolute;
}

std::optional<long long> ParseInteger(const QString& text)
{
    const std::string digits = text.toStdString();
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A whole PNG whose declared size is within extent: checked before any decoding, so that a tiny
// entry cannot demand a huge image, and a cut-off one is not shown half grey.
bool SoundPng(std::string_view bytes, int extent)
{
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    static constexpr std::string_view kHeader("\0\0\0\x0dIHDR", 8);
    static constexpr std::string_view kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    if (bytes.size() < 33 + kEnd.size() || !bytes.starts_with(kSignature)
        || bytes.substr(8, kHeader.size()) != kHeader || !bytes.ends_with(kEnd))
        return false;
    const std::uint32_t width = BigEndian32(bytes, 16);
    const std::uint32_t height = BigEndian32(bytes, 20);
    return width >= 1 && height >= 1 && width <= std::uint32_t(extent) && height <= std::uint32_t(extent);
}

std::optional<std::string> EncodePng(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The image's text keys go into the file with it. It is in sRGB, which an untagged entry
    // means; the profile it may carry would only make libpng warn.
    QImage untagged = image;
    untagged.setColorSpace(QColorSpace());
    QImageWriter writer(&buffer, "png");
    if (!writer.write(untagged))
        return std::nullopt;
    return data.toStdString();
}

TVersion VersionOf(const String& file, const TFileStamp& stamp)
{
    return { FileUri(AbsolutePath(file)), static_cast<long long>(stamp.modified.tv_sec),
        static_cast<long long>(stamp.size) };
}

QString Text(const String& value)
{
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// What an entry says of the file and the picture, read before its pixels where it tells them
// there (as most programs write them), else after.
struct TEntryKeys {
    QString uri, mtime, size, width, height;
    template <typename F> static TEntryKeys Of(F&& text)
    {
        return { text(kUriKey), text(kMTimeKey), text(kSizeKey), text(kWidthKey), text(kHeightKey) };
    }
};

// Whether the entry is of this version of the file: its URI and modification time, and its file
// size when it gives one as a whole number (some programs write "12.3 kB", which says nothing sure).
bool OfVersion(const TEntryKeys& keys, const TVersion& version)
{
    // A URI is ASCII, so it compares as text.
    if (keys.uri != Text(version.uri) || ParseInteger(keys.mtime) != version.mtime)
        return false;
    const auto size = ParseInteger(keys.size);
    return !size || *size == version.size;
}

// The picture's size as the entry tells it, 0 x 0 when it does not: even an entry smaller than
// its box may be of a larger picture, scaled by another program's rounding. None when the entry
// contradicts itself.
std::optional<QSize> PictureSize(const TEntryKeys& keys, QSize entry)
{
    const auto width = ParseInteger(keys.width);
    const auto height = ParseInteger(keys.height);
    if (!width || !height)
        return QSize(0, 0);
    if (*width < entry.width() || *height < entry.height() || *width > codecs::kMaxImageDimension
        || *height > codecs::kMaxImageDimension)
        return std::nullopt;
    return QSize(static_cast<int>(*width), static_cast<int>(*height));
}

// The picture's size (0 x 0 when unknown) when the entry of that size holds this version of the
// file and stands in for a drawing of minWidth x minHeight; none otherwise.
std::optional<QSize> Usable(const TEntryKeys& keys, QSize entry, const TEntryKind& kind,
    const TVersion& version, int minWidth, int minHeight)
{
    if (!OfVersion(keys, version))
        return std::nullopt;
    const auto picture = PictureSize(keys, entry);
    if (!picture || (entry != *picture && (minWidth > kind.extent || minHeight > kind.extent)))
        return std::nullopt;
    return picture;
}

// The bytes of the kind's entry for the version when it is a whole PNG within the kind's box.
std::optional<std::string> SoundEntryBytes(const TEntryKind& kind, const TVersion& version)
{
    const auto folder = TCacheFolder::Open({ kind.folder }, false);
    auto bytes = folder ? folder->Read(EntryName(version.uri), MaxEntryBytes(kind)) : std::nullopt;
    if (!bytes || !SoundPng(*bytes, kind.extent))
        return std::nullopt;
    return bytes;
}

struct TDecodedEntry {
    QImage image;
    TEntryKeys keys;
};

// The entry's pixels and keys; none when its keys, read first, are of another version (its
// pixels are then not decoded) or it does not decode.
std::optional<TDecodedEntry> Decode(const std::string& bytes, const TVersion& version)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "png");
    TEntryKeys keys = TEntryKeys::Of([&](const char* key) { return reader.text(key); });
    if (!keys.uri.isEmpty() && !OfVersion(keys, version))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    if (keys.uri.isEmpty())
        keys = TEntryKeys::Of([&](const char* key) { return image.text(key); });
    return TDecodedEntry { std::move(image), std::move(keys) };
}

std::optional<TCachedThumbnail> LookupIn(
    const TEntryKind& kind, const TVersion& version, int minWidth, int minHeight, QSize keptSize = {})
{
    const auto bytes = SoundEntryBytes(kind, version);
    if (!bytes)
        return std::nullopt;
    // Exactly the thumbnail wanted: whatever the entry's box, it serves the drawing.
    if (auto found = keptSize.isEmpty() ? std::nullopt : FindKept(*bytes, version, keptSize))
        return TCachedThumbnail { {}, std::move(found->kept), found->picture.width(), found->picture.height(),
            found->kept.size };
    auto entry = Decode(*bytes, version);
    const auto picture
        = entry ? Usable(entry->keys, entry->image.size(), kind, version, minWidth, minHeight) : std::nullopt;
    if (!picture)
        return std::nullopt;
    QImage& image = entry->image;
    const bool whole = image.size() == *picture;
    // A copy of the pixels: the image must not refer to the bytes about to go.
    image = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.detach();
    return TCachedThumbnail { std::move(image), {}, picture->width(), picture->height(),
        whole ? QSize(kWholePicture, kWholePicture) : QSize(kind.extent, kind.extent) };
}

// Whether the kind's entry is a sound one of this version, whoever made it and whatever drawing
// it serves: such an entry is not replaced.
bool HasValidEntry(const TEntryKind& kind, const TVersion& version)
{
    const auto bytes = SoundEntryBytes(kind, version);
    const auto entry = bytes ? Decode(*bytes, version) : std::nullopt;
    return entry && OfVersion(entry->keys, version) && PictureSize(entry->keys, entry->image.size());
}

// The entry a drawing of minWidth x minHeight of the picture is served by, beside the normal one:
// none when the normal one is the whole picture or is enough, or when no entry is large enough.
const TEntryKind* DrawingKind(int width, int height, int minWidth, int minHeight)
{
    if (EntrySize(width, height, kNormalExtent) == QSize(width, height))
        return nullptr;
    const int longest = std::max(minWidth, minHeight);
    for (const TEntryKind& kind : kKinds)
        if (longest <= kind.extent)
            return kind.extent == kNormalExtent ? nullptr : &kind;
    return nullptr;
}

// The entries a store of the version would write, smallest first: those without a valid entry.
std::vector<TEntryKind> MissingKinds(
    const TVersion& version, int width, int height, int minWidth, int minHeight)
{
    std::vector<TEntryKind> missing;
    if (!HasValidEntry(kNormal, version))
        missing.push_back(kNormal);
    if (const TEntryKind* kind = DrawingKind(width, height, minWidth, minHeight);
        kind && !HasValidEntry(*kind, version))
        missing.push_back(*kind);
    return missing;
}

bool Writable(const TEntryKind& kind)
{
    const auto folder = TCacheFolder::Open({ kind.folder }, true);
    return folder && folder->Writable();
}

void SetKeys(QImage& entry, const TVersion& version)
{
    entry.setText(kUriKey, Text(version.uri));
    entry.setText(kMTimeKey, QString::number(version.mtime));
    entry.setText("Software", kApplication);
}

bool StoreIn(const TEntryKind& kind, const TVersion& version, const QImage& image, int width, int height,
    const TKeptThumbnail& kept)
{
    const QSize size = EntrySize(width, height, kind.extent);
    if (image.width() < size.width() || image.height() < size.height())
        return false;
    QImage entry
        = image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    SetKeys(entry, version);
    entry.setText(kSizeKey, QString::number(version.size));
    entry.setText(kWidthKey, QString::number(width));
    entry.setText(kHeightKey, QString::number(height));
    const auto folder = TCacheFolder::Open({ kind.folder }, true);
    auto bytes = EncodePng(entry);
    if (bytes && !kept.jpeg.empty()) {
        std::string withKept = WithKept(*bytes, version, QSize(width, height), kept);
        // An entry too big to be read again would lose its pixels too.
        if (static_cast<long long>(withKept.size()) <= MaxEntryBytes(kind))
            bytes = std::move(withKept);
    }
    return folder && bytes && folder->Write(EntryName(version.uri), *bytes);
}

} // namespace

String FileUri(const String& absolutePath)
{
    static const char* const kHex = "0123456789ABCDEF";
    String uri = "file://";
    for (const char c : absolutePath) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte) || byte == '/')
            uri += c;
        else
            uri.append({ '%', kHex[byte >> 4], kHex[byte & 15] });
    }
    return uri;
}

String EntryName(const String& uri)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(uri.data(), static_cast<qsizetype>(uri.size())), QCryptographicHash::Md5);
    return digest.toHex().toStdString() + ".png";
}

QSize EntrySize(int width, int height, int extent)
{
    const int longest = std::max(width, height);
    if (longest <= extent)
        return { width, height };
    // Rounded, and never below one pixel for a very narrow picture.
    const auto scaled = [&](int side) {
        return std::max(1, static_cast<int>((static_cast<long long>(side) * extent + longest / 2) / longest));
    };
    return { scaled(width), scaled(height) };
}

std::optional<TCachedThumbnail> Lookup(
    const String& file, const TFileStamp& stamp, int minWidth, int minHeight, QSize keptSize)
{
    const TVersion version = VersionOf(file, stamp);
    // Any entry may be of the whole picture, which serves every drawing.
    for (const TEntryKind& kind : kKinds)
        if (auto found = LookupIn(kind, version, minWidth, minHeight, keptSize))
            return found;
    return std::nullopt;
}

std::optional<QSize> StoreSourceSize(
    const String& file, const TFileStamp& stamp, int width, int height, int minWidth, int minHeight)
{
    std::vector<TEntryKind> missing
        = MissingKinds(VersionOf(file, stamp), width, height, minWidth, minHeight);
    // A read-only cache asks for no decode that could not be stored.
    std::erase_if(missing, [](const TEntryKind& kind) { return !Writable(kind); });
    if (missing.empty())
        return std::nullopt;
    return EntrySize(width, height, missing.back().extent);
}

bool Store(const String& file, const TFileStamp& stamp, const QImage& image, int width, int height,
    int minWidth, int minHeight, const TKeptThumbnail& kept)
{
    const TVersion version = VersionOf(file, stamp);
    bool stored = true;
    for (const TEntryKind& kind : MissingKinds(version, width, height, minWidth, minHeight))
        stored = StoreIn(kind, version, image, width, height, kept) && stored;
    return stored;
}

} // namespace platform::thumbnails
