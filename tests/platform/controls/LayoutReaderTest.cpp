/*
 * Reads form layouts from text with TReader::ReadRoot and checks the components, values, event
 * bindings, references and errors that result. TProbe and TTestForm are the receiving side: the
 * reader offers them property names, asks the form for handlers by name and calls Loaded when
 * reading is done, while they record what they saw. Several tests read the shared kLayout and look
 * at one aspect each; the others bring their own text. TProbe has to be registered before a layout
 * can name it, and g_loaded is shared by all objects, so it is emptied before each test.
 */
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Spin.h"
#include "StdCtrls.h"
#include "Streaming.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Component names in the order their Loaded ran. It lives outside the classes because the order
// spans probes and the form.
std::vector<String> g_loaded;

// Target of a dotted name: for Sub.Value, the probe's PropertyObject gives this object for "Sub",
// and "Value" then arrives here.
class TSubObject : public TPersistent {
public:
    int value = 0;
    bool ReadProperty(const String& Name, TReader& Reader) override
    {
        if (Name != "Value")
            return TPersistent::ReadProperty(Name, Reader);
        value = Reader.ReadInteger();
        // True reports the name as handled; a name not known here is left to the base class to
        // settle.
        return true;
    }
};

// One item of the Notes collection, with a caption as its only property of its own.
class TNote : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    String caption;
    bool ReadProperty(const String& Name, TReader& Reader) override
    {
        if (Name != "Caption")
            return TCollectionItem::ReadProperty(Name, Reader);
        caption = Reader.ReadString();
        return true;
    }
};

class TNotes : public TCollection {
public:
    // The collection makes its own items through this function, which is why they can be cast back
    // to TNote.
    TNotes()
        : TCollection([](TCollection* c) { return new TNote(c); })
    {
    }
    // Items go while the object is still a TNotes; in the base destructor this part would already
    // be gone.
    ~TNotes() override { DestroyItems(); }
};

// A panel that keeps every value a layout can store, and what it saw when it was loaded.
class TProbe : public TPanel {
public:
    using TPanel::TPanel;

    TComponent* ref = nullptr;
    String note;
    std::vector<String> tags, lines, order;
    double ratio = 0;
    int count = 0;
    bool flag = false;
    TNotifyEvent OnPing;
    TSubObject sub;
    TNotes notes;
    int loadedCalls = 0;
    // Copied inside Loaded, since a look after ReadRoot could not tell a reference resolved in
    // time from one resolved later.
    bool refResolvedWhenLoaded = false;
    bool wasLoadingWhileRead = false;

    bool ReadProperty(const String& Name, TReader& Reader) override
    {
        // Noted before the name is matched and taken back in the last branch, so order holds only
        // the names that TProbe handles itself.
        order.push_back(Name);
        // Overwritten on each call, inherited names included, so it tells the state at the latest
        // property read.
        wasLoadingWhileRead = IsLoading();
        if (Name == "Ref")
            Reader.ReadReference<TComponent>([this](TComponent* c) { ref = c; });
        else if (Name == "Note")
            note = Reader.ReadString();
        else if (Name == "Tags")
            tags = Reader.ReadSet();
        else if (Name == "Lines")
            lines = Reader.ReadStrings();
        else if (Name == "Ratio")
            ratio = Reader.ReadFloat();
        else if (Name == "Count")
            count = Reader.ReadInteger();
        else if (Name == "Flag")
            flag = Reader.ReadBoolean();
        else if (Name == "OnPing")
            OnPing = Reader.ReadEvent<TNotifyEvent>();
        else if (Name == "Notes")
            Reader.ReadCollection(&notes);
        else {
            order.pop_back();
            return TPanel::ReadProperty(Name, Reader);
        }
        return true;
    }
    TPersistent* PropertyObject(const String& Name) override
    {
        // Other names, such as Font, are left to the panel.
        return Name == "Sub" ? &sub : TPanel::PropertyObject(Name);
    }

protected:
    void Loaded() override
    {
        TPanel::Loaded();
        ++loadedCalls;
        // The base class has run by now, but what matters is that the reference was set before
        // this call.
        refResolvedWhenLoaded = ref != nullptr;
        g_loaded.push_back(Name());
    }
};

class TTestForm : public TForm {
public:
    using TForm::TForm;
    int shows = 0, pings = 0, changes = 0;

