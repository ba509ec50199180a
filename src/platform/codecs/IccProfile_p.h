#pragma once
// An ICC profile embedded in a picture file, as the colour space attached to its decode.

#include <QColorSpace>

#include <string_view>

namespace platform::codecs {

// The profile's colour space; an invalid one when Qt cannot read it. Qt's notes on a profile it
// cannot read are harmless for the picture and are not printed.
QColorSpace ColourSpaceOfProfile(std::string_view profile);

} // namespace platform::codecs
