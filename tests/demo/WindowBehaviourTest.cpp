/*
 * Drives the demo window with clicks, typed keys, drags and dropped files, then checks what a user
 * would see: the strip, the list's rows, the index box, the labels and the message boxes. An
 * answer for a dialog is queued in dialogs->answers before the click that opens it, and what was
 * shown is read back from dialogs->shown or Boxes(). The strip's change lines are counted in
 * trace. LoadFolder fills the strip through the folder button and empties both records, so later
 * counts cover only what the test itself does.
 */
#include "ShellApi_p.h"
#include "WindowFixture.h"

#include "MemoryBudget_p.h"
#include "ShellApi.h"
#include "TestFiles.h"
#include "ThumbnailsReady.h"

#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <filesystem>

using namespace windowtest;
using namespace platform;

namespace {

class BehaviourTest : public WindowTest {
protected:
    BehaviourTest()
    {
        // The window is shown first and the records emptied after, so dialogs and trace lines from
        // start-up never enter a test's counts.
        Show();
        dialogs->shown.clear();
        trace.clear();
    }
    // Sends a real mouse click to the centre of the control's widget, in the widget's own
    // coordinates, so the test goes through the same event handling as a user's click.
    void Click(TControl* control)
    {
        QWidget* widget = control->Widget();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Replaces the text of an edit box by typing, as a user does.
    void Type(TControl* control, const QString& text)
    {
        // The control's widget may be the line edit itself, or may hold one inside, as the spin
        // boxes do.
        auto* edit = qobject_cast<QLineEdit*>(control->Widget());
        if (!edit)
            edit = control->Widget()->findChild<QLineEdit*>();
        // An ASSERT leaves only this function, so the calling test goes on after a failure here.
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // The first key replaces the selected old text, as when a user types over it.
        edit->selectAll();
        // The keys arrive one at a time, so the control sees each text on the way: typing "25"
        // passes through "2" first.
        QTest::keyClicks(edit, text);
    }
    // n pictures named 0.jpg, 1.jpg ... added through the folder button.
    void LoadFolder(int n)
    {
        // Each picture is one pixel wider than the one before (30, 31, 32 ...), and its number is
        // its place in the strip.
        for (int i = 0; i < n; ++i)
            testsupport::WritePicture(dir.File(std::to_string(i) + ".jpg"), "JPG", 30 + i, 20, Qt::red);
        // The answer has to be queued before the click, because the dialog asks for it while the
        // click is being handled.
        dialogs->answers.push_back(dir.Path());
        Click(form->BitBtn1);
        ASSERT_EQ(form->pnlMiniaturas->Count(), n);
        // Thumbnails landing later would change what a test compares on screen.
        form->pnlMiniaturas->WaitForThumbnails();
        dialogs->shown.clear();
        trace.clear();
    }
    // Row texts read "[*] (1) - text": a star for the picture selected in the strip, its index,
    // then its text. The star is not the list's own selected row.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < form->lbElementos->Items()->Count(); ++i)
            rows.push_back(form->lbElementos->Items()->Strings(i));
        return rows;
    }
    // Counts the trace lines that begin with "ItemIndex = ". The rfind from position 0 is a prefix
    // test, so a line with these words further on is not counted.
    int ChangeTraces() const
    {
        return static_cast<int>(std::count_if(trace.begin(), trace.end(),
            [](const std::string& line) { return line.rfind("ItemIndex = ", 0) == 0; }));
    }
    std::vector<TMessageBoxRequest> Boxes() { return dialogs->Boxes(); }

    // gtest builds a new fixture for each test, so names like 0.jpg from one test do not meet
    // those of another.
    testsupport::TempDir dir;
};

} // namespace

TEST_F(BehaviourTest, StepButtonsOnAnEmptyStripShowTheErrorAndChangeNothing)
{
    // With no picture loaded, each of the four clicks must give its own box, hence four in all.
    for (TControl* button : { form->bbtPrimero, form->bbtAnterior, form->bbtSiguiente, form->bbtUltimo })
        Click(button);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.Caption, "Demo Pictorela");
        EXPECT_EQ(box.Text, "Es necesario que exista alguna imagen en el visor.");
        EXPECT_EQ(box.Kind, mtError);
        EXPECT_EQ(box.Buttons, static_cast<TMsgDlgButtons>(mbOK));
    }
    EXPECT_EQ(form->lblItemIndex->Caption(), "ItemIndex = -1");
}

