/*
 * Reads a stored colour: an integer value is taken as it is, otherwise the value's identifier must
 * name a colour.
 */
#include "Streaming.h"

namespace platform {

TColor TReader::ReadColor() const
{
    if (FValue && FValue->kind == TLayoutValue::vaInt)
        return static_cast<TColor>(FValue->integer);
    TColor color = clBlack;
    if (!IdentToColor(ReadIdent(), color))
        throw EReadError(Format("Invalid property value: %s", ReadIdent()));
    return color;
}

} // namespace platform
