// The bounds a control's size is fitted into.
#include "Controls.h"

#include "Streaming.h"

namespace platform {

// Each setter ends here, even when the value is the same as before; without a handler nothing
// happens.
void TSizeConstraints::Changed()
{
    if (OnChange)
        OnChange();
}

void TSizeConstraints::SetMinHeight(int Value)
{
    FMinHeight = Value, Changed();
}
void TSizeConstraints::SetMinWidth(int Value)
{
    FMinWidth = Value, Changed();
}
void TSizeConstraints::SetMaxHeight(int Value)
{
    FMaxHeight = Value, Changed();
}
void TSizeConstraints::SetMaxWidth(int Value)
{
    FMaxWidth = Value, Changed();
}

// A bound of zero or less does not limit. The minimum is checked after the maximum and so wins
// when they conflict: width 60 with maximum 50 and minimum 80 becomes 50, then 80.
void TSizeConstraints::Apply(int& width, int& height) const
{
    if (FMaxWidth > 0 && width > FMaxWidth)
        width = FMaxWidth;
    if (FMinWidth > 0 && width < FMinWidth)
        width = FMinWidth;
    if (FMaxHeight > 0 && height > FMaxHeight)
        height = FMaxHeight;
    if (FMinHeight > 0 && height < FMinHeight)
        height = FMinHeight;
}

// Values go through the setters, so the handler runs after each one, when later bounds may still
// be unread.
bool TSizeConstraints::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "MinHeight")
        SetMinHeight(Reader.ReadInteger());
    else if (Name == "MinWidth")
        SetMinWidth(Reader.ReadInteger());
    else if (Name == "MaxHeight")
        SetMaxHeight(Reader.ReadInteger());
    else if (Name == "MaxWidth")
        SetMaxWidth(Reader.ReadInteger());
    else
        return TPersistent::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