TEST_F(BehaviourTest, WarningsComeBeforeAnythingChanges)
{
    struct Case {
        TControl* button;
        const char* text;
    };
    // The strip is empty here, so nothing is selected and there is nothing to delete; each button
    // meets the case it warns about.
    const Case cases[] = {
        { form->Button1, "No hay ninguna imagen seleccionada." },
        { form->Button2,
            "No hay ningun elemento seleccionado. \r\nSeleccione un elemento para poder eliminarlo." },
        { form->Button3, "No hay ningun elemento en la lista de miniaturas." },
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the count of one below belongs to this click alone.
        dialogs->shown.clear();
        Click(c.button);
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.text;
        EXPECT_EQ(boxes[0].Text, c.text);
        EXPECT_EQ(boxes[0].Kind, mtWarning);
        EXPECT_EQ(boxes[0].Buttons, static_cast<TMsgDlgButtons>(mbOK));
    }
}

TEST_F(BehaviourTest, ThePictureDialogAddsOneWithItsTextOrNothingWhenCancelled)
{
    testsupport::WritePicture(dir.File("one.jpg"), "JPG", 40, 30, Qt::blue);
    // An empty optional stands for the user cancelling the dialog.
    dialogs->answers.push_back(std::nullopt);
    Click(form->BitBtn3);
    EXPECT_EQ(form->pnlMiniaturas->Count(), 0);
    EXPECT_TRUE(Rows().empty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, "file");
    // The dialog is offered the img folder beside the program as its starting place.
    EXPECT_EQ(dialogs->shown[0].value, ExtractFilePath(Application->ExeName()) + "img");

    dialogs->answers.push_back(dir.File("one.jpg"));
    Click(form->BitBtn3);
    EXPECT_EQ(form->pnlMiniaturas->Count(), 1);
    // A picture added by the file button gets this default text, while those from the folder
    // button get "...".
    EXPECT_EQ(Rows(), (std::vector<std::string> { "[ ] (0) - Sin texto asociado..." }));
    EXPECT_FALSE(form->lblArrastrar->Visible());
}

TEST_F(BehaviourTest, TheFolderBrowserRebuildsTheListEvenWhenCancelled)
{
    LoadFolder(2);
    EXPECT_EQ(Rows(), (std::vector<std::string> { "[ ] (0) - ...", "[ ] (1) - ..." }));
    // The index box's bounds follow the strip: from 0 to the last index, so two pictures give 0
    // and 1.
    EXPECT_EQ(form->seItemIndex->MinValue(), 0);
    EXPECT_EQ(form->seItemIndex->MaxValue(), 1);
    testsupport::WritePicture(dir.File("late.jpg"), "JPG", 10, 10, Qt::green);
    form->pnlMiniaturas->AddImage(dir.File("late.jpg"), "tarde");
    EXPECT_EQ(Rows().size(), 2u) << "adding alone does not rebuild the list";
    // Cancelling adds no picture, yet the list is rebuilt, and the row for late.jpg, added
    // directly above, appears only now.
    dialogs->answers.push_back(std::nullopt);
    Click(form->BitBtn1);
    EXPECT_EQ(Rows().back(), "[ ] (2) - tarde");
    EXPECT_EQ(dialogs->shown[0].caption, "Seleccionar directorio...");
}

// The window's folder button takes every picture the strip can show, the strip's default four
// kinds and the others alike, and leaves other files.
TEST_F(BehaviourTest, TheFolderBrowserTakesEveryRegisteredFormat)
{
    const std::pair<const char*, const char*> files[] = { { "a.jpg", "JPG" }, { "b.png", "PNG" },
        { "c.webp", "WEBP" }, { "d.tif", "TIFF" }, { "e.ico", "ICO" } };
    for (const auto& [name, format] : files)
        testsupport::WritePicture(dir.File(name), format, 30, 20, Qt::red);
    // The sixth file is the one to be left out, so the count below is five.
    testsupport::WriteBytes(dir.File("notes.txt"), "not a picture");
    dialogs->answers.push_back(dir.Path());
    Click(form->BitBtn1);
    EXPECT_EQ(form->pnlMiniaturas->Count(), 5);
}

TEST_F(BehaviourTest, SelectingAnotherPictureRefreshesTwiceNestedOrOnceWhenTheBoxAgrees)
{
    LoadFolder(3);
    Click(form->pnlMiniaturas->GetPanel(2));
    EXPECT_EQ(form->pnlMiniaturas->ItemIndex(), 2);
    // Selecting picture 2 also changes the number in the index box, and that change runs a second
    // refresh inside the first. Each one writes a trace line.
    EXPECT_EQ(ChangeTraces(), 2) << "outer and nested refresh";
    EXPECT_EQ(trace.back(), "ItemIndex = 2      Item.Index=2");
    EXPECT_EQ(form->lblItemIndex->Caption(), "ItemIndex = 2");
    EXPECT_EQ(form->seItemIndex->Value(), 2);
    EXPECT_EQ(Rows(), (std::vector<std::string> { "[ ] (0) - ...", "[ ] (1) - ...", "[*] (2) - ..." }));
    EXPECT_EQ(form->edtTextoImagen->Text(), "...");
    EXPECT_FALSE(form->Image1->Picture()->Empty());

    // The index box already holds 2, so setting the same index again causes no nested refresh. The
    // strip still reports the selection, which leaves one line.
    trace.clear();
    form->pnlMiniaturas->SetItemIndex(2);
    EXPECT_EQ(ChangeTraces(), 1);
}

