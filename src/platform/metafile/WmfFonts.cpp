/*
 * Asks fontconfig which installed file best matches each entry of a fixed font table, then hands
 * the results to libwmf as a font map and a folder list. The constructor does the lookup once and
 * splits each path into file name and folder; Apply only builds pointer arrays over those stored
 * strings. The pointers lead into the object itself, so it must stay unchanged while libwmf reads
 * the options.
 */
#include "WmfFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace platform::metafile {
namespace {

struct StandardFont {
    const char* psName;
    const char* family;
    bool bold;
    bool italic;
};

constexpr StandardFont kStandardFonts[] = {
    { "Times-Roman", "Times", false, false },
    { "Times-Italic", "Times", false, true },
    { "Times-Bold", "Times", true, false },
    { "Times-BoldItalic", "Times", true, true },
    { "Helvetica", "Helvetica", false, false },
    { "Helvetica-Oblique", "Helvetica", false, true },
    { "Helvetica-Bold", "Helvetica", true, false },
    { "Helvetica-BoldOblique", "Helvetica", true, true },
    { "Courier", "Courier", false, false },
    { "Courier-Oblique", "Courier", false, true },
    { "Courier-Bold", "Courier", true, false },
    { "Courier-BoldOblique", "Courier", true, true },
    { "Symbol", "Symbol", false, false },
};

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// Fontconfig picks the closest installed font, not an exact one, so the file may belong to another
// family.
std::optional<std::string> MatchFontFile(const StandardFont& font)
{
    const Pattern pattern(FcPatternCreate());
    if (!pattern)
        return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(font.family));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must precede the match: this one applies the configured aliases, the next
    // fills in properties still unset.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
        return std::nullopt;
    // The string belongs to match, so it is copied before match is destroyed on return.
    return std::string(reinterpret_cast<const char*>(file));
}

} // namespace

WmfFonts::WmfFonts()
{
    for (const StandardFont& font : kStandardFonts) {
        const std::optional<std::string> path = MatchFontFile(font);
        // A failed lookup also gives npos and skips the font. The path /fonts/a/b.ttf splits into
        // folder /fonts/a and file b.ttf.
        const std::size_t slash = path ? path->rfind('/') : std::string::npos;
        if (slash == std::string::npos)
            continue;
        // Both lists grow together, so one index finds a font's name and its file in Apply.
        FPsNames.push_back(font.psName);
        FFileNames.push_back(path->substr(slash + 1));
        const std::string folder = path->substr(0, slash);
        if (std::find(FFolders.begin(), FFolders.end(), folder) == FFolders.end())
            FFolders.push_back(folder);
    }
    // Only file names are kept; fontconfig's configuration is not needed again.
    FcFini();
}

unsigned long WmfFonts::Apply(wmfAPI_Options& options)
{
    if (FPsNames.empty())
        return 0;
    // libwmf copies what it is given, but takes it without const.
    FMappings.clear();
    for (std::size_t i = 0; i < FPsNames.size(); ++i)
        FMappings.push_back({ FPsNames[i].data(), FFileNames[i].data(), FT_ENCODING_NONE });
    // No length is passed along, so a null entry ends the map, as a null pointer ends the folder
    // list.
    FMappings.push_back({ nullptr, nullptr, FT_ENCODING_NONE });
    FFolderList.clear();
    for (std::string& folder : FFolders)
        FFolderList.push_back(folder.data());
    FFolderList.push_back(nullptr);
    options.font.ps = FMappings.data();
    options.fontdirs = FFolderList.data();
    return WMF_OPT_FONTMAP | WMF_OPT_FONTDIRS;
}

} // namespace platform::metafile
