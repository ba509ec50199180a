/*
 * Maps file extensions to factories of graphics, and lets a picture load, copy and replace the one
 * graphic it owns. The table is filled on first use with the fixed formats and those optional ones
 * the build has; registering a format changes or extends it for later lookups, dialog filters and
 * masks. Loading finds the factory by extension, fills a new graphic and passes it to SetGraphic,
 * through which each replacement goes, so that OnChange follows it.
 */
#include "CodecImage.h"
#include "Graphics.h"
#include "Jpeg.h"
#include "Metafile.h"
#include "PicturePreparation_p.h"
#include "RasterDecoders_p.h"
#include "Translation_p.h"

#include <vector>

namespace platform {

namespace {

// The extension is lower case without its dot, as FindFormat compares it. The description stays
// untranslated here and is translated each time a filter is built.
struct FileFormat {
    String extension;
    String description;
    TGraphicFactory factory;
};

template <typename T> TGraphicFactory FactoryOf()
{
    return [] { return std::make_unique<T>(); };
}

TGraphicFactory CodecFactory(TCodecFormat format)
{
    // The format is captured by value, as the factory outlives this call.
    return [format] { return std::make_unique<TCodecImage>(format); };
}

// The order here is the order of the filter's entries and of the masks. Lookup wants the exact
// extension, so jpg and jpeg need an entry each.
std::vector<FileFormat> BuiltInFormats()
{
    std::vector<FileFormat> formats = {
        { "jpg", QT_TRANSLATE_NOOP("Pictures", "JPEG Image File"), FactoryOf<TJPEGImage>() },
        { "jpeg", QT_TRANSLATE_NOOP("Pictures", "JPEG Image File"), FactoryOf<TJPEGImage>() },
        { "bmp", QT_TRANSLATE_NOOP("Pictures", "Bitmaps"), CodecFactory(cfBmp) },
        { "ico", QT_TRANSLATE_NOOP("Pictures", "Icons"), CodecFactory(cfIco) },
        { "emf", QT_TRANSLATE_NOOP("Pictures", "Enhanced Metafiles"),
            [] { return std::make_unique<TMetafile>(true); } },
        { "wmf", QT_TRANSLATE_NOOP("Pictures", "Metafiles"),
            [] { return std::make_unique<TMetafile>(false); } },
        { "png", QT_TRANSLATE_NOOP("Pictures", "Portable Network Graphics"), CodecFactory(cfPng) },
        { "gif", QT_TRANSLATE_NOOP("Pictures", "GIF Image"), CodecFactory(cfGif) },
        { "webp", QT_TRANSLATE_NOOP("Pictures", "WebP Image"), CodecFactory(cfWebP) },
        { "tif", QT_TRANSLATE_NOOP("Pictures", "TIFF Image"), CodecFactory(cfTiff) },
        { "tiff", QT_TRANSLATE_NOOP("Pictures", "TIFF Image"), CodecFactory(cfTiff) },
    };
    // Formats whose libraries a build may lack join only where it has them.
    const struct {
        const char* extension;
        const char* description;
        TCodecFormat format;
    } optional[] = {
        { "heic", QT_TRANSLATE_NOOP("Pictures", "HEIF Image"), cfHeif },
        { "heif", QT_TRANSLATE_NOOP("Pictures", "HEIF Image"), cfHeif },
        { "avif", QT_TRANSLATE_NOOP("Pictures", "AVIF Image"), cfHeif },
        { "jxl", QT_TRANSLATE_NOOP("Pictures", "JPEG XL Image"), cfJxl },
        { "dng", QT_TRANSLATE_NOOP("Pictures", "Camera Raw Image"), cfRaw },
        { "cr2", QT_TRANSLATE_NOOP("Pictures", "Camera Raw Image"), cfRaw },
        { "cr3", QT_TRANSLATE_NOOP("Pictures", "Camera Raw Image"), cfRaw },
        { "nef", QT_TRANSLATE_NOOP("Pictures", "Camera Raw Image"), cfRaw },
        { "arw", QT_TRANSLATE_NOOP("Pictures", "Camera Raw Image"), cfRaw },
        { "orf", QT_TRANSLATE_NOOP("Pictures", "Camera Raw Image"), cfRaw },
        { "raf", QT_TRANSLATE_NOOP("Pictures", "Camera Raw Image"), cfRaw },
        { "rw2", QT_TRANSLATE_NOOP("Pictures", "Camera Raw Image"), cfRaw },
    };
    for (const auto& each : optional)
        if (Built(each.format))
            formats.push_back({ each.extension, each.description, CodecFactory(each.format) });
    return formats;
}

std::vector<FileFormat>& FileFormats()
{
    // Built on the first call, so a format registered during static initialization still finds the
    // built-in ones in place.
    static std::vector<FileFormat> formats = BuiltInFormats();
    return formats;
}

// The pointer leads into the table, and registering a format may move its entries: use it at once
// and do not keep it.
const FileFormat* FindFormat(const String& extension)
{
    const String lower = LowerCase(extension);
    for (const auto& format : FileFormats())
        if (format.extension == lower)
            return &format;
    return nullptr;
}

String ExtensionOf(const String& fileName)
{
    String extension = ExtractFileExt(fileName);
    // "Photo.JPG" gives "JPG"; FindFormat lowers the case. A name without an extension stays
    // empty.
    if (!extension.empty())
        extension.erase(0, 1);
    return extension;
}

} // namespace

// Null for an unknown extension, where TPicture::LoadFromFile raises instead.
std::unique_ptr<TGraphic> NewGraphicForFile(const String& FileName)
{
    const FileFormat* format = FindFormat(ExtensionOf(FileName));
    return format ? format->factory() : nullptr;
}

void TPicture::RegisterFileFormat(const String& Extension, const String& Description, TGraphicFactory Factory)
{
    auto& formats = FileFormats();
    for (auto& format : formats)
        if (format.extension == LowerCase(Extension)) {
            // Replaced in place, a built-in format too, so an extension keeps its position and has
            // one entry.
            format = { LowerCase(Extension), Description, std::move(Factory) };
            return;
        }
    formats.push_back({ LowerCase(Extension), Description, std::move(Factory) });
}

bool TPicture::IsRegisteredExtension(const String& Extension)
{
    return FindFormat(Extension) != nullptr;
}

// With bmp and ico alone, untranslated, this gives "All (*.bmp;*.ico)|*.bmp;*.ico|Bitmaps
// (*.bmp)|*.bmp|Icons (*.ico)|*.ico".
String TPicture::GraphicFilter()
{
    String all, each;
    for (const auto& format : FileFormats()) {
        const String mask = "*." + format.extension;
        all += (all.empty() ? "" : ";") + mask;
        each += Format("|%s (%s)|%s", TranslatedText("Pictures", format.description.c_str()), mask, mask);
    }
    return Format(TranslatedText("Pictures", "All (%s)|%s"), all, all) + each;
}

void TPicture::GetFileMasks(TStrings* Masks)
{
    Masks->Clear();
    for (const auto& format : FileFormats())
        Masks->Add("*." + format.extension);
}

TPicture::TPicture() = default;

TPicture::~TPicture() = default;

void TPicture::Changed()
{
    if (OnChange)
        OnChange();
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> Value)
{
    // The old graphic is destroyed here, before OnChange runs; pointers to it, such as one from
    // Bitmap, end with it.
    FGraphic = std::move(Value);
    Changed();
}

TBitmap* TPicture::Bitmap()
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(FGraphic.get()))
        return bitmap;
    // A graphic of another kind is discarded for an empty bitmap, and OnChange fires, so merely
    // asking can change the picture.
    SetGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::LoadFromFile(const String& FileName, const TDrawRequest& Request)
{
    const String extension = ExtensionOf(FileName);
    const FileFormat* format = FindFormat(extension);
    if (!format)
        throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", extension));
    std::unique_ptr<TGraphic> graphic = format->factory();
    // Loaded before it replaces anything: if this raises, the picture keeps its graphic and
    // OnChange stays silent.
    graphic->LoadFromFile(FileName, Request);
    SetGraphic(std::move(graphic));
}

void TPicture::Assign(const TPersistent* Source)
{
    if (!Source) {
        SetGraphic(nullptr);
        return;
    }
    if (const auto* picture = dynamic_cast<const TPicture*>(Source)) {
        // Assigning a picture to itself does nothing, not even OnChange.
        if (picture != this)
            SetGraphic(picture->FGraphic ? picture->FGraphic->Clone() : nullptr);
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
        // The clone is made before the old graphic goes, so Source may be the very graphic this
        // picture owns.
        SetGraphic(graphic->Clone());
        return;
    }
    TPersistent::Assign(Source);
}

} // namespace platform
