#include "Classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

std::vector<std::string> g_log;

class TLoggedComponent : public TComponent {
public:
    TLoggedComponent(TComponent* owner, std::string tag) : TComponent(owner), FTag(std::move(tag)) {}
    ~TLoggedComponent() override { g_log.push_back("free " + FTag); }

private:
    std::string FTag;
};

class TNamedItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    void Touch() { Changed(false); }
    void Assign(const TPersistent* source) override
    {
        if (!dynamic_cast<const TNamedItem*>(source))
            TCollectionItem::Assign(source);
    }
};

class TRecordingCollection : public TCollection {
public:
    TRecordingCollection() : TCollection([](TCollection* c) { return new TNamedItem(c); }) {}
    ~TRecordingCollection() override { DestroyItems(); }
    std::vector<std::string> updates;

protected:
    void Update(TCollectionItem* item) override
    {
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
    EXPECT_EQ(g_log, (std::vector<std::string>{"free b", "free owner", "free c", "free a"}));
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

TEST(TCollection, NotifiesJoinsLeavesAndSuspensions)
{
    TRecordingCollection c;
    c.Add();
    c.Add();
    EXPECT_EQ(c.updates, (std::vector<std::string>{"all", "all"}));
    EXPECT_EQ(c.Items(1)->Index(), 1);

    c.updates.clear();
    c.BeginUpdate();
    c.Add();
    delete c.Items(0);
    EXPECT_TRUE(c.updates.empty());
    c.EndUpdate();
    EXPECT_EQ(c.updates, (std::vector<std::string>{"all"}));
    EXPECT_EQ(c.Count(), 2);

    c.updates.clear();
    c.Clear();
    EXPECT_EQ(c.updates, (std::vector<std::string>{"all"}));
    EXPECT_EQ(c.Count(), 0);
}

TEST(TCollection, ItemChangeReachesUpdateOnlyWhenNotSuspended)
{
    TRecordingCollection c;
    auto* item = new TNamedItem(&c);
    c.updates.clear();
    item->Touch();
    c.BeginUpdate();
    item->Touch();
    c.EndUpdate();
    EXPECT_EQ(c.updates, (std::vector<std::string>{"item 0", "all"}));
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
    EXPECT_EQ(target.updates, (std::vector<std::string>{"all"}));
    TStringList notACollection;
    EXPECT_THROW(target.Assign(&notACollection), EConvertError);
    EXPECT_EQ(target.Count(), 3);
}
