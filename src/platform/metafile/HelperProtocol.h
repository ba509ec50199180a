#pragma once
// How the client and the metafile helper process talk: argument, exit status, streams.
//
//   miniaturas-metafile wmf|emf < metafile > picture.svg
//
// On success the helper writes one SVG document whose root carries the picture's natural size
// (width, height, in pixels at 96 dpi) and a viewBox. When the data is rejected it exits with
// kExitRejected and writes the reason as the last line of stderr.

#include <string_view>

namespace platform::metafile {

inline constexpr std::string_view kHelperFileName = "miniaturas-metafile";
inline constexpr std::string_view kWmfArgument = "wmf";
inline constexpr std::string_view kEmfArgument = "emf";

inline constexpr int kExitConverted = 0;
inline constexpr int kExitRejected = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitIoError = 3;

} // namespace platform::metafile
