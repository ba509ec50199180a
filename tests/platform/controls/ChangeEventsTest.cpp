// Which writes raise change and click events: code writes that change nothing raise none, choosing
// rows from code raises none, and the user's own actions always do.

#include "ComCtrls.h"
#include "Forms.h"
#include "Spin.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Fixtures below derive from this one and create their control in a member initialiser, which
// works because the base class and its form are constructed first. The form is shown only later,
// in SetUp, so a derived SetUp has to call this one.
class ChangeEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        form->SetBounds(0, 0, 400, 300);
        form->Show();
    }

    // Passes the form to the control's constructor and also makes it the parent, which puts the
    // control in the form's window. Tests keep a plain pointer and delete nothing.
    template <typename T> T* Make()
    {
        auto* control = new T(form.get());
        control->SetParent(form.get());
        return control;
    }

    // Each handler adds to the same count whoever the sender is, and refers to the fixture, so it
    // must not be called once the fixture is gone.
    TNotifyEvent Counter()
    {
        return [this](TObject*) { ++events; };
    }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    int events = 0;
};

TEST_F(ChangeEvents, EditRaisesOnChangeWhenItsTextReallyChangesFromCodeOrTyping)
{
    auto* edit = Make<TEdit>();
    edit->OnChange = Counter();

    edit->SetText("uno");
    edit->SetText("uno");
    EXPECT_EQ(events, 1);
    edit->SetText("");
    EXPECT_EQ(events, 2);

    // Each key changes the text once, so two letters take the count from 2 to 4.
    QTest::keyClicks(edit->Widget(), "ab");
    EXPECT_EQ(events, 4);
    EXPECT_EQ(edit->Text(), "ab");
}

TEST_F(ChangeEvents, CheckBoxRunsOnClickWhenItsStateChangesFromCodeOrAClick)
{
    auto* box = Make<TCheckBox>();
    box->SetCaption("Activar");
    box->OnClick = Counter();

    box->SetChecked(true);
    box->SetChecked(true);
    EXPECT_EQ(events, 1);
    box->SetChecked(false);
    EXPECT_EQ(events, 2);
    // Looks at the Qt widget as well, since the wrapper's own state could be right while the
    // screen is not.
    EXPECT_FALSE(static_cast<QCheckBox*>(box->Widget())->isChecked());

    // QTest clicks the widget's centre unless given a point, and a QCheckBox reacts only over its
    // indicator and label, so the click is aimed near the left edge.
    QTest::mouseClick(box->Widget(), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(events, 3);
    EXPECT_TRUE(box->Checked());
}

class ComboRows : public ChangeEvents {
protected:
    void SetUp() override
    {
        ChangeEvents::SetUp();
        for (const char* row : { "Ninguna", "Debug", "Rectángulo" })
            combo->Items()->Add(row);
        // Attached after the rows are added, so filling the list cannot count and each test starts
        // from 0.
        combo->OnChange = Counter();
    }
    // Qt returns null here for a combo box that is not editable, so the tests that type rely on
    // the control's default style being editable.
    QLineEdit* Editor() const { return static_cast<QComboBox*>(combo->Widget())->lineEdit(); }

    TComboBox* combo = Make<TComboBox>();
};

TEST_F(ComboRows, ChoosingARowFromCodeRaisesNothingAndNoRowKeepsTheText)
{
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "Debug");

    // -1 means no row: the choice is dropped but the text of the last row stays.
    combo->SetItemIndex(-1);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "Debug");
    EXPECT_EQ(events, 0);
}

