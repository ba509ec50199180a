#pragma once

#include "SvgDocument.h"

#include <string>

namespace platform::metafile {

// Converts an EMF (EMF+ records included) with libemf2svg. Throws std::runtime_error with the
// reason when the data is rejected. The buffer is taken by value: libemf2svg wants it writable.
ConvertedPicture EmfToSvg(std::string bytes);

} // namespace platform::metafile
