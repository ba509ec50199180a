/*
 * Builds the demo window from a stored layout and carries changes between its controls and the
 * thumbnail strip. The constructor reads the layout first, then binds the fields by component
 * name, and only after that touches the controls; MethodAddress turns handler names into
 * callables. The strip holds the pictures and the selection, while the list, the index box and the
 * caption are copies that RefreshList and pnlMiniaturasChange write from it. FormShow copies the
 * strip's settings into their controls, and the change handlers write them back.
 */
#include "FMain.h"

#include "AccessibleNames.h"
#include "DemoSettings.h"
#include "FMainLayout.h"
#include "ShellApi.h"
#include "StepArrows.h"
#include "Streaming.h"
#include "WinApi.h"

#include <algorithm>

namespace demo {

// Null at first; main hands it to Application->CreateForm before the program runs.
TForm1* Form1 = nullptr;

namespace {

// T comes from the field's own type, so the cast also checks the component's class. A component
// that is absent and one of another class both end as null, and so give the same exception.
template <typename T> void BindField(const TForm1& form, T*& field, const char* name)
{
    field = dynamic_cast<T*>(form.FindComponent(name));
    if (!field)
        throw Exception(Format("The stored layout lacks %s", name));
}

// A value typed outside the box's bounds waits until the box fits it, when the user leaves it.
bool HoldsValueInBounds(const TSpinEdit& box)
{
    // Both ends count as inside. With bounds of 10 to 200, the 5 typed on the way to 50 fails
    // here, so the change handlers do not pass it to the strip.
    return box.Value() >= box.MinValue() && box.Value() <= box.MaxValue();
}

} // namespace

TForm1::TForm1(TComponent* AOwner)
    : TForm(AOwner)
{
    // The layout refers to the strip's class by this string, so the name is registered before the
    // layout is read.
    RegisterClass<TPanelMiniaturas>("TPanelMiniaturas");
    ReadLayout(kFMainLayout);
    // The component fields are null up to this point; the rest of the constructor dereferences
    // them.
    BindFields();
    StatusBar1->SetSimpleText(settings::kCreditsLine);
    // A folder gives every picture the strip can show, not only the strip's four default kinds.
    TStringList masks;
    TPicture::GetFileMasks(&masks);
    pnlMiniaturas->SetFolderMasks(&masks);
    // Connected in code because neither MethodAddress nor the strip's ReadProperty knows this
    // event by name.
    pnlMiniaturas->SetOnIntakeDone(
        [this](TObject* Sender, int Added, int Failed) { pnlMiniaturasIntakeDone(Sender, Added, Failed); });
    // The two arrays pair up by position: button i gets the arrow of direction i. A change to one
    // needs the same change in the other and in the loop's limit.
    TBitBtn* const stepButtons[] = { bbtPrimero, bbtAnterior, bbtSiguiente, bbtUltimo };
    const TArrowDirection directions[] = { adFirst, adPrior, adNext, adLast };
    for (int i = 0; i < 4; ++i) {
        TBitmap arrow;
        DrawStepArrow(&arrow, directions[i]);
        stepButtons[i]->SetGlyph(&arrow);
    }
    // Runs after the binding, as it reads hints and label captions that came with the layout.
    NameControlsForScreenReaders(*this);
}

void TForm1::BindFields()
{
// The macro uses one word both as the field and as the component's name: Panel2 becomes
// BindField(*this, Panel2, "Panel2"). A field renamed here but not in the layout makes the
// constructor throw.
#define MINIATURAS_BIND(name) BindField(*this, name, #name)
    MINIATURAS_BIND(pnlSuperior);
    MINIATURAS_BIND(Panel2);
    MINIATURAS_BIND(Panel3);
    MINIATURAS_BIND(Image1);
    MINIATURAS_BIND(Panel4);
    MINIATURAS_BIND(Shape1);
    MINIATURAS_BIND(Shape2);
    MINIATURAS_BIND(TrackBar1);
    MINIATURAS_BIND(BitBtn2);
    MINIATURAS_BIND(Panel1);
    MINIATURAS_BIND(BitBtn1);
    MINIATURAS_BIND(cbRotacion);
    MINIATURAS_BIND(bbtPrimero);
    MINIATURAS_BIND(bbtAnterior);
    MINIATURAS_BIND(bbtSiguiente);
    MINIATURAS_BIND(bbtUltimo);
    MINIATURAS_BIND(Label1);
    MINIATURAS_BIND(cbTipoSeleccion);
    MINIATURAS_BIND(Label2);
    MINIATURAS_BIND(seSeparacion);
    MINIATURAS_BIND(Label3);
    MINIATURAS_BIND(seAnchoMinuatura);
    MINIATURAS_BIND(cbAutoSlide);
    MINIATURAS_BIND(Bevel1);
    MINIATURAS_BIND(Bevel2);
    MINIATURAS_BIND(Memo1);
    MINIATURAS_BIND(StatusBar1);
    MINIATURAS_BIND(Panel5);
    MINIATURAS_BIND(Label4);
    MINIATURAS_BIND(edtTextoImagen);
    MINIATURAS_BIND(Button1);
    MINIATURAS_BIND(BitBtn3);
    MINIATURAS_BIND(openDialog);
    MINIATURAS_BIND(lblItemIndex);
    MINIATURAS_BIND(Panel6);
    MINIATURAS_BIND(lbElementos);
    MINIATURAS_BIND(Label5);
    MINIATURAS_BIND(Button2);
    MINIATURAS_BIND(seItemIndex);
    MINIATURAS_BIND(pnlMiniaturas);
    MINIATURAS_BIND(Label6);
    MINIATURAS_BIND(seInterval);
    MINIATURAS_BIND(Button3);
    MINIATURAS_BIND(lblArrastrar);
#undef MINIATURAS_BIND
}

// Finds the handler for a name and returns it wrapped in the event type it serves. std::any gives
// its content back only as the exact type put in, so each branch builds the event type itself and
// not a bare lambda.
std::any TForm1::MethodAddress(const String& Name) const
{
    // The lookup is const but the handlers change the form. The callables keep this plain pointer,
    // so they may be called only while the form lives.
    auto* self = const_cast<TForm1*>(this);
    auto notify = [self](void (TForm1::*handler)(TObject*)) -> std::any {
        return TNotifyEvent([self, handler](TObject* Sender) { (self->*handler)(Sender); });
    };
    auto panel = [self](void (TForm1::*handler)(TObject*, TPanelImagen*)) -> std::any {
        return miniaturas::TOnClickPanel(
            [self, handler](TObject* Sender, TPanelImagen* Source) { (self->*handler)(Sender, Source); });
    };
    // The table is built once and holds member pointers, not a form; notify adds the form on each
    // lookup. A new handler of this signature needs a row here before its name can be found.
    static const std::pair<const char*, void (TForm1::*)(TObject*)> kNotifyHandlers[] = {
        { "BitBtn1Click", &TForm1::BitBtn1Click },
        { "TrackBar1Change", &TForm1::TrackBar1Change },
        { "BitBtn2Click", &TForm1::BitBtn2Click },
        { "cbRotacionClick", &TForm1::cbRotacionClick },
        { "bbtUltimoClick", &TForm1::bbtUltimoClick },
        { "bbtSiguienteClick", &TForm1::bbtSiguienteClick },
        { "bbtAnteriorClick", &TForm1::bbtAnteriorClick },
        { "bbtPrimeroClick", &TForm1::bbtPrimeroClick },
        { "cbTipoSeleccionChange", &TForm1::cbTipoSeleccionChange },
        { "FormShow", &TForm1::FormShow },
        { "seSeparacionChange", &TForm1::seSeparacionChange },
        { "seAnchoMinuaturaChange", &TForm1::seAnchoMinuaturaChange },
        { "StatusBar1Click", &TForm1::StatusBar1Click },
        { "Button1Click", &TForm1::Button1Click },
        { "BitBtn3Click", &TForm1::BitBtn3Click },
        { "Button2Click", &TForm1::Button2Click },
        { "seItemIndexChange", &TForm1::seItemIndexChange },
        { "lbElementosClick", &TForm1::lbElementosClick },
        { "seIntervalChange", &TForm1::seIntervalChange },
        { "Button3Click", &TForm1::Button3Click },
        { "cbAutoSlideClick", &TForm1::cbAutoSlideClick },
    };
    for (const auto& [name, handler] : kNotifyHandlers)
        if (Name == name)
            return notify(handler);
    // The handlers below have other signatures, so each is wrapped in its own event type.
    if (Name == "pnlMiniaturasClickPanel")
        return panel(&TForm1::pnlMiniaturasClickPanel);
    if (Name == "pnlMiniaturasChange")
        return panel(&TForm1::pnlMiniaturasChange);
    if (Name == "pnlMiniaturasAddedImage")
        return miniaturas::TOnAddedImage(
            [self](const String& AFileName) { self->pnlMiniaturasAddedImage(AFileName); });
    if (Name == "lbElementosDragDrop")
        return TDragDropEvent([self](TObject* Sender, TObject* Source, int X, int Y) {
            self->lbElementosDragDrop(Sender, Source, X, Y);
        });
    if (Name == "lbElementosDragOver")
        return TDragOverEvent(
            [self](TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept) {
                self->lbElementosDragOver(Sender, Source, X, Y, State, Accept);
            });
    // A name not found above is left to the base class.
    return TForm::MethodAddress(Name);
}

// --- the list and the mirrors of the selection

void TForm1::RefreshList()
{
    // This is the list's own highlighted row, which can differ from the strip's ItemIndex. It is
    // read before Clear removes the rows.
    const int selectedRow = lbElementos->ItemIndex();
    lbElementos->Clear();
    const int count = pnlMiniaturas->Count();
    for (int i = 0; i < count; ++i) {
        // With picture 2 selected and its text Sol, the row reads "[*] (2) - Sol"; unselected, it
        // starts with "[ ]".
        const String row = Format("(%d) - %s", i, pnlMiniaturas->GetPanel(i)->GetText());
        lbElementos->Items()->Add((i == pnlMiniaturas->ItemIndex() ? "[*] " : "[ ] ") + row);
    }
    seItemIndex->SetMinValue(0);
    // Indexes start at zero, so three pictures give bounds of 0 to 2.
    seItemIndex->SetMaxValue(count - 1);
    // The highlight returns only if its row still exists: row 3 of a list that now has three rows
    // becomes -1, no row.
    if (selectedRow != -1 && selectedRow < lbElementos->Items()->Count())
        lbElementos->SetItemIndex(selectedRow);
    else
        lbElementos->SetItemIndex(-1);
}

// Brings the copies in line with the strip after a selection change. They are filled from the
// strip and not from Source, which may be null.
void TForm1::pnlMiniaturasChange(TObject*, TPanelImagen* Source)
{
    lblItemIndex->SetCaption("ItemIndex = " + IntToStr(pnlMiniaturas->ItemIndex()));
    ShowItemIndexInBox();
    if (Source)
        OutputDebugString(
            Format("ItemIndex = %d      Item.Index=%d", pnlMiniaturas->ItemIndex(), Source->Item()->Index()));
    RefreshList();
    lblArrastrar->SetVisible(pnlMiniaturas->Count() == 0);
}

void TForm1::ShowItemIndexInBox()
{
    // The box takes the index as it is: bounds left over from before a drop or a deletion
    // must not fit it into another picture's number.
    const int index = pnlMiniaturas->ItemIndex();
    // The bounds widen before the value is written. With bounds of 0 to 4, index -1 lowers the
    // minimum to -1 and index 7 raises the maximum to 7. RefreshList later sets the bounds by the
    // count again.
    seItemIndex->SetMinValue(std::min(seItemIndex->MinValue(), index));
    seItemIndex->SetMaxValue(std::max(seItemIndex->MaxValue(), index));
    seItemIndex->SetValue(index);
}

void TForm1::pnlMiniaturasAddedImage(const String&)
{
    // AddImage raises this event after its item has joined the strip, so the label is hidden from
    // the first picture on.
    lblArrastrar->SetVisible(pnlMiniaturas->Count() == 0);
}

void TForm1::pnlMiniaturasIntakeDone(TObject*, int, int Failed)
{
    // A clean drop leaves the list to the next selection change, as ever.
    if (Failed == 0)
        return;
    // Files that did load are in the strip already, and the rebuilt list shows them.
    RefreshList();
}

// Does nothing, but MethodAddress hands it out by name, so it has to exist.
void TForm1::pnlMiniaturasClickPanel(TObject*, TPanelImagen*) { }

void TForm1::seItemIndexChange(TObject*)
{
    try {
        pnlMiniaturas->SetItemIndex(seItemIndex->Value());
    } catch (...) {
        // The strip refused the number and kept its selection: the box shows that again.
        ShowItemIndexInBox();
        // Passed on, so the refusal still reaches the caller, and the click event below is not
        // raised.
        throw;
    }
    // An index entered in the box also counts as a click on that picture. The sender is null here,
    // so a click handler must not rely on it.
    if (pnlMiniaturas->OnClickPanel())
        pnlMiniaturas->OnClickPanel()(nullptr, pnlMiniaturas->GetPanel(pnlMiniaturas->ItemIndex()));
}

void TForm1::lbElementosClick(TObject*)
{
    // RefreshList adds one row per picture in strip order, so a row number is also a picture's
    // index.
    pnlMiniaturas->SetItemIndex(lbElementos->ItemIndex());
}

void TForm1::lbElementosDragOver(TObject* Sender, TObject* Source, int, int, TDragState, bool& Accept)
{
    // Only a drag that starts and ends in the list itself is accepted.
    Accept = Source == Sender && Source == lbElementos;
}

void TForm1::lbElementosDragDrop(TObject* Sender, TObject* Source, int, int Y)
{
    if (Source != Sender)
        return;
    // Whole rows above the pointer: with rows 16 pixels high, Y = 40 gives row 2.
    const int target = Y / lbElementos->ItemHeight();
    MessageDlg(Format("Mover el elemento <%d> a la posicion <%d> (no disponible todavía)",
                   lbElementos->ItemIndex(), target),
        mtInformation, mbOK, 0);
    pnlMiniaturas->MoveMiniatura(pnlMiniaturas->GetPanel(lbElementos->ItemIndex()), target);
}

// --- loading pictures

void TForm1::BitBtn3Click(TObject*)
{
    // The path keeps its closing separator, so the folder name is simply appended: a program in
    // /opt/demo/ gives /opt/demo/img.
    const String folder = ExtractFilePath(Application->ExeName()) + "img";
    openDialog->SetInitialDir(folder);
    if (!openDialog->Execute())
        return;
    try {
        // On failure AddImage takes its new item out again and rethrows, so the strip is back to
        // its earlier pictures when the list is rebuilt.
        pnlMiniaturas->AddImage(openDialog->FileName(), "Sin texto asociado...");
    } catch (...) {
        // The list shows what the strip holds before the error box does.
        RefreshList();
        throw;
    }
    RefreshList();
}

void TForm1::BitBtn1Click(TObject*)
{
    // One variable serves both ways: it holds the folder the dialog starts in, and then the chosen
    // one that AddFolder gets.
    String folder = ExtractFilePath(Application->ExeName()) + "img";
    // An intake that fails has had the list rebuilt through pnlMiniaturasIntakeDone.
    if (SelectDirectory("Seleccionar directorio...", "", folder))
        pnlMiniaturas->AddFolder(folder);
    RefreshList();
}

// --- stepping

void TForm1::RequirePictures() const
{
    // Throws instead of returning a result, so the step handlers stop before they ask an empty
    // strip to move.
    if (pnlMiniaturas->Count() == 0)
        throw Exception("Es necesario que exista alguna imagen en el visor");
}

void TForm1::bbtPrimeroClick(TObject*)
{
    RequirePictures();
    pnlMiniaturas->First();
}

void TForm1::bbtAnteriorClick(TObject*)
{
    RequirePictures();
    pnlMiniaturas->Prior();
}

void TForm1::bbtSiguienteClick(TObject*)
{
    RequirePictures();
    pnlMiniaturas->Next();
}

void TForm1::bbtUltimoClick(TObject*)
{
    RequirePictures();
    pnlMiniaturas->Last();
}

// --- editing and deleting

void TForm1::Button1Click(TObject*)
{
    // The count and the index are tested first, so GetPanel is asked only when there is a
    // selection.
    if (pnlMiniaturas->Count() == 0 || pnlMiniaturas->ItemIndex() == -1
        || !pnlMiniaturas->GetPanel(pnlMiniaturas->ItemIndex())) {
        MessageDlg("No hay ninguna imagen seleccionada.", mtWarning, mbOK, 0);
        return;
    }
    const String text = pnlMiniaturas->GetPanel(pnlMiniaturas->ItemIndex())->GetText();
    const String edited
        = InputBox("Texto asociado a una miniatura", "Introduce el texto para esta imagen:", text);
    // A rotation may have moved the selection while the prompt was open.
    if (TPanelImagen* panel = pnlMiniaturas->GetPanel(pnlMiniaturas->ItemIndex()))
        panel->SetText(edited);
    // Filled from the panel and not from the typed string, so the box shows what the strip holds.
    // Without a panel it keeps its old text.
    if (TPanelImagen* panel = pnlMiniaturas->GetPanel(pnlMiniaturas->ItemIndex()))
        edtTextoImagen->SetText(panel->GetText());
    RefreshList();
}

void TForm1::Button2Click(TObject*)
{
    if (pnlMiniaturas->ItemIndex() == -1) {
        MessageDlg("No hay ningun elemento seleccionado. \r\nSeleccione un elemento para poder eliminarlo.",
            mtWarning, mbOK, 0);
        return;
    }
    pnlMiniaturas->DeleteMiniatura(pnlMiniaturas->ItemIndex());
    // Later pictures move down by one: after picture 1 of three goes, the old 2 is the new 1. The
    // rows carry these numbers, so they are rebuilt.
    RefreshList();
}

void TForm1::Button3Click(TObject*)
{
    // Tests the count and not the index, since a strip can hold pictures with none selected.
    if (pnlMiniaturas->Count() == 0) {
        MessageDlg("No hay ningun elemento en la lista de miniaturas.", mtWarning, mbOK, 0);
        return;
    }
    pnlMiniaturas->ClearMiniaturas();
    RefreshList();
}

// --- settings

void TForm1::FormShow(TObject*)
{
    // The row number is taken straight from the enum value, and cbTipoSeleccionChange casts it
    // back, so the box's rows must keep the enum's order.
    cbTipoSeleccion->SetItemIndex(pnlMiniaturas->SelectionType());
    seSeparacion->SetValue(pnlMiniaturas->Separador());
    seAnchoMinuatura->SetValue(pnlMiniaturas->MiniaturaWidth());
    cbAutoSlide->SetChecked(pnlMiniaturas->AutoSlide());
    cbRotacion->SetChecked(pnlMiniaturas->GetAnimated());
    seInterval->SetValue(static_cast<int>(pnlMiniaturas->GetAnimateInterval()));
}

void TForm1::cbTipoSeleccionChange(TObject*)
{
    // Text typed into the box that names no look leaves the look as it is.
    const int row = cbTipoSeleccion->ItemIndex();
    // tsNone and tsHighRectangle are taken as the ends of the enum; a look added after the last
    // one would be ignored until this test is widened.
    if (row >= miniaturas::tsNone && row <= miniaturas::tsHighRectangle)
        pnlMiniaturas->SetSelectionType(static_cast<miniaturas::TTipoSeleccion>(row));
}

void TForm1::cbAutoSlideClick(TObject*)
{
    pnlMiniaturas->SetAutoSlide(cbAutoSlide->Checked());
}

void TForm1::seSeparacionChange(TObject*)
{
    if (HoldsValueInBounds(*seSeparacion))
        pnlMiniaturas->SetSeparador(seSeparacion->Value());
}

void TForm1::seAnchoMinuaturaChange(TObject*)
{
    if (HoldsValueInBounds(*seAnchoMinuatura))
        pnlMiniaturas->SetMiniaturaWidth(seAnchoMinuatura->Value());
}

void TForm1::seIntervalChange(TObject*)
{
    // The conversion to unsigned comes after the bounds check, so a negative number gets through
    // only if the box's own minimum allows it.
    if (HoldsValueInBounds(*seInterval))
        pnlMiniaturas->SetAnimateInterval(static_cast<Cardinal>(seInterval->Value()));
}

void TForm1::cbRotacionClick(TObject*)
{
    pnlMiniaturas->SetAnimated(cbRotacion->Checked());
}

void TForm1::TrackBar1Change(TObject*)
{
    // Each step of the track bar adds 30 pixels to the strip's minimum height: with a minimum of
    // 90, position 2 gives 150 and position 0 gives 90.
    pnlSuperior->SetHeight(pnlMiniaturas->Constraints()->MinHeight() + 30 * TrackBar1->Position());
}

// --- closing and the status bar

void TForm1::BitBtn2Click(TObject*)
{
    Close();
}

void TForm1::StatusBar1Click(TObject*)
{
    ShellExecute(Handle(), "open", settings::kFirstWebPage, "", "", SW_SHOW);
    ShellExecute(Handle(), "open", settings::kSecondWebPage, "", "", SW_SHOW);
}

} // namespace demo
