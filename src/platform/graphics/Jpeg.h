#pragma once
// JPEG pictures. A picture loaded from a file keeps a compact thumbnail for the size it is mostly
// drawn at and the file's identity; its bytes and larger decodes stay only while the process's
// memory budget has room. Other sizes are decoded again, from the file, at the scale they need.

#include "Graphics.h"

namespace platform {

struct TFileStamp;

class MINIATURAS_PLATFORM_EXPORT TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    using TGraphic::LoadFromFile;
    void LoadFromFile(const String& FileName, int DrawWidth, int DrawHeight) override;
    // Bytes without a file behind them are kept whole. Decodes them once (at the smallest scale)
    // so damaged data fails here, as every load does.
    void LoadFromBytes(std::shared_ptr<const std::string> Bytes) override;
    // What LoadFromFile does once the file is read: Bytes are FileName's as Stamp saw it, and are
    // not kept. Touches nothing shared but the memory budget, so a worker may run it.
    void LoadFileBytes(const String& FileName, const TFileStamp& Stamp, std::string_view Bytes, int DrawWidth,
        int DrawHeight);
    std::unique_ptr<TGraphic> Clone() const override;
    void Assign(const TPersistent* Source) override;
    // Drawn soon at the kept thumbnail's size, its pixels are decoded ahead on a worker thread.
    void NotDrawnSoon() override;

    // The kept thumbnail's size and what it takes, for checks.
    int ThumbnailWidth() const;
    int ThumbnailHeight() const;
    std::size_t ThumbnailBytes() const;

    struct MINIATURAS_PLATFORM_NO_EXPORT Private;

protected:
    // A file that vanished or changed since it was loaded, with its bytes no longer held, draws
    // the thumbnail enlarged and raises once, naming the file.
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;
    void PrepareDraw(int DeviceWidth, int DeviceHeight) override;

private:
    friend void LoadJpegThroughThumbnailCache(TJPEGImage&, const String&, int, int, TFileStamp*, bool*);
    friend int LastDecodeWidth(const TJPEGImage&);
    friend bool ThumbnailDecodedAhead(const TJPEGImage&);
    std::unique_ptr<Private> FD;
};

} // namespace platform
