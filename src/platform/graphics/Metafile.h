#pragma once
// Windows metafiles (WMF and EMF): vector pictures, drawn sharp at whatever size they are shown.
// The program never reads their drawing itself: the helper process converts them and answers
// their size and the pixels of each drawing, under its limits.

#include "PlatformExport.h"

#include "Graphics.h"

namespace platform {

class MINIATURAS_PLATFORM_EXPORT TMetafile : public TGraphic {
public:
    // Enhanced: EMF (and EMF+); otherwise WMF.
    explicit TMetafile(bool Enhanced);
    ~TMetafile() override;

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    bool Enhanced() const;
    // Has the helper convert the file, for its size; data the converter rejects raises.
    void LoadFromBytes(std::shared_ptr<const std::string> Bytes) override;
    // The copy shares the bytes and the last drawing.
    std::unique_ptr<TGraphic> Clone() const override;
    // Drawn soon at a size not drawn yet, its drawing is asked of the helper on a worker thread.
    void NotDrawnSoon() override;

protected:
    // Only the part of the canvas's image it covers is drawn, at its device pixels. On a widget, while the
    // helper draws a new size on a worker, the last drawing is shown scaled in its place and the
    // widget paints again once the new one lands; elsewhere the drawing waits for it. A drawing
    // the helper fails raises once; the last one stays shown.
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;
    void PrepareDraw(int DeviceWidth, int DeviceHeight) override;

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    std::unique_ptr<Private> FD;
};

} // namespace platform
