#include "RawPreviewLocation.h"

#include <libraw/libraw.h>

#include <cstdint>
#include <memory>

namespace platform::rawpreview {

namespace {

// LibRaw would allocate this much for a raw image; we unpack none, so this only bounds what
// a parser allocates on a header's word.
constexpr unsigned kRawMemoryMegabytes = 64;

// The error handlers LibRaw would print from; a damaged file is reported by its return codes.
void IgnoreDataError(void*, const char*, const int) { }
void IgnoreMemoryError(void*, const char*, const char*) { }

// The camera's orientation (LibRaw's flip, dcraw's numbering) as the EXIF number.
int OrientationOfFlip(int flip)
{
    constexpr int kOrientations[] = { 1, 2, 4, 3, 5, 8, 6, 7 };
    return flip >= 0 && flip < 8 ? kOrientations[flip] : 1;
}

// LibRaw's own copy of the preview (unpack_thumb) reads its header with libjpeg's default error
// handler, which prints a damaged header's warnings; the preview is taken from where LibRaw
// found it in the file instead, without a copy.
class PreviewLocator : public LibRaw {
public:
    PreviewLocator()
        : LibRaw(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK)
    {
    }
    std::int64_t PreviewOffset() const { return libraw_internal_data.internal_data.toffset; }
};

} // namespace

RawPreviewLocation LocateRawPreview(std::string_view bytes)
{
    const auto refused = [](RawPreviewStatus status) { return RawPreviewLocation { status }; };
    const std::unique_ptr<PreviewLocator> raw(new PreviewLocator);
    raw->set_dataerror_handler(IgnoreDataError, nullptr);
    raw->set_memerror_handler(IgnoreMemoryError, nullptr);
    raw->imgdata.params.max_raw_memory_mb = kRawMemoryMegabytes;
    // LibRaw's buffer reader only reads; it takes a non-const pointer all the same.
    if (raw->open_buffer(const_cast<char*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS)
        return refused(RawPreviewStatus::NotRaw);
    const libraw_thumbnail_t& thumbnail = raw->imgdata.thumbnail;
    const std::int64_t offset = raw->PreviewOffset();
    if (thumbnail.tlength == 0 || offset <= 0)
        return refused(RawPreviewStatus::NoPreview);
    if (static_cast<std::uint64_t>(offset) >= bytes.size() || thumbnail.tlength > bytes.size() - offset)
        return refused(RawPreviewStatus::PreviewCutShort);
    // LibRaw tells the preview's kind only once it has copied it: a JPEG starts as one does.
    const std::size_t start = static_cast<std::size_t>(offset);
    if (!bytes.substr(start, thumbnail.tlength).starts_with("\xFF\xD8"))
        return refused(RawPreviewStatus::NotJpeg);
    return { RawPreviewStatus::Extracted, start, thumbnail.tlength,
        OrientationOfFlip(raw->imgdata.sizes.flip) };
}

} // namespace platform::rawpreview
