#pragma once
// The vector sample: a house with a path, a tree and the sun over a meadow, as filled
// rectangles, polygons and lines. Both files show the same drawing at 400 x 300 pixels.
//
// Where its colours are, as fractions of the picture: sky at (10%,10%), sun at (82%,20%),
// roof at (40%,42%), wall at (31%,60%), door at (40%,75%), tree top at (71%,56%), path at
// (41%,95%), meadow at (10%,90%).

#include <string>

namespace samples {

std::string HouseWmf();
std::string HouseEmf();

} // namespace samples
