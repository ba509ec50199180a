// The strip as a screen reader's list: one item per view, in list order, each asked for alone.
#include "UPanelMiniaturas.h"

namespace miniaturas {

using namespace platform;

namespace {

TRect PlaceOf(const TPanelImagen* Panel)
{
    return Rect(Panel->Left(), Panel->Top(), Panel->Left() + Panel->Width(), Panel->Top() + Panel->Height());
}

bool Contains(const TRect& Place, TPoint Point)
{
    return Point.X >= Place.Left && Point.X < Place.Right && Point.Y >= Place.Top && Point.Y < Place.Bottom;
}

} // namespace

int TPanelMiniaturas::AccessibleItemCount() const
{
    return FPanels->Count();
}

int TPanelMiniaturas::AccessibleSelectedItem() const
{
    // ItemIndex stays behind a deleted last picture until the next selection.
    return GetItemIndex() < FPanels->Count() ? GetItemIndex() : -1;
}

String TPanelMiniaturas::AccessibleItemName(int Index) const
{
    const TPanelImagen* panel = GetPanel(Index);
    if (!panel || !panel->Item())
        return String();
    String name = ExtractFileName(panel->Item()->FileName());
    const String& text = panel->Item()->Text();
    if (!text.empty())
        name += (name.empty() ? "" : ", ") + text;
    return name;
}

TRect TPanelMiniaturas::AccessibleItemRect(int Index) const
{
    const TPanelImagen* panel = GetPanel(Index);
    return panel ? PlaceOf(panel) : TRect();
}

int TPanelMiniaturas::AccessibleItemAt(TPoint Point) const
{
    // Views stand one slot apart from the first gap on: the slot under the point is the only
    // view that can hold it.
    const int slot = FMiniaturaWidth + FSeparador;
    if (slot <= 0)
        return -1;
    const int content = Point.X + HorzScrollBar()->ScrollPos() - FSeparador;
    if (content < 0)
        return -1;
    const int position = content / slot;
    const TPanelImagen* panel = GetPanel(position);
    return panel && Contains(PlaceOf(panel), Point) ? position : -1;
}

} // namespace miniaturas
