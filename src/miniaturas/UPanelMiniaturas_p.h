#pragma once
// The strip's highlight pass as measurements and checks reach it.

#include "UPanelMiniaturas.h"

namespace miniaturas {

// The same as LightenCanvas, one pixel at a time through the canvas: the reference the fast pass
// must equal.
void LightenCanvasReference(TCanvas* ACanvas);
// The pass the highlight uses (LightenCanvas unless a measurement asks for another); returns the
// one it replaces.
using TLightenProc = void (*)(TCanvas*);
TLightenProc SetLightenProc(TLightenProc Proc);

} // namespace miniaturas