TEST_F(BehaviourTest, StepsAtTheEndsChangeNothing)
{
    LoadFolder(2);
    Click(form->bbtUltimo);
    // Emptied after the move to the last picture, so only the step that has nowhere to go is
    // counted.
    trace.clear();
    Click(form->bbtSiguiente);
    EXPECT_EQ(ChangeTraces(), 0);
    EXPECT_EQ(form->pnlMiniaturas->ItemIndex(), 1);
    Click(form->bbtPrimero);
    trace.clear();
    Click(form->bbtAnterior);
    EXPECT_EQ(ChangeTraces(), 0);
    EXPECT_EQ(form->pnlMiniaturas->ItemIndex(), 0);
    EXPECT_TRUE(Boxes().empty());
}

// With a single picture the lower and upper bound are both 0. Deleting it through Button2 has to
// bring back everything the empty strip shows: index -1, no rows, the drag hint and no large
// picture.
TEST_F(BehaviourTest, OnePictureSelectedGivesOneMarkedRowAndEqualBounds)
{
    LoadFolder(1);
    Click(form->bbtPrimero);
    EXPECT_EQ(Rows(), (std::vector<std::string> { "[*] (0) - ..." }));
    EXPECT_EQ(form->seItemIndex->MinValue(), 0);
    EXPECT_EQ(form->seItemIndex->MaxValue(), 0);
    Click(form->Button2);
    EXPECT_EQ(form->lblItemIndex->Caption(), "ItemIndex = -1");
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(form->lblArrastrar->Visible());
    EXPECT_TRUE(form->Image1->Picture()->Empty());
}

TEST_F(BehaviourTest, DeletingEveryPictureEmptiesTheStripTheListAndTheSelection)
{
    LoadFolder(3);
    Click(form->pnlMiniaturas->GetPanel(1));
    Click(form->Button3);
    EXPECT_EQ(form->pnlMiniaturas->Count(), 0);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(form->seItemIndex->MinValue(), 0);
    // The upper bound is the count less one, so an empty strip gives -1, below the lower bound of
    // 0. The box must still show -1 for no selection rather than being fitted to 0.
    EXPECT_EQ(form->seItemIndex->MaxValue(), -1);
    EXPECT_EQ(form->lblItemIndex->Caption(), "ItemIndex = -1");
    EXPECT_EQ(form->seItemIndex->Value(), -1);
    EXPECT_EQ(form->edtTextoImagen->Text(), "");
    EXPECT_TRUE(form->Image1->Picture()->Empty());
    EXPECT_TRUE(form->lblArrastrar->Visible());
    EXPECT_TRUE(Boxes().empty()) << "no range error from out-of-date bounds";
}

TEST_F(BehaviourTest, EditingTheTextAndCancellingThePrompt)
{
    LoadFolder(2);
    Click(form->pnlMiniaturas->GetPanel(1));
    // This answers the text prompt, which opens with the picture's present text, "...", as its
    // value.
    dialogs->answers.push_back("nuevo texto");
    Click(form->Button1);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].caption, "Texto asociado a una miniatura");
    EXPECT_EQ(dialogs->shown[0].prompt, "Introduce el texto para esta imagen:");
    EXPECT_EQ(dialogs->shown[0].value, "...");
    EXPECT_EQ(form->pnlMiniaturas->GetPanel(1)->GetText(), "nuevo texto");
    EXPECT_EQ(form->edtTextoImagen->Text(), "nuevo texto");
    EXPECT_EQ(Rows()[1], "[*] (1) - nuevo texto");

    // Text put straight into the edit box does not reach the picture. Cancelling the prompt then
    // writes the picture's own text back over it.
    form->edtTextoImagen->SetText("escrito a mano");
    dialogs->answers.push_back(std::nullopt);
    Click(form->Button1);
    EXPECT_EQ(form->pnlMiniaturas->GetPanel(1)->GetText(), "nuevo texto");
    EXPECT_EQ(form->edtTextoImagen->Text(), "nuevo texto") << "the edit box is rewritten";
}

