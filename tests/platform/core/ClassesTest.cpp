/*
 * Checks ownership, lists, collections and string lists against small subclasses that record what
 * the base classes call on them. Components write their freeing to g_log, a collection writes each
 * Update to its own vector, and exceptions caught in destructors reach g_escaped through an
 * installed handler. The tests then compare these records, so the order of calls counts as much as
 * the final state. Both logs are global, and a test that reads one clears it first.
 */
#include "Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::vector<std::string> g_log;

class TLoggedComponent : public TComponent {
public:
    TLoggedComponent(TComponent* owner, std::string tag)
        : TComponent(owner)
        , FTag(std::move(tag))
    {
    }
    // The body runs before the base destructor frees the owned components, so an owner's entry
    // comes ahead of those of its components.
    ~TLoggedComponent() override { g_log.push_back("free " + FTag); }

private:
    std::string FTag;
};

class TNamedItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    // Gives tests a way to report a change of this one item, which reaches the collection's Update
    // with the item instead of null.
    void Touch() { Changed(false); }
    void Assign(const TPersistent* source) override
    {
        // Another TNamedItem is accepted with nothing to copy. Any other source, null included,
        // goes to the base class, which raises EConvertError.
        if (!dynamic_cast<const TNamedItem*>(source))
            TCollectionItem::Assign(source);
    }
};

class TRecordingCollection : public TCollection {
public:
    TRecordingCollection()
        : TCollection([](TCollection* c) { return new TNamedItem(c); })
    {
    }
    // The items go while this class is still whole: once its destructor has ended, virtual calls
    // no longer reach Update and the vector is gone.
    ~TRecordingCollection() override { DestroyItems(); }
    std::vector<std::string> updates;

protected:
    void Update(TCollectionItem* item) override
    {
        // A null item stands for a change of the whole collection. The index is taken at the time
        // of the call, so later moves don't alter the record.
        updates.push_back(item ? "item " + std::to_string(item->Index()) : "all");
    }
};

} // namespace

TEST(TComponent, OwnerFreesItsComponentsLastFirstAndFreeingLeavesTheOwner)
{
    g_log.clear();
    auto* owner = new TLoggedComponent(nullptr, "owner");
    new TLoggedComponent(owner, "a");
    auto* b = new TLoggedComponent(owner, "b");
    new TLoggedComponent(owner, "c");
    delete b;
    EXPECT_EQ(owner->ComponentCount(), 2);
    delete owner;
    // Having left the owner when deleted, b is not freed again; the remaining two go in reverse
    // order of creation, c before a.
    EXPECT_EQ(g_log, (std::vector<std::string> { "free b", "free owner", "free c", "free a" }));
}

TEST(TPersistent, AssignFromAnUnrelatedClassNamesBothClasses)
{
    TStringList list;
    TRecordingCollection collection;
    try {
        list.Assign(&collection);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TRecordingCollection to a TStringList");
    }
}

TEST(TList, IndexErrorCarriesTheIndex)
{
    TList<int> list;
    int x = 0;
    list.Add(&x);
    EXPECT_EQ(list[0], &x);
    try {
        list.Items(1);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (1)");
    }
}

// Removals near the front leave a gap the list skips; they must keep every item, its order and
// its index, also when the list later grows again and when the gap is given back.
TEST(TList, RemovalsAnywhereKeepTheOthersInOrder)
{
    std::vector<int> values(64);
    TList<int> list;
    std::vector<int*> model;
    // A fixed seed repeats the same steps in each run, so a failing step number can be reproduced.
    std::mt19937 random(7);
    for (int step = 0; step < 2000; ++step) {
        // Adds come about one time in three, and whenever the list is empty, so it tends to stay
        // short, often draining and growing again.
        if (model.empty() || random() % 3 == 0) {
            int* value = &values[random() % values.size()];
            list.Add(value);
            model.push_back(value);
        } else {
            // Mostly near the ends, as children are freed, sometimes anywhere.
            const int n = static_cast<int>(model.size());
            const int picks[] = { 0, 1, n - 1, n - 2, static_cast<int>(random() % n) };
            // Short lists put some picks out of range: with n = 1 they are 0, 1, 0, -1 and 0, and
            // the clamp turns each into 0.
            const int index = std::clamp(picks[random() % 5], 0, n - 1);
            list.Delete(index);
            model.erase(model.begin() + index);
        }
        ASSERT_EQ(list.Count(), static_cast<int>(model.size())) << step;
        for (int i = 0; i < list.Count(); ++i)
            ASSERT_EQ(list[i], model[i]) << "step " << step << ", index " << i;
        if (!model.empty()) {
            int* probe = model[random() % model.size()];
            // Values are drawn from 64 with repetition, so the same pointer may be listed twice;
            // IndexOf has to give its first place.
            const int first = static_cast<int>(std::find(model.begin(), model.end(), probe) - model.begin());
            ASSERT_EQ(list.IndexOf(probe), first) << step;
            // Listed more than once, the item found near either end is one of its places.
            ASSERT_EQ(list[list.IndexOfNearEnds(probe)], probe) << step;
        }
    }
    // Every pointer added points into values, so null is in no list here.
    EXPECT_EQ(list.IndexOfNearEnds(nullptr), -1);
    EXPECT_THROW(list.Delete(list.Count()), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.Items(0), EListError);
}

