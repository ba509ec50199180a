/*
 * Each thread has its own state: a scope saves the one it finds and restores it when it ends, so
 * nested scopes must end innermost first.
 */
#include "ThumbnailCache.h"

namespace platform {

namespace {
thread_local TThumbnailCacheUse::State t_state;
} // namespace

TThumbnailCacheUse::TThumbnailCacheUse(bool Use, int DrawWidth, int DrawHeight)
    : FOuter(t_state)
{
    t_state = { Use, DrawWidth, DrawHeight };
}

TThumbnailCacheUse::~TThumbnailCacheUse()
{
    t_state = FOuter;
}

bool TThumbnailCacheUse::InUse()
{
    return t_state.use;
}

int TThumbnailCacheUse::DrawWidth()
{
    return t_state.drawWidth;
}

int TThumbnailCacheUse::DrawHeight()
{
    return t_state.drawHeight;
}

} // namespace platform