TEST_F(BehaviourTest, TheListKeepsItsOwnSelectionAcrossRebuilds)
{
    LoadFolder(3);
    auto* list = qobject_cast<QListWidget*>(form->lbElementos->Widget());
    ASSERT_NE(list, nullptr);
    // The item's rectangle is in the viewport's coordinates, so the click has to go to the
    // viewport and not to the list widget.
    const QRect row = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(form->pnlMiniaturas->ItemIndex(), 2);
    EXPECT_EQ(form->lbElementos->ItemIndex(), 2);
    Click(form->bbtPrimero);
    EXPECT_EQ(form->pnlMiniaturas->ItemIndex(), 0);
    EXPECT_EQ(form->lbElementos->ItemIndex(), 2) << "the list's row is its own";
    EXPECT_EQ(Rows()[0], "[*] (0) - ...");
    // Picture 2 is chosen in the strip again so that Button2 deletes it. The list is left with
    // rows 0 and 1, and its remembered row 2 has no match, so it ends at -1.
    form->pnlMiniaturas->SetItemIndex(2);
    Click(form->Button2);
    EXPECT_EQ(form->lbElementos->ItemIndex(), -1) << "row 2 is gone";
}

TEST_F(BehaviourTest, DraggingARowAnnouncesAMoveThatIsNotAvailable)
{
    // A drop on the list before it has rows. The box it may show is emptied by LoadFolder, so only
    // the second drop is counted.
    form->lbElementos->DragDrop(form->lbElementos, 5, 20);
    LoadFolder(3);
    form->lbElementos->SetItemIndex(1);
    const int rowHeight = form->lbElementos->ItemHeight();
    // Three pixels into the third row: with rows 16 pixels high this is y = 35, which falls in row
    // 2.
    form->lbElementos->DragDrop(form->lbElementos, 5, 2 * rowHeight + 3);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Mover el elemento <1> a la posicion <2> (no disponible todavía)");
    EXPECT_EQ(boxes[0].Kind, mtInformation);
    EXPECT_EQ(Rows(), (std::vector<std::string> { "[ ] (0) - ...", "[ ] (1) - ...", "[ ] (2) - ..." }));
    // Starts as true, so the handler itself must refuse a drag whose source is Memo1.
    bool accept = true;
    form->lbElementosDragOver(form->lbElementos, form->Memo1, 1, 1, dsDragMove, accept);
    EXPECT_FALSE(accept);
}

TEST_F(BehaviourTest, ADragFromAnEmptyListNamesNoElement)
{
    // With no row selected the source is named as -1, while the target is still worked out from
    // the height of the drop.
    form->lbElementos->DragDrop(form->lbElementos, 5, 20);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Mover el elemento <-1> a la posicion <1> (no disponible todavía)");
}

TEST_F(BehaviourTest, ADropHidesTheHintAtOnceAndTheListFollowsAtTheNextSelection)
{
    testsupport::WritePicture(dir.File("a.jpg"), "JPG", 20, 20, Qt::red);
    testsupport::WritePicture(dir.File("b.jpg"), "JPG", 20, 20, Qt::red);
    HDROP drop = NewDropHandle({ dir.File("a.jpg"), dir.File("b.jpg") });
    // Delivers the drop message straight to the strip, with the handle carried in its first
    // parameter, so no real drag from a file manager is needed.
    form->pnlMiniaturas->Perform(WM_DROPFILES, reinterpret_cast<std::uintptr_t>(drop), 0);
    form->pnlMiniaturas->WaitForThumbnails();
    EXPECT_FALSE(form->lblArrastrar->Visible());
    EXPECT_TRUE(Rows().empty());
    // The box's bounds are still those of the empty strip: choosing picture 1 must not be fitted.
    Click(form->pnlMiniaturas->GetPanel(1));
    EXPECT_EQ(form->pnlMiniaturas->ItemIndex(), 1);
    EXPECT_EQ(form->seItemIndex->Value(), 1);
    // Both rows appear at once, as the selection rebuilds the whole list. Dropped pictures have an
    // empty text, so nothing follows the dash.
    EXPECT_EQ(Rows(), (std::vector<std::string> { "[ ] (0) - ", "[*] (1) - " }));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(BehaviourTest, TypingAnIndexSelectsAndAnOutOfRangeOneShowsTheRangeError)
{
    LoadFolder(3);
    Type(form->seItemIndex, "2");
    EXPECT_EQ(form->pnlMiniaturas->ItemIndex(), 2);
    EXPECT_TRUE(Boxes().empty());
    // Three pictures allow 0 to 2, so 7 must be refused and the selection must stay at 2.
    Type(form->seItemIndex, "7");
    EXPECT_EQ(form->pnlMiniaturas->ItemIndex(), 2);
    const auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().Text, "Error indice fuera de rango.");
    EXPECT_EQ(boxes.back().Kind, mtError);
}