TEST(TCollection, NotifiesJoinsLeavesAndSuspensions)
{
    TRecordingCollection c;
    c.Add();
    c.Add();
    EXPECT_EQ(c.updates, (std::vector<std::string> { "all", "all" }));
    EXPECT_EQ(c.Items(1)->Index(), 1);

    c.updates.clear();
    c.BeginUpdate();
    c.Add();
    // A deleted item takes itself out of its collection. Within the suspension this and the Add
    // are held back and come out as one "all".
    delete c.Items(0);
    EXPECT_TRUE(c.updates.empty());
    c.EndUpdate();
    EXPECT_EQ(c.updates, (std::vector<std::string> { "all" }));
    EXPECT_EQ(c.Count(), 2);

    c.updates.clear();
    c.Clear();
    EXPECT_EQ(c.updates, (std::vector<std::string> { "all" }));
    EXPECT_EQ(c.Count(), 0);
}

TEST(TCollection, ItemChangeReachesUpdateOnlyWhenNotSuspended)
{
    TRecordingCollection c;
    // Constructing an item with its collection is enough to join it, and the join is itself
    // recorded, hence the clear that follows.
    auto* item = new TNamedItem(&c);
    c.updates.clear();
    item->Touch();
    c.BeginUpdate();
    item->Touch();
    c.EndUpdate();
    // Only the first touch names its item. The one made while suspended is reported at EndUpdate
    // as a change of everything.
    EXPECT_EQ(c.updates, (std::vector<std::string> { "item 0", "all" }));
}

TEST(TCollection, AssignedToItselfKeepsItsItems)
{
    TRecordingCollection items;
    new TNamedItem(&items);
    new TNamedItem(&items);
    items.updates.clear();
    // Emptying the target before copying would lose the items here, as source and target are the
    // same.
    items.Assign(&items);
    EXPECT_EQ(items.Count(), 2);
    EXPECT_TRUE(items.updates.empty()) << "nothing changed";
}

TEST(TCollection, AssignReplacesEveryItemUnderOneSuspension)
{
    TRecordingCollection source, target;
    source.Add();
    source.Add();
    source.Add();
    target.Add();
    target.updates.clear();
    target.Assign(&source);
    EXPECT_EQ(target.Count(), 3);
    EXPECT_EQ(target.updates, (std::vector<std::string> { "all" }));
    TStringList notACollection;
    EXPECT_THROW(target.Assign(&notACollection), EConvertError);
    // The refused source is turned down before the target is emptied, so its three items remain.
    EXPECT_EQ(target.Count(), 3);
}

namespace {

// The strings of something else than a string list, as a control's rows are.
class TVectorStrings : public TStrings {
public:
    explicit TVectorStrings(std::vector<String> lines)
        : FLines(std::move(lines))
    {
    }
    int Count() const override { return static_cast<int>(FLines.size()); }
    void Clear() override { FLines.clear(); }

protected:
    // The index is not checked, so it must lie from 0 to Count() - 1. DoInsert also takes Count(),
    // which appends.
    String Get(int Index) const override { return FLines[static_cast<std::size_t>(Index)]; }
    void DoInsert(int Index, const String& S) override { FLines.insert(FLines.begin() + Index, S); }
    void DoDelete(int Index) override { FLines.erase(FLines.begin() + Index); }

private:
    std::vector<String> FLines;
};

} // namespace

// A string list takes the lines of any list of strings, and gives its own to any.
TEST(TStringList, AssignTakesAnyListOfStrings)
{
    TStringList list;
    list.Add("old");
    TVectorStrings rows({ "*.jpg", "*.png", "*.jpg" });
    list.Assign(&rows);
    EXPECT_EQ(list.Text(), "*.jpg\n*.png\n*.jpg\n");
    list.Assign(&list);
    EXPECT_EQ(list.Count(), 3);
    TVectorStrings copy({});
    // Takes out "*.png" and leaves two equal lines; the copy must keep both.
    list.Delete(1);
    copy.Assign(&list);
    EXPECT_EQ(copy.Text(), "*.jpg\n*.jpg\n");
    try {
        list.Assign(nullptr);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a nil to a TStringList");
    }
    EXPECT_EQ(list.Count(), 2);
}

