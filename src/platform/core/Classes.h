#pragma once
// Objects, persistent objects, components with ownership, lists and collections.

#include "PlatformExport.h"

#include "System.h"

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class MINIATURAS_PLATFORM_EXPORT TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
    // The class's own name, without namespaces ("TPicture").
    String ClassName() const;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TReader;

class MINIATURAS_PLATFORM_EXPORT TPersistent : public TObject {
public:
    // Copies Source into this object; an unsupported source, nil included, raises EConvertError "Cannot
    // assign a %s to a %s" ("a nil" for nil).
    virtual void Assign(const TPersistent* Source);
    // The object's name in messages: its class name unless a derived class names it otherwise.
    virtual String GetNamePath() const;

    // Stored layouts: reads the property Name from Reader; false when there is no such property.
    virtual bool ReadProperty(const String& Name, TReader& Reader);
    // The object behind a nested property ("Font" of "Font.Name"); nil when there is none.
    virtual TPersistent* PropertyObject(const String& Name);

protected:
    virtual void AssignTo(TPersistent* Dest) const;
    virtual TPersistent* GetOwner() const { return nullptr; }
    [[noreturn]] void AssignError(const TPersistent* Source) const;

    friend class TCollection;
};

// A typed list of object references, with the classic index error. Removing near either end
// costs only the items between that end and the removed one, so that freeing many children in
// order, the first first or the last first, is linear.
template <typename T> class TList {
public:
    int Count() const { return static_cast<int>(FItems.size() - FFirst); }
    // An index outside 0..Count-1 raises EListError "List index out of bounds (%d)", here and in Delete and
    // Last.
    T* Items(int index) const
    {
        Check(index);
        return At(index);
    }
    T* operator[](int index) const { return Items(index); }
    // Appends item (nil and repeats too) and returns its index.
    int Add(T* item)
    {
        FItems.push_back(item);
        return Count() - 1;
    }
    // Takes the entry out without freeing the object.
    void Delete(int index)
    {
        Check(index);
        const auto at = FItems.begin() + static_cast<std::ptrdiff_t>(FFirst) + index;
        if (index < Count() / 2) {
            // The items before it move up one slot into the place it leaves.
            std::move_backward(FItems.begin() + static_cast<std::ptrdiff_t>(FFirst), at, at + 1);
            ++FFirst;
            if (FFirst > FItems.size() / 2) {
                FItems.erase(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(FFirst));
                FFirst = 0;
            }
        } else {
            FItems.erase(at);
        }
    }
    // The first index of item, -1 when absent; Remove takes that entry out and returns its former index.
    int IndexOf(const T* item) const
    {
        const auto found
            = std::find(FItems.begin() + static_cast<std::ptrdiff_t>(FFirst), FItems.end(), item);
        return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin() - FFirst);
    }
    // The position of an item listed once, looking from both ends at once.
    int IndexOfNearEnds(const T* item) const
    {
        for (int front = 0, back = Count() - 1; front <= back; ++front, --back) {
            if (At(front) == item)
                return front;
            if (At(back) == item)
                return back;
        }
        return -1;
    }
    int Remove(const T* item)
    {
        const int index = IndexOf(item);
        if (index >= 0)
            Delete(index);
        return index;
    }
    // Empties the list without freeing the objects.
    void Clear()
    {
        FItems.clear();
        FFirst = 0;
    }
    T* Last() const { return Items(Count() - 1); }

private:
    void Check(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(Format("List index out of bounds (%d)", index));
    }
    T* At(int index) const { return FItems[FFirst + static_cast<std::size_t>(index)]; }
    std::vector<T*> FItems;
    // Slots before this one are left by items removed near the front.
    std::size_t FFirst = 0;
};

// A list of strings: a TStringList's own, or those a control shows (the rows of a list, the lines
// of a memo).
class MINIATURAS_PLATFORM_EXPORT TStrings : public TPersistent {
public:
    virtual int Count() const = 0;
    String Strings(int Index) const;
    String operator[](int Index) const { return Strings(Index); }
    int Add(const String& S);
    void Insert(int Index, const String& S);
    void Delete(int Index);
    virtual void Clear() = 0;
    int IndexOf(const String& S) const;
    // The strings, each followed by a line break.
    String Text() const;
    // Copies another list of strings.
    void Assign(const TPersistent* Source) override;
    // "Strings": the stored list.
    bool ReadProperty(const String& Name, TReader& Reader) override;

protected:
    virtual String Get(int Index) const = 0;
    virtual void DoInsert(int Index, const String& S) = 0;
    virtual void DoDelete(int Index) = 0;

private:
    void Check(int Index, int Count) const;
};

// A list of strings of its own. An index outside 0..Count-1 raises EListError "List index out of bounds
// (%d)"; Add appends (repeats too) and returns the index; IndexOf gives the first line equal to a
// string, case-sensitive, or -1. Assign copies any list of strings; any other source, nil included,
// raises EConvertError "Cannot assign a %s to a TStringList".
class MINIATURAS_PLATFORM_EXPORT TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(FStrings.size()); }
    void Clear() override { FStrings.clear(); }

protected:
    String Get(int Index) const override { return FStrings[static_cast<std::size_t>(Index)]; }
    void DoInsert(int Index, const String& S) override;
    void DoDelete(int Index) override;

private:
    std::vector<String> FStrings;
};

enum TComponentStateFlag : unsigned { csLoading = 1, csReading = 2, csDestroying = 4 };
enum TOperation { opInsert, opRemove };

