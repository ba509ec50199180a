#pragma once
// How the client and the metafile helper process talk: arguments, exit status, streams.
//
//   miniaturas-metafile wmf|emf [WHOLE_WIDTH WHOLE_HEIGHT LEFT TOP WIDTH HEIGHT] < metafile > answer
//
// The helper converts the metafile and answers, on stdout:
//
//   size <width> <height>\n          the picture's natural size, in pixels at 96 dpi
//   pixels <width> <height>\n<bytes>  only when a drawing was asked
//
// A drawing is the picture scaled to WHOLE_WIDTH x WHOLE_HEIGHT device pixels, of which only the
// piece WIDTH x HEIGHT at LEFT, TOP is answered: WIDTH x HEIGHT x 4 bytes, rows top to bottom,
// premultiplied ARGB in the machine's 32-bit order, transparent where nothing is drawn. The
// client accepts exactly the piece it asked for and nothing longer. When the data is rejected
// the helper exits with kExitRejected and writes the reason as the last line of stderr.

#include <cstdint>
#include <string_view>

namespace platform::metafile {

inline constexpr std::string_view kHelperFileName = "miniaturas-metafile";
inline constexpr std::string_view kWmfArgument = "wmf";
inline constexpr std::string_view kEmfArgument = "emf";
inline constexpr std::string_view kSizeKeyword = "size";
inline constexpr std::string_view kPixelsKeyword = "pixels";

inline constexpr int kExitConverted = 0;
inline constexpr int kExitRejected = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitIoError = 3;

// The header lines of an answer never take more than this.
inline constexpr std::size_t kMaxAnswerLinesBytes = 256;
// A piece answered is at most 256 MB, well within the helper's memory limit.
inline constexpr std::int64_t kMaxDrawingPixels = std::int64_t { 64 } << 20;
inline constexpr int kMaxWholeSide = 1 << 20;

struct DrawingRequest {
    int wholeWidth = 0;
    int wholeHeight = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const DrawingRequest&) const = default;
    std::int64_t Pixels() const { return std::int64_t { width } * height; }
    // A piece inside a drawing of a sane size, small enough to answer.
    bool Valid() const
    {
        return wholeWidth > 0 && wholeHeight > 0 && wholeWidth <= kMaxWholeSide
            && wholeHeight <= kMaxWholeSide && width > 0 && height > 0 && left >= 0 && top >= 0
            && left <= wholeWidth - width && top <= wholeHeight - height && Pixels() <= kMaxDrawingPixels;
    }
};

} // namespace platform::metafile
