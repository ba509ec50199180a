#pragma once
// Sizes a HEIF file declares apart from its items' ispe properties, which libheif allocates
// pictures for whatever the items' own sizes say: a file of a few hundred bytes can ask for
// gigabytes. They are read here first: the picture sizes of the HEVC configurations (hvcC),
// from the sequence parameter sets they hold, and the canvases of image grids and overlays.

#include <QSize>

#include <string_view>
#include <vector>

namespace platform::codecs {

// One size for each sequence parameter set of each hvcC property, in file order. Raises when a
// box or a parameter set breaks off.
std::vector<QSize> HevcCodedSizes(std::string_view file);

// The canvas each grid and overlay item declares, in file order. Raises as HevcCodedSizes does.
std::vector<QSize> CanvasSizes(std::string_view file);

} // namespace platform::codecs