// A component is owned by its owner, which frees it; freeing it removes it from its owner.
class MINIATURAS_PLATFORM_EXPORT TComponent : public TPersistent {
public:
    // Joins AOwner's components at their end; nil for none.
    explicit TComponent(TComponent* AOwner);
    // Frees the owned components, the last first, then leaves its owner; an error there goes to the
    // application's handler.
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    const String& Name() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    int ComponentCount() const { return FComponents.Count(); }
    // An index outside 0..ComponentCount-1 raises EListError "List index out of bounds (%d)".
    TComponent* Components(int index) const { return FComponents.Items(index); }
    // The owned component called name, ignoring case; nil for none or an empty name.
    TComponent* FindComponent(const String& name) const;
    unsigned ComponentState() const { return FComponentState; }
    bool IsLoading() const { return (FComponentState & csLoading) != 0; }
    bool IsDestroying() const { return (FComponentState & csDestroying) != 0; }

    // Run by the layout reader: before reading and once every component has been read; Loaded clears the
    // loading state.
    void BeginLoading() { FComponentState |= csLoading | csReading; }
    virtual void Loaded();
    // The handler a stored layout names ("FormShow"), as the event type it is bound to; empty when none.
    virtual std::any MethodAddress(const String& Name) const;
    // Where the layout reader puts a component it read inside another's object: nothing here; a
    // control takes a windowed control as its parent.
    virtual void SetParentComponent(TComponent*) { }
    bool ReadProperty(const String& Name, TReader& Reader) override;

    // Asks that AComponent be told, by its Notification with opRemove, when this component starts
    // to go, and this one when AComponent does: a component that refers to another it does not
    // own lets go of it in time. Either one freed ends the request, as RemoveFreeNotification does.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

protected:
    // Marks the component as going away and tells those that asked for it (FreeNotification);
    // derived destructors call it first.
    void Destroying();
    // A component this one asked about is going (opRemove); it must not throw.
    virtual void Notification(TComponent*, TOperation) { }
    // Frees every owned component, the last first.
    void DestroyComponents();
    TPersistent* GetOwner() const override { return FOwner; }

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    TComponent* FOwner = nullptr;
    String FName;
    TList<TComponent> FComponents;
    unsigned FComponentState = 0;
    std::vector<TComponent*> FFreeNotifies;
};

class TCollection;

class MINIATURAS_PLATFORM_EXPORT TCollectionItem : public TPersistent {
public:
    // Joins Collection at its end (nil: none), raising its Notify(cnAdded) and, unless
    // updates are suspended, Update(nil).
    explicit TCollectionItem(TCollection* Collection);
    // Leaves its collection (Notify(cnExtracting), then Update(nil) unless
    // suspended); when those fail the error goes to the
    // application's handler and the item still leaves.
    ~TCollectionItem() override;

    TCollection* Collection() const { return FCollection; }
    // Leaves the old collection and joins Value at its end, each with its notifications; nothing when it is
    // the same.
    void SetCollection(TCollection* Value);
    // The item's position, kept by its collection as items join and leave; -1 without a collection.
    int Index() const;
    // "Collection[Index]", or the class name without a collection.
    String GetNamePath() const override;

protected:
    // For derived items that must do work before joining; they call SetCollection themselves.
    TCollectionItem() = default;
    // Tells the collection about a change, unless its updates are suspended.
    void Changed(bool AllItems);
    TPersistent* GetOwner() const override;

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FIndex = -1;
};

enum TCollectionNotification { cnAdded, cnExtracting };

class MINIATURAS_PLATFORM_EXPORT TCollection : public TPersistent {
public:
    using TItemFactory = std::function<TCollectionItem*(TCollection*)>;

    // An empty collection whose Add creates its items with ItemFactory.
    explicit TCollection(TItemFactory ItemFactory);
    // Frees the items, the last first, with updates suspended.
    ~TCollection() override;

    // Creates a new item of the collection's item class at the end.
    TCollectionItem* Add();
    // Frees every item, the last first, with updates suspended, then raises Update(nil) once; nothing when
    // empty.
    void Clear();
    // Suspend and resume Update; EndUpdate raises Update(nil) once the last suspension ends, and
    // does nothing without a suspension to end.
    void BeginUpdate();
    void EndUpdate();
    int Count() const { return FItems.Count(); }
    // An Index outside 0..Count-1 raises EListError "List index out of bounds (%d)".
    TCollectionItem* Items(int Index) const { return FItems.Items(Index); }
    int UpdateCount() const { return FUpdateCount; }
    // Suspends updates, clears, adds an assigned copy of every source item, then resumes. A source that is
    // not a collection raises EConvertError before anything changes; an item that fails to copy is freed
    // and raises its error, the copies made before it kept.
    void Assign(const TPersistent* Source) override;
    // "Owner's name path.Items", or the class name without an owner.
    String GetNamePath() const override;

protected:
    // Called with the item that changed, or nil after a change of the whole collection.
    virtual void Update(TCollectionItem* Item);
    // Called once an item has joined, and before an item leaves (still at its Index).
    virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
    void Changed();
    // Destructor step for derived collections: suspends updates for good and frees the items,
    // so the items leave while the derived collection is still whole.
    void DestroyItems();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* Item);
    void RemoveItem(TCollectionItem* Item);
    // Takes the item out of the list, without notifications.
    void DetachItem(TCollectionItem* Item);
    String PropName() const;

    TItemFactory FItemFactory;
    TList<TCollectionItem> FItems;
    int FUpdateCount = 0;
};

} // namespace platform
