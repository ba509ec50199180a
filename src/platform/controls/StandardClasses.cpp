/*
 * Pairs the standard component types with the text names they are registered under, in one
 * function that takes no input.
 */
#include "StandardClasses_p.h"

#include "Buttons.h"
#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Spin.h"
#include "StdCtrls.h"
#include "Streaming.h"

namespace platform {

// The compiler does not check that a quoted name matches its type, so renaming a class means
// changing both by hand.
void RegisterStandardClasses()
{
    RegisterClass<TLabel>("TLabel");
    RegisterClass<TEdit>("TEdit");
    RegisterClass<TMemo>("TMemo");
    RegisterClass<TButton>("TButton");
    RegisterClass<TCheckBox>("TCheckBox");
    RegisterClass<TComboBox>("TComboBox");
    RegisterClass<TListBox>("TListBox");
    RegisterClass<TBitBtn>("TBitBtn");
    RegisterClass<TPanel>("TPanel");
    RegisterClass<TBevel>("TBevel");
    RegisterClass<TShape>("TShape");
    RegisterClass<TImage>("TImage");
    RegisterClass<TTimer>("TTimer");
    RegisterClass<TTrackBar>("TTrackBar");
    RegisterClass<TStatusBar>("TStatusBar");
    // TCustomEdit has no entry: its constructors are protected, so outside code can create only
    // descendants such as TEdit and this one.
    RegisterClass<TSpinEdit>("TSpinEdit");
    RegisterClass<TScrollBox>("TScrollBox");
    RegisterClass<TOpenDialog>("TOpenDialog");
    RegisterClass<TOpenPictureDialog>("TOpenPictureDialog");
}

} // namespace platform