// A source item the target's items cannot take: the copy made for it goes too, those before it stay.
TEST(TCollection, AnItemThatCannotBeCopiedLeavesNoEmptyCopy)
{
    TRecordingCollection source, target;
    source.Add();
    // A plain item between two of the right class: the target makes TNamedItem copies, and their
    // Assign refuses this one.
    new TCollectionItem(&source);
    source.Add();
    target.Add();
    EXPECT_THROW(target.Assign(&source), EConvertError);
    // The target's own item is gone and the first copy is in; the failing second is removed and
    // the third never reached. The suspension must end despite the exception, or later changes
    // would go unreported.
    EXPECT_EQ(target.Count(), 1);
    EXPECT_EQ(target.UpdateCount(), 0);
}

TEST(TCollection, AnEndUpdateWithoutItsBeginChangesNothing)
{
    TRecordingCollection c;
    c.updates.clear();
    c.EndUpdate();
    EXPECT_TRUE(c.updates.empty());
    // If the count fell to -1, the next BeginUpdate would only bring it back to 0 and suspend
    // nothing.
    EXPECT_EQ(c.UpdateCount(), 0);
    // The next suspension still suspends.
    c.BeginUpdate();
    c.Add();
    EXPECT_TRUE(c.updates.empty());
    c.EndUpdate();
    EXPECT_EQ(c.updates, (std::vector<std::string> { "all" }));
}

namespace {

// Keeps a component it does not own, as an image a strip shows its selection in.
class TWatcher : public TComponent {
public:
    using TComponent::TComponent;
    // Called while the object is still a TWatcher; from the base destructor, Notification would no
    // longer reach the override below.
    ~TWatcher() override { Destroying(); }
    void Watch(TComponent* c)
    {
        watched = c;
        FreeNotification(c);
    }
    TComponent* watched = nullptr;
    int told = 0;

protected:
    void Notification(TComponent* c, TOperation operation) override
    {
        // Other components and operations are ignored. Clearing watched keeps it from pointing at
        // a freed component.
        if (operation == opRemove && c == watched) {
            watched = nullptr;
            ++told;
        }
    }
};

} // namespace

// Either one may go first; a request taken back tells nothing.
TEST(TComponent, FreeNotificationTellsOfTheOtherGoingWhicheverGoesFirst)
{
    {
        auto* watcher = new TWatcher(nullptr);
        auto* watched = new TComponent(nullptr);
        watcher->Watch(watched);
        // Asking twice for the same component is allowed and still counts as one: the first notice
        // clears watched, so another would not match.
        watcher->Watch(watched);
        delete watched;
        EXPECT_EQ(watcher->watched, nullptr);
        EXPECT_EQ(watcher->told, 1);
        delete watcher;
    }
    {
        auto* watcher = new TWatcher(nullptr);
        auto* watched = new TWatcher(nullptr);
        watcher->Watch(watched);
        delete watcher;
        // The one watched no longer knows the watcher: freeing it touches nothing freed.
        delete watched;
    }
    {
        TWatcher watcher(nullptr);
        auto* watched = new TComponent(nullptr);
        watcher.Watch(watched);
        watcher.RemoveFreeNotification(watched);
        delete watched;
        EXPECT_EQ(watcher.told, 0);
    }
}

namespace {

// A collection that refuses to let its items go, as a faulty derived class might.
class TRefusingCollection : public TCollection {
public:
    TRefusingCollection()
        : TCollection([](TCollection* c) { return new TNamedItem(c); })
    {
    }
    // Freed here so that Notify below still applies and its exception arises while a destructor
    // runs.
    ~TRefusingCollection() override { DestroyItems(); }

protected:
    void Notify(TCollectionItem*, TCollectionNotification Action) override
    {
        if (Action == cnExtracting)
            throw Exception("refused");
    }
};

std::vector<std::string> g_escaped;

// Rethrows the exception being handled to learn its type, so it may run only while one is being
// handled; with none, throw ends the program.
void RecordEscaped()
{
    try {
        throw;
    } catch (const std::exception& e) {
        g_escaped.push_back(e.what());
    }
}

} // namespace

TEST(Destructors, AnExceptionWhileFreeingGoesToTheHandlerAndTheRestIsStillFreed)
{
    SetEscapedExceptionHandler(RecordEscaped);
    g_escaped.clear();
    g_log.clear();
    {
        TComponent owner(nullptr);
        new TLoggedComponent(&owner, "a");
        auto* items = new TRefusingCollection();
        new TNamedItem(items);
        new TNamedItem(items);
        delete items; // would end the program if the exception left a destructor
        new TLoggedComponent(&owner, "b");
    }
    // The handler is shared by the whole program, so it is removed, but only after the block has
    // ended and the owner has freed its components.
    SetEscapedExceptionHandler(nullptr);
    // One entry for each of the two items: the first refusal does not stop the second item from
    // being freed.
    EXPECT_EQ(g_escaped, (std::vector<std::string> { "refused", "refused" }));
    EXPECT_EQ(g_log, (std::vector<std::string> { "free b", "free a" }));
}
