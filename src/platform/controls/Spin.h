#pragma once
// The spin box: an edit for a whole number with up and down buttons.

#include "PlatformExport.h"

#include "StdCtrls.h"

namespace platform {

// Its text is what it holds; Value reads the text as a number (MinValue when it is none) and
// writing Value writes the text. OnChange runs only when the text really changes: typed, stepped
// with the buttons or keys, or written by code. A typed value is fitted into the bounds when the
// box loses focus, as SetValue fits it.
class MINIATURAS_PLATFORM_EXPORT TSpinEdit : public TCustomEdit {
public:
    explicit TSpinEdit(TComponent* AOwner);

    // Changing a bound leaves the value and the text as they are.
    int MinValue() const { return FMinValue; }
    void SetMinValue(int Value) { FMinValue = Value; }
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int Value) { FMaxValue = Value; }
    int Increment() const { return FIncrement; }
    void SetIncrement(int Value) { FIncrement = Value; }
    int Value() const;
    // Fits the value into the bounds (below the minimum: the minimum; above the maximum: the
    // maximum), unless both bounds are equal; then writes it as the text.
    void SetValue(int NewValue);
    bool ReadProperty(const String& Name, TReader& Reader) override;

private:
    int CheckValue(int NewValue) const;
    int FMinValue = 0;
    int FMaxValue = 0;
    int FIncrement = 1;
};

} // namespace platform