    // Looks up a handler by its name in the layout. Each lambda is wrapped as TNotifyEvent because
    // std::any gives a value back only as the exact type stored, and ReadEvent asks for that type.
    std::any MethodAddress(const String& Name) const override
    {
        // The lookup is const but the handlers count calls, so the cast is needed. They keep a
        // plain pointer to the form and must not be called after it is gone.
        auto* self = const_cast<TTestForm*>(this);
        if (Name == "FormShow")
            return TNotifyEvent([self](TObject*) { ++self->shows; });
        if (Name == "OuterPing")
            return TNotifyEvent([self](TObject*) { ++self->pings; });
        if (Name == "SomethingChanged")
            return TNotifyEvent([self](TObject*) { ++self->changes; });
        // An empty result means there is no such handler, which the reader turns into the "no
        // handler" error.
        return {};
    }

protected:
    void Loaded() override
    {
        TForm::Loaded();
        g_loaded.push_back(Name());
    }
};

class LayoutReader : public ::testing::Test {
protected:
    // Once for the whole suite is enough, as the registration does not depend on any one form.
    static void SetUpTestSuite() { RegisterClass<TProbe>("TProbe"); }
    void SetUp() override { g_loaded.clear(); }

    // A missing name or another class marks the test as failed but does not end it, and null is
    // returned.
    template <typename T> T* Find(const char* name) const
    {
        auto* component = dynamic_cast<T*>(form->FindComponent(name));
        EXPECT_NE(component, nullptr) << name;
        return component;
    }

    std::unique_ptr<TTestForm> form = std::make_unique<TTestForm>(nullptr);
};

// Shared sample with one property for each kind of value. Outer refers forward to Later and Inner
// back to Outer, so both directions of reference are covered. The order of the lines matters:
// Outer's font is stored before Inner begins, and the names TProbe handles must match the list
// expected in the order check.
const char* const kLayout = R"(object TestForm: TTestForm
  Caption = 'Cargar lista de im' +
    'ágenes...'
  OnShow = FormShow
  object Outer: TProbe
    Left = 10
    Top = 20
    Width = 200
    Height = 100
    Ref = Later
    Note = 'It''s caf'#233' '#$20AC
    Tags = [akLeft, akTop]
    Lines = (
      'Ninguna'
      'Rect'#225'ngulo')
    Ratio = 1.5
    Count = -11
    Flag = True
    OnPing = OuterPing
    Sub.Value = 7
    Font.Name = 'Courier'
    Font.Height = -9
    Notes = <
      item
        Caption = 'uno'
      end
      item
        Caption = 'dos'
      end>
    object Inner: TProbe
      Left = 1
      Top = 1
      Width = 50
      Height = 20
      Align = alTop
      Ref = Outer
    end
  end
  object Later: TProbe
  end
end
)";

TEST_F(LayoutReader, CreatesNestedComponentsOwnedByTheRootAndParentedByTheirEnclosingObject)
{
    TReader::ReadRoot(form.get(), kLayout);

    auto* outer = Find<TProbe>("Outer");
    auto* inner = Find<TProbe>("Inner");
    auto* later = Find<TProbe>("Later");
    ASSERT_TRUE(outer && inner && later);
    EXPECT_EQ(form->Name(), "TestForm");
    // Inner counts too: nesting decides the parent, while the root owns every component.
    EXPECT_EQ(form->ComponentCount(), 3);
    EXPECT_EQ(inner->Owner(), form.get());
    EXPECT_EQ(outer->Parent(), form.get());
    EXPECT_EQ(inner->Parent(), outer);
    EXPECT_EQ(later->Parent(), form.get());
    // Aligned to the top inside the panel's one-pixel bevel once loading ended.
    EXPECT_EQ(inner->Left(), 1);
    EXPECT_EQ(inner->Top(), 1);
    // The stored width of 50 gives way to the alignment: 200 less one pixel of bevel on each side.
    EXPECT_EQ(inner->Width(), 198);
}

TEST_F(LayoutReader, AppliesEveryKindOfValueInStoredOrder)
{
    TReader::ReadRoot(form.get(), kLayout);
    auto* outer = Find<TProbe>("Outer");
    ASSERT_TRUE(outer);

    // The stored caption is two strings joined by a plus sign across a line break.
    EXPECT_EQ(form->Caption(), "Cargar lista de imágenes...");
    // A doubled quote stands for one quote, #233 is a decimal character code and #$20AC a
    // hexadecimal one.
    EXPECT_EQ(outer->note, "It's café €");
    EXPECT_EQ(outer->tags, (std::vector<String> { "akLeft", "akTop" }));
    EXPECT_EQ(outer->lines, (std::vector<String> { "Ninguna", "Rectángulo" }));
    EXPECT_DOUBLE_EQ(outer->ratio, 1.5);
    EXPECT_EQ(outer->count, -11);
    EXPECT_TRUE(outer->flag);
    EXPECT_EQ(outer->sub.value, 7);
    EXPECT_EQ(outer->Font()->Name(), "Courier");
    EXPECT_EQ(outer->Font()->Height(), -9);
    EXPECT_EQ(Find<TProbe>("Inner")->Font()->Height(), -9) << "a child made after its parent's font takes it";
    ASSERT_EQ(outer->notes.Count(), 2);
    EXPECT_EQ(static_cast<TNote*>(outer->notes.Items(1))->caption, "dos");
    // Left, Top, Width and Height are absent because TProbe leaves them to TPanel, and Sub.Value
    // because it ends up in the sub-object.
    EXPECT_EQ(outer->order,
        (std::vector<String> {
            "Ref", "Note", "Tags", "Lines", "Ratio", "Count", "Flag", "OnPing", "Notes" }));
    EXPECT_EQ(outer->Left(), 10);
    EXPECT_EQ(outer->Height(), 100);
    EXPECT_TRUE(outer->wasLoadingWhileRead);
}

