// Camera raw files: the embedded preview comes from the helper process, its decode from the
// JPEG codec, here in the program.

#include "RasterDecoders_p.h"

#include "ImageCodecs_p.h"
#include "RawCodec_p.h"
#include "RawPreviewExtractor_p.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

namespace {

// A file's size and decode are asked for one after the other on the same worker: the last file's
// preview is kept per thread, so that the helper runs once for it. A failure is not kept: it ends
// the file's load, and its message is worded in the language of the moment.
struct ExtractedPreview {
    std::size_t fileSize = 0;
    std::size_t fileHash = 0;
    std::shared_ptr<const RawPreview> preview;
};

struct PreviewShape {
    codecs::RasterInfo upright;
    bool progressive = false;
    std::size_t bytes = 0;
};

// The previews' shapes as files were read, told by the file's size and first bytes (what a probe
// of its memory sees), so that a later decode of a file reserves what it takes.
class PreviewSizes {
public:
    using Key = std::pair<long long, std::size_t>;
    static Key KeyOf(std::string_view head, long long fileSize)
    {
        return { fileSize, std::hash<std::string_view> {}(head.substr(0, kHeadBytes)) };
    }
    void Remember(std::string_view bytes, const RawPreview& preview)
    {
        const PreviewShape shape { codecs::ReadRawPreviewInfo(preview.jpeg, preview.cameraOrientation),
            codecs::ReadJpegInfo(preview.jpeg).progressive, preview.jpeg.size() };
        const std::lock_guard lock(FMutex);
        if (FSizes.size() >= kMaxRemembered)
            FSizes.clear();
        FSizes[KeyOf(bytes, static_cast<long long>(bytes.size()))] = shape;
    }
    std::optional<PreviewShape> Find(std::string_view head, long long fileSize)
    {
        const std::lock_guard lock(FMutex);
        const auto found = FSizes.find(KeyOf(head, fileSize));
        return found == FSizes.end() ? std::nullopt : std::optional(found->second);
    }

private:
    // No more than a memory probe reads.
    static constexpr std::size_t kHeadBytes = 64 * 1024;
    static constexpr std::size_t kMaxRemembered = 4096;
    std::mutex FMutex;
    std::map<Key, PreviewShape> FSizes;
};

PreviewSizes& RememberedSizes()
{
    static PreviewSizes sizes;
    return sizes;
}

std::shared_ptr<const RawPreview> PreviewOf(std::string_view bytes)
{
    thread_local ExtractedPreview last;
    const std::size_t hash = std::hash<std::string_view> {}(bytes);
    if (!last.preview || last.fileSize != bytes.size() || last.fileHash != hash) {
        last = ExtractedPreview {};
        auto preview = std::make_shared<const RawPreview>(ExtractRawPreview(bytes));
        RememberedSizes().Remember(bytes, *preview);
        last = { bytes.size(), hash, std::move(preview) };
    }
    return last.preview;
}

QSize Size(codecs::ByteSource& source)
{
    std::string storage;
    const auto preview = PreviewOf(source.Whole(storage));
    const codecs::RasterInfo info = codecs::ReadRawPreviewInfo(preview->jpeg, preview->cameraOrientation);
    return { info.width, info.height };
}

QImage Decode(codecs::ByteSource& source, int minWidth, int minHeight)
{
    std::string storage;
    const auto preview = PreviewOf(source.Whole(storage));
    return codecs::DecodeRawPreview(preview->jpeg, preview->cameraOrientation, minWidth, minHeight);
}

// The preview's bytes and their decode: LibRaw's memory is the helper's. Exact for a file read
// before; for one not yet read, whose preview is unknown, the preview is taken to be as large as
// the file and its decode at a DCT scale to hold no more than that again, as a baseline JPEG's.
long long PeakBytes(codecs::ByteSource& source, std::string_view head, int minWidth, int minHeight)
{
    const long long fileSize = source.Size();
    if (const auto known = RememberedSizes().Find(head, fileSize))
        return static_cast<long long>(known->bytes
            + codecs::RawPreviewPeakBytes(known->upright, known->progressive, minWidth, minHeight));
    return 2 * fileSize;
}

// The helper tells a camera's file by more than its first bytes.
bool AnyHead(std::string_view)
{
    return true;
}

constexpr TRasterDecoders kRawDecoders { Size, Decode, Decode, PeakBytes, AnyHead, false };

} // namespace

const TRasterDecoders& RawDecoders()
{
    return kRawDecoders;
}

} // namespace platform
