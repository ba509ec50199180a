#pragma once
// What a screen reader calls the window's controls that show no caption of their own.

namespace demo {

class TForm1;

// Names the step buttons, the index box, the strip and the other controls a caption does not
// name, in the window's language.
void NameControlsForScreenReaders(TForm1& Form);

} // namespace demo
