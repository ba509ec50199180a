#include "JpegMarkers_p.h"

#include "ImageHeaderFields_p.h"

#include <cstring>

namespace platform::codecs {

namespace {

constexpr unsigned char kApp1 = 0xE1;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kEndOfImage = 0xD9;
// The size is given because the literal holds zero bytes; without it the view would end before the
// first of them.
constexpr std::string_view kExifIdentifier { "Exif\0\0", 6 };

bool IsStartOfFrame(unsigned char marker)
{
    // SOF0..SOF15 share C0..CF with DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsProgressiveFrame(unsigned char marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// No length field follows these markers, so reading one would take unrelated bytes for a length
// and jump to a wrong place.
bool IsStandaloneMarker(unsigned char marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

[[noreturn]] void FailTruncatedHeader()
{
    throw EInvalidGraphic(TranslatedText("Pictures", "JPEG header is truncated"));
}
[[noreturn]] void FailCorruptHeader()
{
    throw EInvalidGraphic(TranslatedText("Pictures", "JPEG header is corrupt"));
}

// A segment's data, when it is an EXIF segment that lies whole within the bytes.
std::string_view ExifData(std::string_view bytes, unsigned char marker, std::size_t at, std::size_t length)
{
    if (marker != kApp1 || at + length > bytes.size())
        return {};
    const std::string_view data = bytes.substr(at + 2, length - 2);
    return data.starts_with(kExifIdentifier) ? data.substr(kExifIdentifier.size()) : std::string_view {};
}

} // namespace

JpegHeader ReadJpegHeader(std::string_view bytes)
{
    if (bytes.size() < 2 || ByteAt(bytes, 0) != 0xFF || ByteAt(bytes, 1) != 0xD8)
        throw EInvalidGraphic(TranslatedText("Pictures", "Invalid JPEG image"));
    JpegHeader header {};
    std::size_t at = 2;
    for (;;) {
        if (at >= bytes.size())
            FailTruncatedHeader();
        if (ByteAt(bytes, at) != 0xFF)
            FailCorruptHeader();
        while (at < bytes.size() && ByteAt(bytes, at) == 0xFF)
            ++at; // fill bytes
        if (at >= bytes.size())
            FailTruncatedHeader();
        const unsigned char marker = ByteAt(bytes, at++);
        if (IsStandaloneMarker(marker))
            continue;
        if (marker == 0x00 || marker == 0xD8 || marker == kEndOfImage || marker == kStartOfScan)
            FailCorruptHeader(); // no frame before the image data
        if (at + 2 > bytes.size())
            FailTruncatedHeader();
        const std::size_t length = ReadBigEndian16(bytes, at);
        if (length < 2)
            FailCorruptHeader();
        if (IsStartOfFrame(marker)) {
            // precision, height, width, component count
            if (length < 8)
                FailCorruptHeader();
            if (at + 8 > bytes.size())
                FailTruncatedHeader();
            const int height = static_cast<int>(ReadBigEndian16(bytes, at + 3));
            const int width = static_cast<int>(ReadBigEndian16(bytes, at + 5));
            CheckImageSize("JPEG", width, height, kMaxJpegPixels);
            header.stored = { width, height, IsProgressiveFrame(marker), ByteAt(bytes, at + 7) };
            return header;
        }
        if (header.exif.empty())
            header.exif = ExifData(bytes, marker, at, length);
        at += length;
    }
}

namespace {

// The source read ahead a chunk at a time, byte by byte for the walk.
class Cursor {
public:
    explicit Cursor(ByteSource& source)
        : FSource(source)
    {
        FSource.Seek(0);
    }
    long long Position() const { return FStart + static_cast<long long>(FAt); }
    // The next byte, or -1 at the end.
    int Next()
    {
        if (FAt == FFill && !Refill())
            return -1;
        return static_cast<unsigned char>(FBuffer[FAt++]);
    }
    // Forward or back; within what was read ahead, nothing is read again.
    void Skip(long long count)
    {
        const long long target = Position() + count;
        if (target >= FStart && target <= FStart + static_cast<long long>(FFill)) {
            FAt = static_cast<std::size_t>(target - FStart);
            return;
        }
        FSource.Seek(target);
        FStart = FSource.Position();
        FAt = FFill = 0;
    }
    // Skips to the next 0xFF; false at the end.
    bool SeekMarkerByte()
    {
        for (;;) {
            const void* found = std::memchr(FBuffer + FAt, 0xFF, FFill - FAt);
            if (found) {
                FAt = static_cast<std::size_t>(static_cast<const char*>(found) - FBuffer);
                return true;
            }
            FAt = FFill;
            if (!Refill())
                return false;
        }
    }

private:
    bool Refill()
    {
        FStart = Position();
        FSource.Seek(FStart);
        FAt = 0;
        FFill = FSource.Read(FBuffer, sizeof FBuffer);
        return FFill > 0;
    }

    ByteSource& FSource;
    char FBuffer[16 * 1024];
    long long FStart = 0;
    std::size_t FAt = 0;
    std::size_t FFill = 0;
};

// The end of a scan's entropy-coded data: the next marker other than a stuffed zero or a
// restart marker, or the end of the data. Leaves the cursor on the marker's 0xFF.
void SkipEntropyData(Cursor& cursor)
{
    while (cursor.SeekMarkerByte()) {
        const long long marker = cursor.Position();
        cursor.Next();
        const int next = cursor.Next();
        if (next < 0)
            return;
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
            continue;
        // A second 0xFF may begin the marker; any other is the marker, left for the walk.
        cursor.Skip(marker + (next == 0xFF ? 1 : 0) - cursor.Position());
        if (next != 0xFF)
            return;
    }
}

} // namespace

bool ReachesEndMarker(ByteSource& source)
{
    Cursor cursor(source);
    cursor.Skip(2);
    int byte = cursor.Next();
    while (byte == 0xFF) {
        while (byte == 0xFF)
            byte = cursor.Next();
        if (byte < 0)
            break;
        const unsigned char marker = static_cast<unsigned char>(byte);
        if (marker == kEndOfImage)
            return true;
        if (!IsStandaloneMarker(marker)) {
            const int high = cursor.Next();
            const int low = cursor.Next();
            if (low < 0 || (high << 8 | low) < 2)
                break;
            cursor.Skip((high << 8 | low) - 2);
            if (marker == kStartOfScan)
                SkipEntropyData(cursor);
        }
        byte = cursor.Next();
    }
    return false;
}

std::string ReadJpegHead(ByteSource& source)
{
    // Past this, segments the header read does not look at are skipped: a file whose metadata runs
    // to megabytes before its frame is walked, not read and copied whole.
    constexpr std::size_t kKeptWhole = 64 * 1024;
    std::string head = source.Head(2);
    if (head != "\xFF\xD8")
        throw EInvalidGraphic(TranslatedText("Pictures", "Invalid JPEG image"));
    source.Seek(2);
    // Appends up to count bytes of the source; false where it ends first.
    const auto take = [&](std::size_t count) {
        const std::size_t at = head.size();
        head.resize(at + count);
        head.resize(at + source.Read(head.data() + at, count));
        return head.size() == at + count;
    };
    const auto last = [&] { return ByteAt(head, head.size() - 1); };
    bool exifKept = false;
    // What ReadJpegHeader refuses is kept as it came and ends the walk, for it to tell.
    for (;;) {
        const std::size_t start = head.size();
        if (!take(1) || last() != 0xFF)
            return head;
        do {
            if (!take(1))
                return head;
        } while (last() == 0xFF); // fill bytes
        const unsigned char marker = last();
        if (IsStandaloneMarker(marker))
            continue;
        if (marker == 0x00 || marker == 0xD8 || marker == kEndOfImage || marker == kStartOfScan || !take(2))
            return head;
        const std::size_t lengthAt = head.size() - 2;
        const std::size_t length = ReadBigEndian16(head, lengthAt);
        if (length < 2)
            return head;
        const std::size_t body = length - 2;
        const bool whole = source.Position() + static_cast<long long>(body) <= source.Size();
        if (IsStartOfFrame(marker) || !whole || head.size() + body <= kKeptWhole
            || (marker == kApp1 && !exifKept)) {
            if (!take(body) || IsStartOfFrame(marker))
                return head;
            exifKept = exifKept || !ExifData(head, marker, lengthAt, length).empty();
            continue;
        }
        head.resize(start);
        source.Skip(static_cast<long long>(body));
    }
}

} // namespace platform::codecs
