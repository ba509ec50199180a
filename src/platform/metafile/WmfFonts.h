#pragma once
// libwmf loads a font for the device context before it plays a single record, and fails when
// its own (URW) fonts are not installed. This finds installed stand-ins for the 13 standard
// PostScript fonts with fontconfig; libwmf uses them for text metrics only, the SVG names the
// font families itself.

#include <libwmf/api.h>

#include <string>
#include <vector>

namespace platform::metafile {

class WmfFonts {
public:
    WmfFonts();
    WmfFonts(const WmfFonts&) = delete;
    WmfFonts& operator=(const WmfFonts&) = delete;

    // Points the options at the fonts found (they must outlive wmf_api_create) and returns
    // the flags that make libwmf use them; 0 when fontconfig found none.
    unsigned long Apply(wmfAPI_Options& options);

private:
    std::vector<std::string> FPsNames;
    std::vector<std::string> FFileNames;
    std::vector<std::string> FFolders;
    std::vector<wmfMapping> FMappings;
    std::vector<char*> FFolderList;
};

} // namespace platform::metafile