TEST_F(BehaviourTest, AnIndexTheStripRefusesLeavesTheBoxShowingTheSelection)
{
    // Ten pictures with the last one selected make the first key harmless: typing "99" passes
    // through "9", which is already the selection. Only the second key makes a number out of
    // range, so exactly one box is expected and the box's text returns to "9".
    LoadFolder(10);
    Click(form->bbtUltimo);
    ASSERT_EQ(form->pnlMiniaturas->ItemIndex(), 9);
    Type(form->seItemIndex, "99");
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Error indice fuera de rango.");
    EXPECT_EQ(form->pnlMiniaturas->ItemIndex(), 9);
    EXPECT_EQ(form->seItemIndex->Text(), "9");
    EXPECT_EQ(form->lblItemIndex->Caption(), "ItemIndex = 9");
}

// Keys typed on the way to a number may pass through values inside the bounds; those reach the
// strip. The number outside them never does: it reaches the strip fitted, when the box is left.
TEST_F(BehaviourTest, ASettingTypedOutsideItsBoundsReachesTheStripOnlyFittedWhenTheBoxIsLeft)
{
    struct Case {
        TSpinEdit* box;
        const char* typed;
        // A plain function pointer is enough, since the three lambdas below capture nothing and
        // convert to it.
        int (*setting)(const TPanelMiniaturas&);
        int fitted;
    };
    const auto width = [](const TPanelMiniaturas& s) { return s.MiniaturaWidth(); };
    const auto gap = [](const TPanelMiniaturas& s) { return s.Separador(); };
    const auto interval = [](const TPanelMiniaturas& s) { return static_cast<int>(s.GetAnimateInterval()); };
    // The fitted value is the nearest bound: a width of 0 or -5 becomes 40 and 900 becomes 200, a
    // gap of 99 becomes 40, and an interval of 5 becomes 100.
    const Case cases[] = {
        { form->seAnchoMinuatura, "0", width, 40 },
        { form->seAnchoMinuatura, "-5", width, 40 },
        { form->seAnchoMinuatura, "900", width, 200 },
        { form->seSeparacion, "99", gap, 40 },
        { form->seInterval, "5", interval, 100 },
    };
    LoadFolder(2);
    // Focus events go only to the active window, and the fitting below depends on the box losing
    // its focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.box, c.typed);
        // Read while the box still shows the number out of bounds. Typing "900" passes through 90,
        // a width the strip may take, but 900 itself must not arrive.
        const int held = c.setting(*form->pnlMiniaturas);
        EXPECT_GE(held, c.box->MinValue()) << "not while the box holds it";
        EXPECT_LE(held, c.box->MaxValue()) << "not while the box holds it";
        // Moving the focus away is what fits the number. The box's text and the strip's setting
        // are checked at once, so both must change during this call.
        form->edtTextoImagen->SetFocus();
        EXPECT_EQ(c.box->Text(), std::to_string(c.fitted));
        EXPECT_EQ(c.setting(*form->pnlMiniaturas), c.fitted);
    }
    EXPECT_GT(form->pnlMiniaturas->GetPanel(1)->Width(), 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(BehaviourTest, TheTrackBarSetsTheBandHeight)
{
    struct Case {
        int position, height;
    };
    // Each position adds 30 pixels to a band of 90. The positions run 0, 2, 1 so that the band
    // both grows and shrinks.
    for (const Case c : { Case { 0, 90 }, Case { 2, 150 }, Case { 1, 120 } }) {
        form->TrackBar1->SetPosition(c.position);
        EXPECT_EQ(form->pnlSuperior->Height(), c.height);
        // The strip is two pixels lower than its band, but has a minimum of 90: a band of 150
        // gives 148, while one of 90 would give 88 and stays at 90.
        EXPECT_EQ(form->pnlMiniaturas->Height(), std::max(c.height - 2, 90)) << "never below its minimum";
        EXPECT_EQ(form->pnlSuperior->Top() + c.height, form->Panel4->Top());
    }
}

TEST_F(BehaviourTest, TheStatusBarOpensBothPagesInOrder)
{
    std::vector<std::string> opened;
    // The hook takes the place of opening a browser and writes down each request instead. It
    // refers to the local list, so it must not outlive this test.
    const TShellExecuteHook previous = SetShellExecuteHook(
        [&](const String& verb, const String& file) { opened.push_back(verb + " " + file); });
    Click(form->StatusBar1);
    // Put back before the first ASSERT, which could otherwise leave the test with the hook still
    // pointing at a list that is gone.
    SetShellExecuteHook(previous);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].rfind("open https://", 0), 0u) << opened[0];
    EXPECT_EQ(opened[1].rfind("open https://", 0), 0u) << opened[1];
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_FALSE(form->StatusBar1->SimpleText().empty());
}

