#pragma once
// Buttons with a picture.

#include "PlatformExport.h"

#include "StdCtrls.h"

#include <memory>

namespace platform {

// A push button that shows its glyph beside the caption. The glyph's bottom-left pixel gives the
// colour that is left out (transparent), as classic glyphs are drawn.
class MINIATURAS_PLATFORM_EXPORT TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* AOwner);
    ~TBitBtn() override;

    const TBitmap* Glyph() const { return FGlyph.get(); }
    // Copies Value as the glyph; nil or an empty bitmap shows none.
    void SetGlyph(const TBitmap* Value);

private:
    void ShowGlyph();
    std::unique_ptr<TBitmap> FGlyph;
};

} // namespace platform
