#pragma once
// Pictures in the formats the platform reads through its image readers: PNG, GIF (the first
// frame), WebP and TIFF (the first page). The decoded image is kept, within the decoders' pixel
// limits, as a bitmap's is.

#include "Graphics.h"

namespace platform {

enum TCodecFormat { cfPng, cfGif, cfWebP, cfTiff };

class MINIATURAS_PLATFORM_EXPORT TCodecImage : public TGraphic {
public:
    explicit TCodecImage(TCodecFormat Format);
    ~TCodecImage() override;

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    TCodecFormat Format() const;
    // Decodes the file; damaged data, a file cut short and a size beyond the limits raise.
    void LoadFromBytes(std::shared_ptr<const std::string> Bytes) override;
    std::unique_ptr<TGraphic> Clone() const override;

    struct MINIATURAS_PLATFORM_NO_EXPORT Private;

protected:
    // Transparent parts show what lies beneath.
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;

private:
    std::unique_ptr<Private> FD;
};

} // namespace platform