// "Otra" is none of the rows, so the index falls from 2 to -1. Only the first of the two equal
// writes counts, and choosing row 2 beforehand adds nothing.
TEST_F(ComboRows, WritingTheTextRaisesOnChangeOnlyWhenItChangesAndDropsTheRow)
{
    combo->SetItemIndex(2);
    combo->SetText("Otra");
    combo->SetText("Otra");
    EXPECT_EQ(events, 1);
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(ComboRows, TypingRaisesOnChangeAndTheRowIsTheOneWhoseTextWasTyped)
{
    // One event for each of the five letters. The row is found by its text, so the complete word
    // gives row 1, and taking off the last letter gives no row again.
    QTest::keyClicks(Editor(), "Debug");
    EXPECT_EQ(events, 5);
    EXPECT_EQ(combo->ItemIndex(), 1);

    QTest::keyClick(Editor(), Qt::Key_Backspace);
    EXPECT_EQ(events, 6);
    EXPECT_EQ(combo->Text(), "Debu");
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(ComboRows, PickingARowRaisesOnChange)
{
    // The starting row is chosen from code and raises nothing, so the single event belongs to the
    // key, although it changes both row and text.
    combo->SetItemIndex(0);
    QTest::keyClick(combo->Widget(), Qt::Key_Down);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "Debug");
}

// The chosen row is followed as rows move: inserting at 0 shifts it from 1 to 2. Deleting row 2
// removes the chosen one itself, which leaves no row but keeps its text.
TEST_F(ComboRows, RowsAddedOrDeletedKeepTheChosenRowAndTheText)
{
    combo->SetItemIndex(1);
    combo->Items()->Insert(0, "Primera");
    EXPECT_EQ(combo->ItemIndex(), 2);
    combo->Items()->Delete(2);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "Debug");
    EXPECT_EQ(events, 0);
}

class ListRows : public ChangeEvents {
protected:
    void SetUp() override
    {
        ChangeEvents::SetUp();
        list->SetBounds(10, 10, 200, 120);
        AddRows();
        // Attached last, so that adding the rows is not counted.
        list->OnClick = Counter();
    }
    void AddRows()
    {
        for (const char* row : { "(0) - a", "(1) - b", "(2) - c", "(3) - d" })
            list->Items()->Add(row);
    }
    QListWidget* Native() const { return static_cast<QListWidget*>(list->Widget()); }

    TListBox* list = Make<TListBox>();
};

TEST_F(ListRows, ChoosingARowFromCodeOrClearingRaisesNothing)
{
    list->SetItemIndex(2);
    EXPECT_EQ(list->ItemIndex(), 2);
    list->SetItemIndex(-1);
    EXPECT_EQ(list->ItemIndex(), -1);
    // A row is chosen again so that Clear has a choice to drop, which must raise nothing either.
    list->SetItemIndex(1);
    list->Clear();
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->Items()->Count(), 0);
    EXPECT_EQ(events, 0);
}

TEST_F(ListRows, RowsAreItemHeightHighFromTheTopOfTheRowsArea)
{
    // With the default height of 13, row 1 starts at 1 x 13, so row 0 starts at 0 with no margin
    // above it. At a height of 20 it starts at 20.
    const QRect row = Native()->visualItemRect(Native()->item(1));
    EXPECT_EQ(row.top(), 13);
    EXPECT_EQ(row.height(), 13);
    list->SetItemHeight(20);
    EXPECT_EQ(Native()->visualItemRect(Native()->item(1)).top(), 20);
}

