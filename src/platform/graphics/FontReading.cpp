/*
 * Reads a font's stored properties by name and passes each value to the matching setter, so
 * OnChange is raised only for a value that differs.
 */
#include "Graphics.h"
#include "Streaming.h"

namespace platform {

// Charset and Pitch are read and dropped, which moves the reader past their values; names not
// handled here go to the base class.
bool TFont::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Name")
        SetName(Reader.ReadString());
    else if (Name == "Height")
        SetHeight(Reader.ReadInteger());
    else if (Name == "Size")
        SetSize(Reader.ReadInteger());
    else if (Name == "Color")
        SetColor(Reader.ReadColor());
    else if (Name == "Style") {
        // Gathered whole before SetStyle, so an unknown element throws with the old style intact.
        unsigned style = 0;
        for (const String& element : Reader.ReadSet()) {
            if (element == "fsBold")
                style |= fsBold;
            else if (element == "fsItalic")
                style |= fsItalic;
            else if (element == "fsUnderline")
                style |= fsUnderline;
            else
                throw EReadError("Invalid property value: " + element);
        }
        SetStyle(style);
    } else if (Name == "Charset" || Name == "Pitch")
        Reader.ReadIdent();
    else
        return TPersistent::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
