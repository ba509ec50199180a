#include "HeifCodec_p.h"

#include "CodecMessages_p.h"
#include "DecodedImage_p.h"
#include "HeifBoxes_p.h"
#include "ImageHeaderFields_p.h"
#include "Translation_p.h"

#include <libheif/heif.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::codecs {

namespace {

struct HeifDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
    void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, HeifDeleter>;
using Handle = std::unique_ptr<const heif_image_handle, HeifDeleter>;
using Image = std::unique_ptr<heif_image, HeifDeleter>;

// Bytes a pixel of the primary image takes while it is decoded: the decoder's frames, libheif's
// copy of their planes and the interleaved RGBA made from them. Measured at the peak resident
// set: 13 for HEIC 4:2:0, 16 with alpha, 26 for AVIF 4:4:4 (dav1d keeps a pool of pictures).
constexpr std::size_t kDecodeBytesPerPixel = 32;
// The decoders' tables and state, whatever the size.
constexpr std::size_t kDecoderFixedBytes = 8 * 1024 * 1024;

// What the messages call the file: libheif reads AVIF as well.
String NameOf(std::string_view bytes)
{
    const char* mime = heif_get_file_mime_type(reinterpret_cast<const std::uint8_t*>(bytes.data()),
        static_cast<int>(std::min<std::size_t>(bytes.size(), 64)));
    return std::string_view(mime) == "image/avif" ? "AVIF" : "HEIF";
}

void Check(heif_error error, const String& name)
{
    if (error.code != heif_error_Ok)
        throw EInvalidGraphic(
            Filled(TranslatedText("Pictures", "%1 image is invalid: %2"), { name, error.message }));
}

struct OpenFile {
    String name;
    Context context;
    Handle primary;
};

// HEVC codes pictures in blocks of up to 64 pixels a side and crops them to the item's size.
constexpr int kCodedMargin = 64;

// Every picture the file has decoded fits the primary image, as its tiles, its thumbnails and
// its alpha do.
void CheckDeclaredSizes(std::string_view bytes, const OpenFile& file)
{
    const int width = heif_image_handle_get_ispe_width(file.primary.get());
    const int height = heif_image_handle_get_ispe_height(file.primary.get());
    std::vector<QSize> declared = HevcCodedSizes(bytes);
    for (const QSize canvas : CanvasSizes(bytes))
        declared.push_back(canvas);
    for (const QSize size : declared)
        if (size.width() > width + kCodedMargin || size.height() > height + kCodedMargin)
            throw EInvalidGraphic(
                Filled(TranslatedText("Pictures", "%1 image declares a picture larger than itself %2"),
                    { file.name, SizeText(size.width(), size.height()) }));
}

// The file's boxes read, without a copy of its bytes, which outlive the context.
OpenFile Open(std::string_view bytes)
{
    OpenFile file { NameOf(bytes), Context(heif_context_alloc()), nullptr };
    if (!file.context)
        RaiseOutOfMemory(file.name);
    // Workers decode pictures side by side; one decode keeps to its thread (0: the calling one).
    heif_context_set_max_decoding_threads(file.context.get(), 0);
    Check(heif_context_read_from_memory_without_copy(file.context.get(), bytes.data(), bytes.size(), nullptr),
        file.name);
    heif_image_handle* primary = nullptr;
    Check(heif_context_get_primary_image_handle(file.context.get(), &primary), file.name);
    file.primary.reset(primary);
    CheckDeclaredSizes(bytes, file);
    return file;
}

QSize SizeOf(const heif_image_handle* handle)
{
    return QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

// The thumbnail image to show instead of the primary one, when one is large enough.
Handle ChooseThumbnail(const OpenFile& file, QSize wanted)
{
    const int count = heif_image_handle_get_number_of_thumbnails(file.primary.get());
    if (count <= 0)
        return nullptr;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(file.primary.get(), ids.data(), count);
    const QSize primary = SizeOf(file.primary.get());
    for (const heif_item_id id : ids) {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(file.primary.get(), id, &thumbnail).code != heif_error_Ok)
            continue;
        Handle handle(thumbnail);
        const QSize size = SizeOf(thumbnail);
        if (size.width() >= wanted.width() && size.height() >= wanted.height() && SameAspect(size, primary))
            return handle;
    }
    return nullptr;
}

// libheif's warnings (a colour value it does not know, a tile it could not decode) mean damage.
void CheckWarnings(heif_image* decoded, const String& name)
{
    heif_error warning {};
    if (heif_image_get_decoding_warnings(decoded, 0, &warning, 1) == 1)
        throw EInvalidGraphic(
            Filled(TranslatedText("Pictures", "%1 image is damaged: %2"), { name, warning.message }));
}

// The image decoded whole, upright, as interleaved 8-bit RGBA (alpha 255 where the file has none),
// and scaled to the size shown.
QImage DecodeWhole(const heif_image_handle* handle, const String& name, QSize shown)
{
    const QSize size = SizeOf(handle);
    CheckImageSize(name, size.width(), size.height(), kMaxDecodedPixels);
    // Not libheif's strict decoding, which fails such files but leaks the image it made; its
    // warnings are read here instead.
    heif_image* decoded = nullptr;
    Check(heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr),
        name);
    const Image image(decoded);
    CheckWarnings(decoded, name);
    int stride = 0;
    std::uint8_t* pixels = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    if (!pixels || heif_image_get_width(decoded, heif_channel_interleaved) != size.width()
        || heif_image_get_height(decoded, heif_channel_interleaved) != size.height())
        throw EInvalidGraphic(CorruptDataText(name));
    const Alpha alpha = !heif_image_handle_has_alpha_channel(handle) ? Alpha::None
        : heif_image_handle_is_premultiplied_alpha(handle)           ? Alpha::Premultiplied
                                                                     : Alpha::Straight;
    return ScaledFromRgba(pixels, size, stride, alpha, shown);
}

std::string IccProfileOf(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    std::string profile(heif_image_handle_get_raw_color_profile_size(handle), '\0');
    if (profile.empty()
        || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
        return {};
    return profile;
}

} // namespace

RasterInfo ReadHeifInfo(std::string_view bytes)
{
    const OpenFile file = Open(bytes);
    const QSize size = SizeOf(file.primary.get());
    CheckImageSize(file.name, size.width(), size.height(), kMaxDecodedPixels);
    return { size.width(), size.height(), heif_image_handle_has_alpha_channel(file.primary.get()) != 0 };
}

std::size_t HeifPeakBytes(const RasterInfo& info, int minWidth, int minHeight)
{
    const QSize reduced = ReducedSize(QSize(info.width, info.height), minWidth, minHeight);
    const std::size_t pixels = static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height);
    // The scaled image and its conversion to the format handed back.
    const std::size_t shown = 2 * 4 * static_cast<std::size_t>(reduced.width()) * reduced.height();
    return kDecoderFixedBytes + pixels * kDecodeBytesPerPixel + shown;
}

HeifDecode DecodeHeif(std::string_view bytes, int minWidth, int minHeight)
{
    const OpenFile file = Open(bytes);
    const QSize wanted = ReducedSize(SizeOf(file.primary.get()), minWidth, minHeight);
    const Handle thumbnail = ChooseThumbnail(file, wanted);
    const heif_image_handle* source = thumbnail ? thumbnail.get() : file.primary.get();
    HeifDecode decoded { DecodeWhole(source, file.name, wanted),
        thumbnail ? ThumbnailSource::Embedded : ThumbnailSource::ScaledDecode };
    AttachIccProfile(decoded.image, IccProfileOf(file.primary.get()));
    return decoded;
}

} // namespace platform::codecs
