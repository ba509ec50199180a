#include "AccessibleNames.h"

#include "FMain.h"

#include <utility>

namespace demo {

namespace {

// A label's caption names the control it stands before, less the colon that leads to it.
String NameFromLabel(const TLabel& Label)
{
    String name = Label.Caption();
    while (!name.empty() && (name.back() == ' ' || name.back() == ':'))
        name.pop_back();
    return name;
}

} // namespace

void NameControlsForScreenReaders(TForm1& Form)
{
    // The step buttons show only an arrow; their hints say where each goes.
    for (TBitBtn* button : { Form.bbtPrimero, Form.bbtAnterior, Form.bbtSiguiente, Form.bbtUltimo })
        button->SetAccessibleName(button->Hint());
    Form.seItemIndex->SetAccessibleName("Índice de la imagen seleccionada");
    Form.TrackBar1->SetAccessibleName("Altura de las miniaturas");
    Form.pnlMiniaturas->SetAccessibleName("Miniaturas");
    Form.Image1->SetAccessibleName("Imagen seleccionada");
    Form.Memo1->SetAccessibleName("Instrucciones");
    const std::pair<TControl*, const TLabel*> labelled[] = {
        { Form.seSeparacion, Form.Label2 },
        { Form.seAnchoMinuatura, Form.Label3 },
        { Form.seInterval, Form.Label6 },
        { Form.edtTextoImagen, Form.Label4 },
        { Form.lbElementos, Form.Label5 },
    };
    for (const auto& [control, label] : labelled)
        control->SetAccessibleName(NameFromLabel(*label));
}

} // namespace demo