TEST_F(BehaviourTest, SettingsReachTheStrip)
{
    // Each check box is clicked twice, so both directions are exercised and the setting ends where
    // it began.
    Click(form->cbAutoSlide);
    EXPECT_FALSE(form->pnlMiniaturas->AutoSlide());
    Click(form->cbAutoSlide);
    EXPECT_TRUE(form->pnlMiniaturas->AutoSlide());
    Click(form->cbRotacion);
    EXPECT_TRUE(form->pnlMiniaturas->GetAnimated());
    Click(form->cbRotacion);
    Type(form->seSeparacion, "25");
    EXPECT_EQ(form->pnlMiniaturas->Separador(), 25);
    Type(form->seAnchoMinuatura, "80");
    EXPECT_EQ(form->pnlMiniaturas->MiniaturaWidth(), 80);
    Type(form->seInterval, "300");
    EXPECT_EQ(form->pnlMiniaturas->GetAnimateInterval(), 300u);
    Type(form->cbTipoSeleccion, "Resaltado");
    EXPECT_EQ(form->pnlMiniaturas->SelectionType(), miniaturas::tsHighlight);
    // Text that names no selection look leaves the strip with the last valid one, and no box is
    // shown for it.
    Type(form->cbTipoSeleccion, "no es un tipo");
    EXPECT_EQ(form->pnlMiniaturas->SelectionType(), miniaturas::tsHighlight) << "text naming no look";
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(BehaviourTest, DraggingARowWithTheMouseMovesNeitherTheSelectionNorTheListsRow)
{
    LoadFolder(8);
    auto* list = qobject_cast<QListWidget*>(form->lbElementos->Widget());
    ASSERT_NE(list, nullptr);
    // The mouse events go to the window and not to the list, so that Qt itself finds the widget
    // under the pointer for every press, move and release.
    QWindow* window = form->Widget()->windowHandle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The drag finds its target on a screen; the offscreen screen is narrower than the window.
    window->setPosition(-form->Panel6->Left(), 0);
    // Row rectangles are in viewport coordinates, while events sent to the window need the
    // window's own, hence the mapping.
    const auto rowCentre = [&](int row) {
        return list->viewport()->mapTo(form->Widget(), list->visualItemRect(list->item(row)).center());
    };
    // The row is chosen first, then pressed again to drag it.
    QTest::mouseClick(window, Qt::LeftButton, {}, rowCentre(3));
    ASSERT_EQ(form->pnlMiniaturas->ItemIndex(), 3);
    QTest::mousePress(window, Qt::LeftButton, {}, rowCentre(3));
    // Moves over every row from 3 to 6, so the pointer travels far enough to begin a drag and
    // passes over the rows between, any of which could wrongly become selected.
    for (int row = 3; row <= 6; ++row)
        QTest::mouseMove(window, rowCentre(row));
    QTest::mouseRelease(window, Qt::LeftButton, {}, rowCentre(6));

    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Mover el elemento <3> a la posicion <6> (no disponible todavía)");
    EXPECT_EQ(form->lbElementos->ItemIndex(), 3);
    EXPECT_EQ(form->pnlMiniaturas->ItemIndex(), 3);
    // The text button works on the selected picture. Giving it a text shows that picture 3 is
    // still the one in use and that picture 6, under the release, was not touched.
    dialogs->answers.push_back("tercera");
    Click(form->Button1);
    EXPECT_EQ(form->pnlMiniaturas->GetPanel(3)->GetText(), "tercera");
    EXPECT_EQ(form->pnlMiniaturas->GetPanel(6)->GetText(), "...");
}

namespace {

// Lets go of every picture's held bytes and decodes, so that a view decodes from its file.
class NothingHeld {
public:
    // The present capacity is saved in the initializer, before the body sets it to 0.
    NothingHeld()
        : FPrevious(TMemoryBudget::Instance().Capacity())
    {
        TMemoryBudget::Instance().SetCapacity(0);
    }
    // The budget is one instance shared by the whole program, so it is restored in the destructor,
    // which also runs when an ASSERT leaves the test early.
    ~NothingHeld() { TMemoryBudget::Instance().SetCapacity(FPrevious); }

private:
    long long FPrevious;
};

} // namespace

// The large view meets a vanished file while it paints: the box waits until the window is
// painted whole, and comes once however often the window paints again.
TEST_F(BehaviourTest, AnErrorMetWhilePaintingIsShownOnceOverTheWholeWindow)
{
    LoadFolder(5);
    Click(form->pnlMiniaturas->GetPanel(0));
    Application->ProcessMessages();
    // Must stand before the click on picture 2: with its bytes or decoded picture still held, the
    // view could paint it without its file and no error would arise.
    const NothingHeld nothingHeld;
    std::filesystem::remove(dir.File("2.jpg"));
    // Takes what is already on the screen. QWidget::grab would paint the widgets afresh and so
    // hide an area that had not been painted yet.
    const auto onScreen = [this] {
        QWidget* window = form->Widget();
        return window->screen()->grabWindow(window->winId()).toImage();
    };
    QImage behindTheBox;
    // Runs while the box is up, so the picture it takes shows the window as the user sees it
    // behind the box.
    dialogs->whileBoxIsUp = [&](const TMessageBoxRequest&) { behindTheBox = onScreen(); };
    Click(form->pnlMiniaturas->GetPanel(2));
    // The box is not shown within the click itself, so the event loop is run until it appears, for
    // three seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes().empty(); }, 3000));
    // Each repaint could meet the missing file again. The count of one below shows that it is not
    // reported a second time.
    for (int paint = 0; paint < 3; ++paint) {
        form->Widget()->repaint();
        Application->ProcessMessages();
    }
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, mtError);
    EXPECT_NE(boxes[0].Text.find(dir.File("2.jpg")), std::string::npos) << boxes[0].Text;
    EXPECT_EQ(form->lblItemIndex->Caption(), "ItemIndex = 2");
    ASSERT_FALSE(behindTheBox.isNull());
    // Taken after the box has closed and the window has painted again, as the measure of a
    // finished window for each control compared below.
    const QImage painted = onScreen();
    for (TControl* mirror : std::initializer_list<TControl*> { form->Image1, form->edtTextoImagen,
             form->lblItemIndex, form->seItemIndex, form->lbElementos, form->pnlMiniaturas }) {
        const QRect place(mirror->Widget()->mapTo(form->Widget(), QPoint()), mirror->Widget()->size());
        EXPECT_TRUE(behindTheBox.copy(place) == painted.copy(place))
            << mirror->Name() << " is painted whole behind the box";
    }
}

