#pragma once
// Raster pictures read from files: PNG, GIF (the first frame), WebP, TIFF (the first page), BMP,
// ICO (the first image), JPEG, and where the build has their libraries HEIC/HEIF/AVIF, JPEG XL
// and the previews of camera raw files. A picture loaded from a file keeps a compact thumbnail for the
// size it is mostly drawn at and the file's identity; its bytes and larger decodes stay only while
// the process's memory budget has room. Other sizes are decoded again, from the file, at the scale
// they need.

#include "Graphics.h"

namespace platform {

enum TCodecFormat { cfPng, cfGif, cfWebP, cfTiff, cfBmp, cfIco, cfJpeg, cfHeif, cfJxl, cfRaw };

class MINIATURAS_PLATFORM_EXPORT TCodecImage : public TGraphic {
public:
    explicit TCodecImage(TCodecFormat Format);
    ~TCodecImage() override;

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    TCodecFormat Format() const;
    using TGraphic::LoadFromFile;
    void LoadFromFile(const String& FileName, const TDrawRequest& Request) override;
    // Bytes without a file behind them are kept whole. Decodes them once so that damaged data, a
    // file cut short and a size beyond the limits raise here, as every load does.
    void LoadFromBytes(std::shared_ptr<const std::string> Bytes) override;
    std::unique_ptr<TGraphic> Clone() const override;
    void Assign(const TPersistent* Source) override;
    // Drawn soon at the kept thumbnail's size, its pixels are decoded ahead on a worker thread.
    void NotDrawnSoon() override;
    bool CornerColourTransparent() const override;

    struct MINIATURAS_PLATFORM_NO_EXPORT Private;

protected:
    // Transparent parts show what lies beneath. A file that vanished or changed since it was
    // loaded, with its bytes no longer held, draws the thumbnail enlarged and raises once, naming
    // the file.
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;
    void PrepareDraw(int DeviceWidth, int DeviceHeight) override;

private:
    friend struct TCodecImageAccess;
    std::unique_ptr<Private> FD;
};

} // namespace platform
