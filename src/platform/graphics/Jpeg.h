#pragma once
// JPEG pictures: decoded with DCT scaling, from the first scans of a progressive file or from the
// EXIF thumbnail, whichever is the cheapest that serves the drawing.

#include "CodecImage.h"

namespace platform {

class MINIATURAS_PLATFORM_EXPORT TJPEGImage : public TCodecImage {
public:
    TJPEGImage();
    std::unique_ptr<TGraphic> Clone() const override;
};

} // namespace platform
