#pragma once
// A DNG file written byte by byte, as a camera or a converter lays one out: IFD0 holds a small
// Bayer raw image with the DNG tags and the orientation, and its SubIFD a JPEG preview.

#include <string>

namespace codectest {

struct DngLayout {
    int orientation = 1; // the TIFF Orientation tag of IFD0
    std::string preview; // a JPEG file; none when empty
    int rawWidth = 64;
    int rawHeight = 48;
};

std::string MakeDng(const DngLayout& layout);

} // namespace codectest