namespace {

// The bytes of a small JPEG, sequential or progressive.
std::string JpegBytes(const testsupport::TempDir& dir, bool progressive)
{
    const std::string path = dir.File(progressive ? "whole-progressive.jpg" : "whole-baseline.jpg");
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    testsupport::WriteJpeg(path, image, progressive);
    const std::string bytes = testsupport::ReadBytes(path);
    // Only the bytes are wanted, so the file is removed and cannot be taken for a picture by a
    // test that loads this folder.
    std::filesystem::remove(path);
    return bytes;
}

// Up to the end of the first scan's header: the whole header and not one byte of image data.
std::size_t HeaderLength(const std::string& jpeg)
{
    // FF DA is the JPEG marker that starts a scan. It must be present in the bytes given.
    const std::size_t scan = jpeg.find("\xFF\xDA");
    // Goes through unsigned char because char may be signed, and a byte such as FF would otherwise
    // widen to a huge number.
    const auto byte
        = [&jpeg](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at])); };
    // The marker's two bytes are followed by a two-byte length, high byte first, which counts
    // itself. With the marker at 600 and length bytes 00 0C, the result is 600 + 2 + 12 = 614.
    return scan + 2 + (byte(scan + 2) << 8 | byte(scan + 3));
}

} // namespace

// One box for a folder's intake, naming every file that failed with its own reason: the first
// few in its text, all of them in its details.
// A file its header refuses is told at the intake's end; one damaged past its header keeps its
// place with a broken mark and is told once its thumbnail was tried, in a box of its own.
TEST_F(BehaviourTest, TheIntakesBoxesNameEveryFailedFileWithItsReason)
{
    const std::string baseline = JpegBytes(dir, false);
    struct Bad {
        const char* name;
        std::string bytes;
        bool pastHeader;
    };
    // Five of these are refused by their header, and three have a whole header but missing image
    // data. Their names fall among those of the good files a, b and h, so good and bad ones
    // alternate in the folder.
    const Bad bad[] = {
        { "c-text.jpg", "this is a letter, not a picture", false },
        { "d-cut-progressive.jpg", JpegBytes(dir, true).substr(0, 700), true },
        { "e-header-only.jpg", baseline.substr(0, HeaderLength(baseline)), true },
        { "f-cut-baseline.jpg", baseline.substr(0, baseline.size() / 3), true },
        { "g-broken.bmp", "BM and then nothing a bitmap holds", false },
        { "i-empty.jpg", "", false },
        { "j-letter.bmp", "a letter again", false },
        { "k-letter.jpg", "and one more letter", false },
    };
    // A folder of its own below the test's folder, so the intake finds these files and nothing
    // else.
    const std::string folder = dir.File("intake");
    for (const char* good : { "a.jpg", "b.jpg", "h.jpg" })
        testsupport::WriteBytes(dir.File("intake/" + std::string(good)), baseline);
    // Holds the exact line expected for each bad file, in the order of the table: the quoted path,
    // a colon, and the message of the exception that loading it raised.
    std::vector<std::string> reasons;
    for (const Bad& file : bad) {
        const std::string path = dir.File("intake/" + std::string(file.name));
        testsupport::WriteBytes(path, file.bytes);
        // Its reason is what loading that file alone says.
        TPicture alone;
        try {
            alone.LoadFromFile(path);
            ADD_FAILURE() << file.name << " loads";
        } catch (const Exception& e) {
            reasons.push_back("\"" + path + "\": " + e.Message());
        }
    }
    dialogs->answers.push_back(folder);
    Click(form->BitBtn1);
    // Three good pictures, and the three damaged past their header, which keep their place. The
    // five refused files are not counted.
    EXPECT_EQ(form->pnlMiniaturas->Count(), 3 + 3);
    EXPECT_TRUE(Boxes().empty()) << "the box waits for the thumbnails";
    ASSERT_TRUE(testsupport::RunUntilThumbnailsReady(*form->pnlMiniaturas));
    // One box for the intake: what the headers refused and what was damaged past them.
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].Text;
    EXPECT_EQ(text.rfind("8 files could not be added:\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nand 5 more, listed in the details"), std::string::npos) << text;
    // Each reason is searched with a line break on both sides, so only a whole line counts. The
    // heading ends in a line break, which lets the first reason match too.
    int namedInText = 0;
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        SCOPED_TRACE(bad[i].name);
        EXPECT_NE(boxes[0].Details.find(reasons[i] + "\n"), std::string::npos) << boxes[0].Details;
        namedInText += text.find("\n" + reasons[i] + "\n") != std::string::npos;
    }
    // Three files named in the text and "5 more" make up the eight of the heading.
    EXPECT_EQ(namedInText, 3) << text;
    // One line break for each failed file, so the details hold eight lines and no file twice.
    EXPECT_EQ(std::count(boxes[0].Details.begin(), boxes[0].Details.end(), '\n'), 8) << boxes[0].Details;
}

