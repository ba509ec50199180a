#pragma once
// An ICC profile embedded in a picture file, as the colour space attached to its decode.

#include <QColorSpace>

#include <cstddef>
#include <string_view>

namespace platform::codecs {

// A larger profile is not taken: the copy Qt reads and keeps is at most this.
constexpr std::size_t kMaxProfileBytes = 2 * 1024 * 1024;

// The profile's colour space; an invalid one when Qt cannot read it or it is too large. Qt's
// notes on a profile it cannot read are harmless for the picture and are not printed.
QColorSpace ColourSpaceOfProfile(std::string_view profile);

} // namespace platform::codecs