TEST_F(LayoutReader, BindsEventsToTheRootsHandlersWithoutRunningThem)
{
    TReader::ReadRoot(form.get(), kLayout);
    auto* outer = Find<TProbe>("Outer");
    ASSERT_TRUE(outer && outer->OnPing && form->OnShow);
    // Both zeros show that binding alone calls nothing; the form is never shown, so the handlers
    // run only when called by hand below.
    EXPECT_EQ(form->pings, 0);
    EXPECT_EQ(form->shows, 0);

    outer->OnPing(outer);
    form->OnShow(form.get());
    EXPECT_EQ(form->pings, 1);
    EXPECT_EQ(form->shows, 1);
}

TEST_F(LayoutReader, ResolvesReferencesToLaterComponentsBeforeAnyLoaded)
{
    TReader::ReadRoot(form.get(), kLayout);
    auto* outer = Find<TProbe>("Outer");
    auto* inner = Find<TProbe>("Inner");
    auto* later = Find<TProbe>("Later");
    ASSERT_TRUE(outer && inner && later);

    EXPECT_EQ(outer->ref, later);
    EXPECT_EQ(inner->ref, outer);
    // Outer is the first to get Loaded, and its target is created after it, so references have to
    // be resolved after the last component is made and before the first Loaded.
    EXPECT_TRUE(outer->refResolvedWhenLoaded);
    EXPECT_TRUE(inner->refResolvedWhenLoaded);
}

TEST_F(LayoutReader, CallsLoadedOnceForEachComponentInCreationOrderAndTheRootLast)
{
    TReader::ReadRoot(form.get(), kLayout);
    // Outer comes before the Inner nested in it, so the order is that of creation, not from the
    // inside out. With the root last, a form's Loaded finds its components already loaded.
    EXPECT_EQ(g_loaded, (std::vector<String> { "Outer", "Inner", "Later", "TestForm" }));
    for (const char* name : { "Outer", "Inner", "Later" }) {
        auto* probe = Find<TProbe>(name);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->loadedCalls, 1) << name;
        EXPECT_FALSE(probe->IsLoading()) << name;
    }
    EXPECT_FALSE(form->IsLoading());
}

// Handlers bound before the values that would raise them: reading runs none of them.
TEST_F(LayoutReader, RunsNoHandlerOfTheStandardControlsWhileReading)
{
    // The combo box stores its row before its items, so ItemIndex = 1 names a row that does not
    // exist yet when it is read.
    TReader::ReadRoot(form.get(), R"(object TestForm: TTestForm
  object Edit1: TEdit
    OnChange = SomethingChanged
    Text = 'escrito'
  end
  object Check1: TCheckBox
    OnClick = SomethingChanged
    Checked = True
  end
  object Spin1: TSpinEdit
    OnChange = SomethingChanged
    MaxValue = 40
    Value = 10
  end
  object Track1: TTrackBar
    OnChange = SomethingChanged
    Max = 2
    Position = 1
  end
  object Combo1: TComboBox
    OnChange = SomethingChanged
    ItemIndex = 1
    Text = 'Rect'#225'ngulo'
    Items.Strings = (
      'Ninguna'
      'Debug'
      'Rect'#225'ngulo')
  end
  object Memo1: TMemo
    OnChange = SomethingChanged
    Lines.Strings = (
      'una'
      '')
  end
end
)");
    EXPECT_EQ(form->changes, 0);

    EXPECT_EQ(Find<TEdit>("Edit1")->Text(), "escrito");
    EXPECT_TRUE(Find<TCheckBox>("Check1")->Checked());
    EXPECT_EQ(Find<TSpinEdit>("Spin1")->Value(), 10);
    EXPECT_EQ(Find<TTrackBar>("Track1")->Position(), 1);
    // The empty last string counts as a line of its own.
    EXPECT_EQ(Find<TMemo>("Memo1")->Lines()->Count(), 2);
    auto* combo = Find<TComboBox>("Combo1");
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->Items()->Count(), 3);
    // The stored row is chosen once the stored rows exist.
    EXPECT_EQ(combo->ItemIndex(), 1);

    // A change made in code after reading does reach the handler, so the zero above is not due to
    // missing bindings.
    Find<TEdit>("Edit1")->SetText("otro");
    EXPECT_EQ(form->changes, 1) << "the handlers are bound once reading ended";
}

