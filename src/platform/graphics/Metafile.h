#pragma once
// Windows metafiles (WMF and EMF): vector pictures, drawn sharp at whatever size they are shown.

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
    // Converts the file to vectors (in a helper process); data the converter rejects raises.
    void LoadFromBytes(std::shared_ptr<const std::string> Bytes) override;
    std::unique_ptr<TGraphic> Clone() const override;

protected:
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    std::unique_ptr<Private> FD;
};

} // namespace platform