TEST_F(ListRows, AUsersChoiceByMouseOrKeyboardRunsOnClick)
{
    const QRect row = Native()->visualItemRect(Native()->item(1));
    // Item rectangles are in the viewport's coordinates, and the viewport is the widget that
    // receives mouse events. Keys go to the list itself.
    QTest::mouseClick(Native()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(events, 1);
    EXPECT_EQ(list->ItemIndex(), 1);

    QTest::keyClick(Native(), Qt::Key_Down);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(list->ItemIndex(), 2);
}

TEST_F(ListRows, APressBelowTheLastRowChoosesNothing)
{
    list->SetItemIndex(1);
    // Four rows of 13 end at 52, so a press at 100 meets no row and the earlier choice has to
    // stay.
    QTest::mouseClick(Native()->viewport(), Qt::LeftButton, {}, QPoint(20, 100));
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(events, 0);
}

// The text is also read back as a number for the check on Value, so it must be a plain integer.
struct SpinFit {
    int min, max, written;
    const char* text;
};

// Below the minimum gives the minimum, above the maximum the maximum, the minimum tested first;
// equal bounds take any value.
const SpinFit kSpinFits[] = {
    { 0, 40, 10, "10" },
    { 0, 40, -5, "0" },
    { 0, 40, 41, "40" },
    { 40, 200, 20, "40" },
    { 100, 5000, 5000, "5000" },
    { -1, 0, -1, "-1" },
    { 0, -1, -5, "0" },
    { 0, -1, 3, "-1" },
    { 0, 0, 7, "7" },
    { 5, 5, -3, "-3" },
};

TEST_F(ChangeEvents, SpinEditFitsAWrittenValueIntoItsBounds)
{
    auto* spin = Make<TSpinEdit>();
    // One control goes through all the rows, so each sets both bounds before writing. With 0..-1,
    // writing -5 is below 0 and gives 0, while 3 passes that test, exceeds -1 and gives -1.
    for (const SpinFit& fit : kSpinFits) {
        SCOPED_TRACE(::testing::Message() << fit.min << ".." << fit.max << " <- " << fit.written);
        spin->SetMinValue(fit.min);
        spin->SetMaxValue(fit.max);
        spin->SetValue(fit.written);
        EXPECT_EQ(spin->Text(), fit.text);
        EXPECT_EQ(spin->Value(), std::stoi(fit.text));
    }
}

class SpinBox : public ChangeEvents {
protected:
    void SetUp() override
    {
        ChangeEvents::SetUp();
        // Only the maximum is set; the tests rely on the control starting with the text "0".
        spin->SetMaxValue(40);
        spin->OnChange = Counter();
    }
    // The editor is a child inside the spin box's widget. Typing goes to it directly, while step
    // keys go to the outer widget.
    QLineEdit* Editor() const { return spin->Widget()->findChild<QLineEdit*>(); }

    TSpinEdit* spin = Make<TSpinEdit>();
};

TEST_F(SpinBox, RaisesOnChangeOnlyWhenTheTextChanges)
{
    EXPECT_EQ(spin->Text(), "0");
    spin->SetValue(0);
    EXPECT_EQ(events, 0);
    spin->SetValue(10);
    spin->SetValue(10);
    EXPECT_EQ(events, 1);
    // 50 is fitted to 40 and changes the text; 60 is fitted to 40 as well, so the text stays and
    // no event follows.
    spin->SetValue(50);
    spin->SetValue(60);
    EXPECT_EQ(spin->Text(), "40");
    EXPECT_EQ(events, 2);
}

// Bounds act on values as they are written, not on the one already held: 30 stays although the
// range becomes 5..10. The one event is from writing 30.
TEST_F(SpinBox, ChangingTheBoundsKeepsValueAndText)
{
    spin->SetValue(30);
    spin->SetMaxValue(10);
    spin->SetMinValue(5);
    EXPECT_EQ(spin->Text(), "30");
    EXPECT_EQ(spin->Value(), 30);
    EXPECT_EQ(events, 1);
}

TEST_F(SpinBox, ATextThatIsNoNumberGivesTheMinimum)
{
    spin->SetMinValue(7);
    // A text must be a number as a whole: "12x" is not read as 12. Setting it from code lets
    // letters in, which typing does not.
    for (const char* text : { "abc", "", "12x", "-" }) {
        spin->SetText(text);
        EXPECT_EQ(spin->Value(), 7) << '"' << text << '"';
    }
}

TEST_F(SpinBox, TypingAndSteppingChangeTheTextAndRaiseOnChange)
{
    // Selecting everything makes the first key replace the "0". The text becomes "2" and then
    // "25", hence two events.
    Editor()->selectAll();
    QTest::keyClicks(Editor(), "25");
    EXPECT_EQ(spin->Value(), 25);
    EXPECT_EQ(events, 2);

    spin->SetIncrement(10);
    QTest::keyClick(spin->Widget(), Qt::Key_Up);
    EXPECT_EQ(spin->Text(), "35");
    EXPECT_EQ(events, 3);
    // The next step is fitted to the maximum; one more leaves the text as it is.
    QTest::keyClick(spin->Widget(), Qt::Key_Up);
    QTest::keyClick(spin->Widget(), Qt::Key_Up);
    EXPECT_EQ(spin->Text(), "40");
    EXPECT_EQ(events, 4);
    // The step counts from the fitted 40, not from the 45 that was cut down: 40 - 10 = 30.
    QTest::keyClick(spin->Widget(), Qt::Key_Down);
    EXPECT_EQ(spin->Text(), "30");
}

// Qt's spin boxes rewrite their text from their own value on these; this one keeps what it holds.
TEST_F(SpinBox, TheTextSurvivesEnterAndLosingFocus)
{
    Editor()->selectAll();
    QTest::keyClicks(Editor(), "33");
    QTest::keyClick(spin->Widget(), Qt::Key_Return);
    // Sent straight to the widget, so the test does not depend on the window being active. 33 lies
    // within the bounds, so fitting on loss of focus has no reason to change it.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(spin->Widget(), &focusOut);
    spin->Widget()->hide();
    spin->Widget()->show();
    EXPECT_EQ(spin->Text(), "33");
    EXPECT_EQ(events, 2);
}

TEST_F(SpinBox, ATypedValueIsFittedIntoTheBoundsWhenTheBoxLosesFocus)
{
    struct Case {
        const char* typed;
        const char* fitted;
    };
    auto* other = Make<TEdit>();
    // Focus only really moves between widgets in an active window, and the rest of the test hangs
    // on that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    spin->SetMinValue(5);
    // Outlives every case: the handler set in one case runs again when the next writes its value.
    int valueSeen = -1;
    // With bounds 5..40, "99" goes to the maximum, "2" and "-7" to the minimum. The empty text is
    // no number and also gives the minimum, while "12" fits and stays.
    for (const Case c : { Case { "99", "40" }, Case { "2", "5" }, Case { "-7", "5" }, Case { "", "5" },
             Case { "12", "12" } }) {
        SCOPED_TRACE(c.typed);
        // 20 is none of the fitted values, so a text left from here cannot pass for a right
        // result.
        spin->SetValue(20);
        Editor()->setFocus();
        Editor()->selectAll();
        QTest::keyClicks(Editor(), c.typed);
        // Typing an empty string sends no key at all, so the selected text has to be deleted
        // explicitly.
        if (!*c.typed)
            QTest::keyClick(Editor(), Qt::Key_Delete);
        EXPECT_EQ(spin->Text(), c.typed) << "kept while the box has focus";
        // Reset after the typing, so that what is seen comes from the loss of focus alone. -1 lies
        // outside 5..40 and so can stand for "no event".
        valueSeen = -1;
        spin->OnChange = [&](TObject*) { valueSeen = spin->Value(); };
        other->SetFocus();
        ASSERT_TRUE(other->Widget()->hasFocus());
        EXPECT_EQ(spin->Text(), c.fitted);
        if (std::string(c.typed) != c.fitted)
            EXPECT_EQ(valueSeen, std::stoi(c.fitted)) << "OnChange sees the fitted value";
        else
            EXPECT_EQ(valueSeen, -1) << "a value inside the bounds raises nothing more";
    }
}

// A handler that takes the typed value and writes it back makes it the code's, even when the text
// stays as typed: the bounds that change afterwards do not fit it.
TEST_F(SpinBox, ATypedValueWrittenBackByCodeIsNotFittedWhenTheBoxLosesFocus)
{
    auto* other = Make<TEdit>();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    spin->SetMinValue(10);
    // Typing "7" runs this with a minimum of 10. The minimum is lowered first, or the write would
    // turn 7 into 10, and restored last. Writing 7 over "7" leaves the text alone, so the handler
    // does not call itself again.
    spin->OnChange = [this](TObject*) {
        const int typed = spin->Value();
        spin->SetMinValue(typed);
        spin->SetValue(typed);
        spin->SetMinValue(10);
    };
    Editor()->setFocus();
    Editor()->selectAll();
    QTest::keyClicks(Editor(), "7");
    other->SetFocus();
    EXPECT_EQ(spin->Text(), "7");
}

// The letter is dropped and the digits around it join up.
TEST_F(SpinBox, LettersCannotBeTyped)
{
    Editor()->selectAll();
    QTest::keyClicks(Editor(), "1a2");
    EXPECT_EQ(spin->Text(), "12");
}

TEST_F(ChangeEvents, TrackBarRaisesOnChangeWheneverThePositionMoves)
{
    auto* bar = Make<TTrackBar>();
    bar->SetMax(2);
    bar->OnChange = Counter();

    bar->SetPosition(1);
    bar->SetPosition(1);
    EXPECT_EQ(events, 1);
    // 5 is fitted to the maximum of 2, which still moves the position from 1 and so counts.
    bar->SetPosition(5);
    EXPECT_EQ(bar->Position(), 2);
    EXPECT_EQ(events, 2);
    // Lowering the maximum below the position pulls it from 2 to 1 and raises the event, unlike a
    // spin box, which keeps its value when its bounds change. The page size moves nothing.
    bar->SetMax(1);
    EXPECT_EQ(bar->Position(), 1);
    EXPECT_EQ(events, 3);
    bar->SetPageSize(1);
    EXPECT_EQ(events, 3);

    QTest::keyClick(bar->Widget(), Qt::Key_Left);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(events, 4);
}

} // namespace
