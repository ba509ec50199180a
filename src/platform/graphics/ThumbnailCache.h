#pragma once
// Whether pictures go through the desktop's shared thumbnail cache: a JPEG file with a current
// entry there is shown from it without being read, and one without gets an entry once loaded.
#include "PlatformExport.h"

namespace platform {

// While one lives, the JPEG files this thread loads into pictures, and those it prepares ahead,
// use the cache as Use says, for first drawings of DrawWidth x DrawHeight (0: any size). Scopes
// nest; outside every scope the cache is not used.
class MINIATURAS_PLATFORM_EXPORT TThumbnailCacheUse {
public:
    TThumbnailCacheUse(bool Use, int DrawWidth, int DrawHeight);
    ~TThumbnailCacheUse();
    TThumbnailCacheUse(const TThumbnailCacheUse&) = delete;
    TThumbnailCacheUse& operator=(const TThumbnailCacheUse&) = delete;

    static bool InUse();
    static int DrawWidth();
    static int DrawHeight();

    struct State {
        bool use = false;
        int drawWidth = 0;
        int drawHeight = 0;
    };

private:
    State FOuter;
};

} // namespace platform
