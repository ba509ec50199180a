#include "Jpeg.h"

#include "CodecImage_p.h"
#include "ImageCodecs_p.h"
#include "JpegArena_p.h"
#include "JpegDecoder_p.h"
#include "JpegMarkers_p.h"
#include "JpegWorkingMemory_p.h"
#include "MemoryBudget_p.h"
#include "RasterDecoders_p.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<long> g_decodeCount { 0 };
// A DCT-scaled output is less than twice the size asked for on each side.
constexpr long long kScaledOutputFactor = 4 * 4;

QSize Size(codecs::ByteSource& source)
{
    const codecs::ImageInfo info = codecs::ReadJpegInfo(source);
    return { info.width, info.height };
}

QImage Thumbnail(codecs::ByteSource& source, int minWidth, int minHeight)
{
    // What has no sound header is refused before any decode.
    codecs::ReadJpegInfo(source);
    ++g_decodeCount;
    return codecs::DecodeJpegThumbnail(source, minWidth, minHeight).image;
}

QImage Decode(codecs::ByteSource& source, int minWidth, int minHeight)
{
    ++g_decodeCount;
    return codecs::DecodeJpegView(source, minWidth, minHeight);
}

bool HeadMatches(std::string_view head)
{
    return std::string_view("\xFF\xD8\xFF").starts_with(head.substr(0, 3));
}

// From the segments as far as the frame header, which the header check read before.
long long PeakBytes(codecs::ByteSource& source, std::string_view, int minWidth, int minHeight)
{
    std::string segments;
    try {
        segments = codecs::ReadJpegHead(source);
    } catch (const EInvalidGraphic&) {
        // No JPEG's start: the working memory's guess from the file's size.
    }
    return JpegWorkingMemory(segments, source.Size(), minWidth, minHeight, codecs::EndsWithEndMarker(source))
        + kScaledOutputFactor * minWidth * minHeight;
}

constexpr TRasterDecoders kJpeg { Size, Thumbnail, Decode, PeakBytes, HeadMatches, true };

// The decoder's idle coefficient blocks count in the budget as anything kept for later does, and
// a decode that needs more of them than its reservation counted waits for the room.
const bool g_arenaKept = [] {
    codecs::SetArenaKeeper({
        [](const void* block, long long bytes) {
            TMemoryBudget::Instance().HoldSpare(block, bytes, codecs::FreeIdleArena);
        },
        [](const void* block) { TMemoryBudget::Instance().TakeSpare(block); },
        [](long long bytes) { TMemoryBudget::Instance().Enlarge(bytes); },
        [](long long bytes) { TMemoryBudget::Instance().Release(bytes); },
        [] { return TMemoryBudget::Instance().CoveredSpare(); },
    });
    return true;
}();

} // namespace

const TRasterDecoders& JpegDecoders()
{
    return kJpeg;
}

long JpegDecodeCount()
{
    return g_decodeCount;
}

TJPEGImage::TJPEGImage()
    : TCodecImage(cfJpeg)
{
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const
{
    auto copy = std::make_unique<TJPEGImage>();
    copy->Assign(this);
    return copy;
}

} // namespace platform
