#pragma once
// JPEG pictures: the file's bytes are kept and decoded on demand at the scale a drawing needs.

#include "Graphics.h"

namespace platform {

struct TFileStamp;

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    // Decodes the whole file once (at the smallest scale) so damaged data fails here.
    void LoadFromBytes(std::shared_ptr<const std::string> Bytes) override;
    std::unique_ptr<TGraphic> Clone() const override;
    void Assign(const TPersistent* Source) override;

    // Makes now the image a drawing at Width x Height would make and keep, so that drawing is a
    // copy. Touches nothing shared: a graphic no other thread uses may be prepared on a worker.
    void PrepareDraw(int Width, int Height);

    // The number of decodes so far and the width of the last one, for measurements.
    static long DecodeCount();
    int LastDecodeWidth() const;

    struct Private;

protected:
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;

private:
    friend void LoadJpegThroughThumbnailCache(TJPEGImage&, const String&, int, int, TFileStamp*, bool*);
    std::unique_ptr<Private> FD;
};

} // namespace platform
