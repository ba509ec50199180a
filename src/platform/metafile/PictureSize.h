#pragma once
// The natural size of a metafile picture, bounded so that nobody allocates from a header's claim.

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform::metafile {

inline constexpr double kMaxPictureSide = 16384.0;
inline constexpr double kMinPictureSide = 1.0;

struct PictureSize {
    double width;
    double height;
};

// Scales a size down to kMaxPictureSide per side keeping its aspect ratio; a side never ends
// below one pixel. Nothing usable (not positive, not finite) gives nullopt.
inline std::optional<PictureSize> FitPictureSize(double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return std::nullopt;
    const double scale = std::min({ 1.0, kMaxPictureSide / width, kMaxPictureSide / height });
    return PictureSize { std::max(width * scale, kMinPictureSide),
        std::max(height * scale, kMinPictureSide) };
}

} // namespace platform::metafile
