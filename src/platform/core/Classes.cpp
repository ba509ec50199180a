/*
 * Implements ownership, copying and change notification for objects, components and collections.
 * Components are linked both to their owner, which frees them, and to others that asked to hear of
 * their going; both kinds of link are undone during destruction. Collection items join and leave
 * through SetCollection, and the collection keeps their indexes and reports changes through Notify
 * and Update. An update count holds Update back during longer changes, so BeginUpdate and
 * EndUpdate must be paired, also when an exception passes.
 */
#include "Classes.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>
#include <utility>

namespace platform {

String TObject::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangled text is allocated with malloc, hence the free below, which accepts null. When
    // demangling fails the mangled name is used instead.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    String name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    const auto colon = name.rfind("::");
    // For "platform::TPicture" the last "::" is at 8, so the name starts at 10.
    return colon == String::npos ? name : name.substr(colon + 2);
}

// --- TPersistent

void TPersistent::Assign(const TPersistent* Source)
{
    // The source is asked to write itself into this object, so a class can support a copy from
    // either side: by overriding Assign or AssignTo.
    if (Source)
        Source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const
{
    // Reached when neither side knows the other; the error is raised on Dest so that it names both
    // classes.
    Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const
{
    const String sourceName = Source ? Source->ClassName() : String("nil");
    throw EConvertError(Format("Cannot assign a %s to a %s", sourceName, ClassName()));
}

String TPersistent::GetNamePath() const
{
    return ClassName();
}

bool TPersistent::ReadProperty(const String&, TReader&)
{
    return false;
}

TPersistent* TPersistent::PropertyObject(const String&)
{
    return nullptr;
}

// --- TStringList

void TStringList::DoInsert(int Index, const String& S)
{
    FStrings.insert(FStrings.begin() + Index, S);
}

void TStringList::DoDelete(int Index)
{
    FStrings.erase(FStrings.begin() + Index);
}

// --- TComponent

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Does nothing if a derived destructor has called it already.
    Destroying();
    RunWithoutThrowing([this] {
        DestroyComponents();
        if (FOwner)
            FOwner->RemoveComponent(this);
    });
}

void TComponent::Destroying()
{
    if (IsDestroying())
        return;
    FComponentState |= csDestroying;
    // The list is emptied before the loop, so a Notification that adds or removes requests cannot
    // disturb the iteration.
    for (TComponent* other : std::exchange(FFreeNotifies, {})) {
        // The other side's link goes before it is told, leaving it no pointer to this component in
        // its list.
        std::erase(other->FFreeNotifies, this);
        other->Notification(this, opRemove);
    }
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this
        || std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) != FFreeNotifies.end())
        return;
    // Links are held on both sides, so whichever component goes first can find the other.
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    if (!AComponent)
        return;
    std::erase(FFreeNotifies, AComponent);
    std::erase(AComponent->FFreeNotifies, this);
}

void TComponent::DestroyComponents()
{
    while (FComponents.Count() > 0) {
        TComponent* last = FComponents.Last();
        // Taken out before the delete, so that the component's destructor finds no owner and does
        // not try to leave again.
        RemoveComponent(last);
        delete last;
    }
}

void TComponent::InsertComponent(TComponent* component)
{
    FComponents.Add(component);
    component->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* component)
{
    // An owner frees its components the last first; others free theirs the first first.
    const int index = FComponents.IndexOfNearEnds(component);
    if (index >= 0)
        FComponents.Delete(index);
    component->FOwner = nullptr;
}

TComponent* TComponent::FindComponent(const String& name) const
{
    if (name.empty())
        return nullptr;
    for (int i = 0; i < FComponents.Count(); ++i)
        if (LowerCase(FComponents[i]->Name()) == LowerCase(name))
            return FComponents[i];
    return nullptr;
}

void TComponent::Loaded()
{
    FComponentState &= ~unsigned(csLoading | csReading);
}

std::any TComponent::MethodAddress(const String&) const
{
    return {};
}

// The name comes from the object's header in the layout, never from a property.
bool TComponent::ReadProperty(const String& Name, TReader& Reader)
{
    return TPersistent::ReadProperty(Name, Reader);
}

// --- TCollectionItem

TCollectionItem::TCollectionItem(TCollection* Collection)
{
    SetCollection(Collection);
}

