#pragma once
// A thin bar along the foot of the strip's client area: how many of the thumbnails planned are
// made. It stands still while the views scroll past.

#include "Controls.h"

namespace miniaturas {

class TFillProgress : public platform::TCustomControl {
public:
    explicit TFillProgress(platform::TComponent* AOwner);
    // Made of Planned; the hint (and what a screen reader reads) says it in words.
    void Show(int Made, int Planned);
    // Back at the foot of Parent's client area, across its width.
    void Pin();

protected:
    void Paint() override;

private:
    int FMade = 0;
    int FPlanned = 0;
};

} // namespace miniaturas
