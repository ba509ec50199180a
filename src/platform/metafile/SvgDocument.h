#pragma once
// The document the helper hands out: a converter's drawing under a root element of our own,
// which carries the natural size and a viewBox so that it scales to any target.

#include "PictureSize.h"

#include <string>
#include <string_view>

namespace platform::metafile {

// A converter's result: the document and the picture's natural size its root carries.
struct ConvertedPicture {
    std::string svg;
    PictureSize size;
};

// `drawing` is the content of the root element, in a coordinate space of
// viewWidth x viewHeight.
std::string SvgDocument(PictureSize size, double viewWidth, double viewHeight, std::string_view drawing);

} // namespace platform::metafile