// The pictures an intake added are in the list before its error box shows, whichever way they
// came; before the box the list lagged behind a clean drop.
TEST_F(BehaviourTest, AfterAnIntakeThatReportsErrorsTheListShowsEveryPictureBeforeTheBox)
{
    const std::string folder = dir.File("some-bad");
    for (const char* good : { "a.jpg", "b.jpg" })
        testsupport::WritePicture(dir.File("some-bad/" + std::string(good)), "JPG", 20, 20, Qt::red);
    testsupport::WriteBytes(dir.File("some-bad/bad.jpg"), "no picture");
    testsupport::WritePicture(dir.File("clean.jpg"), "JPG", 20, 20, Qt::blue);
    // The handle is made anew for each drop, and waiting for the thumbnails keeps late ones from
    // changing what is checked next.
    const auto drop = [this](const std::vector<std::string>& paths) {
        form->pnlMiniaturas->Perform(WM_DROPFILES, reinterpret_cast<std::uintptr_t>(NewDropHandle(paths)), 0);
        form->pnlMiniaturas->WaitForThumbnails();
    };
    struct Way {
        const char* name;
        std::function<void()> load;
        int added;
    };
    const Way ways[] = {
        { "folder button",
            [&] {
                dialogs->answers.push_back(folder);
                Click(form->BitBtn1);
                // The folder button's box waits for the thumbnails, so the event loop has to run
                // until they are done. The two other ways need no such step here.
                testsupport::RunUntilThumbnailsReady(*form->pnlMiniaturas);
            },
            2 },
        { "drop",
            [&] {
                Application->Guard(form->pnlMiniaturas, [&] {
                    drop({ folder + "/a.jpg", folder + "/bad.jpg", folder + "/b.jpg" });
                });
            },
            2 },
        { "file button",
            [&] {
                dialogs->answers.push_back(folder + "/bad.jpg");
                Click(form->BitBtn3);
            },
            0 },
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Clearing the strip does not by itself settle the list for this test, so RefreshList
        // follows and each way starts with both empty.
        form->pnlMiniaturas->ClearMiniaturas();
        form->RefreshList();
        // Puts the list one picture behind the strip. Without this lag the test could not tell
        // whether the list was rebuilt before the box.
        drop({ dir.File("clean.jpg") });
        ASSERT_TRUE(Rows().empty()) << "a clean drop leaves the list to the next selection";
        dialogs->shown.clear();
        std::vector<std::string> rowsBehindTheBox;
        // Reads the rows while the box is up. Reading them after way.load() would also accept a
        // list rebuilt only once the box had closed.
        dialogs->whileBoxIsUp = [&](const TMessageBoxRequest&) { rowsBehindTheBox = Rows(); };
        way.load();
        EXPECT_EQ(form->pnlMiniaturas->Count(), 1 + way.added);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(rowsBehindTheBox.size(), static_cast<std::size_t>(1 + way.added));
        // With one clean picture and the added ones, the last index equals the number added: the
        // folder gives three pictures and an upper bound of 2, the single bad file leaves one
        // picture and 0.
        EXPECT_EQ(form->seItemIndex->MaxValue(), way.added);
        // The callback refers to rowsBehindTheBox, which ends with this round of the loop, so it
        // is removed before the next one begins.
        dialogs->whileBoxIsUp = nullptr;
    }
}