TCollectionItem::~TCollectionItem()
{
    // Leaving the collection runs its notifications, which derived collections may override. When
    // one fails the item still leaves, so that the list never holds a freed item.
    RunWithoutThrowing([this] { SetCollection(nullptr); });
    // Does work only if the first step failed before detaching, for example when Notify threw;
    // otherwise FCollection is already null.
    RunWithoutThrowing([this] {
        if (FCollection)
            FCollection->DetachItem(this);
    });
}

void TCollectionItem::SetCollection(TCollection* Value)
{
    if (FCollection == Value)
        return;
    if (FCollection)
        FCollection->RemoveItem(this);
    if (Value)
        Value->InsertItem(this);
}

int TCollectionItem::Index() const
{
    return FCollection ? FIndex : -1;
}

void TCollectionItem::Changed(bool AllItems)
{
    if (FCollection && FCollection->FUpdateCount == 0)
        FCollection->Update(AllItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() const
{
    return FCollection;
}

String TCollectionItem::GetNamePath() const
{
    if (!FCollection)
        return ClassName();
    // With a collection path of "TOwner.Items", the third item reads "TOwner.Items[2]".
    return Format("%s[%d]", FCollection->GetNamePath(), Index());
}

// --- TCollection

TCollection::TCollection(TItemFactory ItemFactory)
    : FItemFactory(std::move(ItemFactory))
{
}

TCollection::~TCollection()
{
    RunWithoutThrowing([this] { DestroyItems(); });
}

void TCollection::DestroyItems()
{
    // Set with no EndUpdate to follow, so the items leave without a call to Update.
    FUpdateCount = 1;
    while (FItems.Count() > 0)
        delete FItems.Last();
}

TCollectionItem* TCollection::Add()
{
    // Nothing is inserted here: the factory gets the collection, and the new item joins it through
    // SetCollection.
    return FItemFactory(this);
}

void TCollection::Clear()
{
    if (FItems.Count() == 0)
        return;
    BeginUpdate();
    try {
        while (FItems.Count() > 0)
            delete FItems.Last();
    } catch (...) {
        // Resumes updates before the error goes on; otherwise the count would stay raised and
        // Update would remain silent.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::BeginUpdate()
{
    ++FUpdateCount;
}

void TCollection::EndUpdate()
{
    // One without its BeginUpdate would leave the next suspension unable to suspend.
    if (FUpdateCount == 0)
        return;
    --FUpdateCount;
    Changed();
}

void TCollection::Changed()
{
    if (FUpdateCount == 0)
        Update(nullptr);
}

void TCollection::Update(TCollectionItem*) { }

void TCollection::Notify(TCollectionItem*, TCollectionNotification) { }

void TCollection::InsertItem(TCollectionItem* Item)
{
    // Index and collection are set before Notify, so an override sees the item fully joined.
    Item->FIndex = FItems.Add(Item);
    Item->FCollection = this;
    Notify(Item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item)
{
    // Runs while the item still has its index; if it throws, the item has not been detached.
    Notify(Item, cnExtracting);
    DetachItem(Item);
    Changed();
}

void TCollection::DetachItem(TCollectionItem* Item)
{
    const int index = Item->FIndex;
    FItems.Delete(index);
    // Later items move down by one: without item 1 of four, those at 2 and 3 become 1 and 2.
    // Removing the last renumbers none, which keeps freeing from the end cheap.
    for (int i = index; i < FItems.Count(); ++i)
        FItems[i]->FIndex = i;
    Item->FCollection = nullptr;
    Item->FIndex = -1;
}

void TCollection::Assign(const TPersistent* Source)
{
    const auto* source = dynamic_cast<const TCollection*>(Source);
    if (!source) {
        // A source of another kind may still know how to write itself here; if not, this raises
        // EConvertError.
        TPersistent::Assign(Source);
        return;
    }
    // Clearing first would empty the source too.
    if (source == this)
        return;
    // Clear nests its own suspension: the count goes from 1 to 2 and back to 1, so Update waits
    // for the EndUpdate at the end.
    BeginUpdate();
    try {
        Clear();
        for (int i = 0; i < source->Count(); ++i) {
            TCollectionItem* copy = Add();
            try {
                copy->Assign(source->Items(i));
            } catch (...) {
                // An item that could not take its source's content is no copy of it.
                delete copy;
                throw;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

String TCollection::PropName() const
{
    return "Items";
}

String TCollection::GetNamePath() const
{
    const TPersistent* owner = GetOwner();
    if (!owner)
        return ClassName();
    return owner->GetNamePath() + "." + PropName();
}

} // namespace platform