TEST_F(LayoutReader, AComboBoxWithAStoredTextAndNoStoredRowHasNoRow)
{
    TReader::ReadRoot(form.get(), R"(object TestForm: TTestForm
  object Combo1: TComboBox
    Text = 'Rect'#225'ngulo'
    Items.Strings = (
      'Ninguna'
      'Rect'#225'ngulo')
  end
end
)");
    auto* combo = Find<TComboBox>("Combo1");
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->Text(), "Rectángulo");
    // The text equals the second item, yet no row is derived from it: without a stored ItemIndex
    // the row stays at -1.
    EXPECT_EQ(combo->ItemIndex(), -1);
}

struct BadLayout {
    const char* what;
    const char* text;
    const char* message; // part of the error's message
};

const BadLayout kBadLayouts[] = {
    { "another root class", "object TestForm: TOtherForm\nend\n",
        "Line 1: The layout is of class TOtherForm, not TTestForm" },
    { "a missing '='", "object TestForm: TTestForm\n  Caption = 'a'\n  Left 10\nend\n",
        "Line 3: '=' expected" },
    { "an unterminated string", "object TestForm: TTestForm\n\n  Caption = 'abc\nend\n",
        "Line 3: Unterminated string" },
    { "a missing end", "object TestForm: TTestForm\n  object P: TProbe\n  end\n",
        "Line 4: Property name or 'end' expected" },
    { "text after the root", "object TestForm: TTestForm\nend\nobject X: TProbe\nend\n",
        "Line 3: End of layout expected" },
    { "an unknown class", "object TestForm: TTestForm\n  object P: TNope\n  end\nend\n",
        "Line 2: Class TNope not found" },
    { "an unknown property", "object TestForm: TTestForm\n  object P: TProbe\n    Bogus = 1\n  end\nend\n",
        "Line 3: Error reading P.Bogus: Property Bogus does not exist" },
    { "an unknown nested object",
        "object TestForm: TTestForm\n  object P: TProbe\n    Nothing.Value = 1\n  end\nend\n",
        "Line 3: Error reading P.Nothing.Value: Property Nothing does not exist" },
    { "a value of the wrong kind",
        "object TestForm: TTestForm\n  object P: TProbe\n    Left = 'x'\n  end\nend\n",
        "Line 3: Error reading P.Left: Invalid property value" },
    { "a handler the root does not have",
        "object TestForm: TTestForm\n  object P: TProbe\n\n    OnPing = Missing\n  end\nend\n",
        "Line 4: Error reading P.OnPing: Invalid property value: no handler Missing" },
    { "a reference to no component",
        "object TestForm: TTestForm\n  object P: TProbe\n    Ref = Nobody\n  end\nend\n",
        "Line 3: Invalid property value: Nobody" },
    { "a duplicate name",
        "object TestForm: TTestForm\n  object P: TProbe\n  end\n  object P: TProbe\n  end\nend\n",
        "Line 4: A component named P already exists" },
    { "a number out of range",
        "object TestForm: TTestForm\n  object P: TProbe\n    Ratio = 1e999\n  end\nend\n",
        "Line 3: Invalid number" },
    { "an integer out of range",
        "object TestForm: TTestForm\n  object P: TProbe\n    Count = 99999999999\n  end\nend\n",
        "Line 3: Error reading P.Count: Invalid property value" },
};

TEST_F(LayoutReader, ReportsFaultsWithTheirLineAndLeavesNoComponentBehind)
{
    for (const BadLayout& bad : kBadLayouts) {
        SCOPED_TRACE(bad.what);
        // A fresh root for each layout, so nothing from one failed read reaches the next.
        auto root = std::make_unique<TTestForm>(nullptr);
        // Stays empty if nothing is thrown, and then the search below fails, so a layout read
        // without error is caught as well.
        String message;
        try {
            TReader::ReadRoot(root.get(), bad.text);
        } catch (const EReadError& e) {
            message = e.Message();
        }
        EXPECT_NE(message.find(bad.message), String::npos) << "got: " << message;
        // In several layouts P already exists when the fault is met, for instance at the duplicate
        // name, so the reader has to remove what it made before the error leaves it.
        EXPECT_EQ(root->ComponentCount(), 0);
    }
}

} // namespace
