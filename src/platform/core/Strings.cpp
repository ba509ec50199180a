/*
 * Implements a string list's operations on top of Count, Get, DoInsert, DoDelete and Clear. An
 * index given by a caller passes Check before any string is touched, while the loops here stay
 * below Count and call Get directly. Assign and ReadProperty both empty the list, then refill it
 * through Add.
 */
#include "Classes.h"

#include "Streaming.h"

namespace platform {

void TStrings::Check(int Index, int Count) const
{
    if (Index < 0 || Index >= Count)
        throw EListError(Format("List index out of bounds (%d)", Index));
}

String TStrings::Strings(int Index) const
{
    Check(Index, Count());
    return Get(Index);
}

int TStrings::Add(const String& S)
{
    const int index = Count();
    DoInsert(index, S);
    return index;
}

void TStrings::Insert(int Index, const String& S)
{
    // One past the end is allowed: with 3 strings, index 3 appends and index 4 throws.
    Check(Index, Count() + 1);
    DoInsert(Index, S);
}

void TStrings::Delete(int Index)
{
    Check(Index, Count());
    DoDelete(Index);
}

int TStrings::IndexOf(const String& S) const
{
    for (int i = 0; i < Count(); ++i)
        if (Get(i) == S)
            return i;
    return -1;
}

String TStrings::Text() const
{
    String text;
    for (int i = 0; i < Count(); ++i)
        text += Get(i) + "\n";
    return text;
}

void TStrings::Assign(const TPersistent* Source)
{
    if (const auto* strings = dynamic_cast<const TStrings*>(Source)) {
        // Without this test, Clear would empty the list before its own strings were copied.
        if (strings == this)
            return;
        Clear();
        for (int i = 0; i < strings->Count(); ++i)
            Add(strings->Get(i));
        return;
    }
    TPersistent::Assign(Source);
}

bool TStrings::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name != "Strings")
        return TPersistent::ReadProperty(Name, Reader);
    Clear();
    for (const String& s : Reader.ReadStrings())
        Add(s);
    return true;
}

} // namespace platform
