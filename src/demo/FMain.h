#pragma once
// The demo's main window: a thumbnail strip under a large image view, with buttons, settings,
// a list that mirrors the strip and a status bar with credits.

#include "Buttons.h"
#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Spin.h"
#include "StdCtrls.h"
#include "UPanelMiniaturas.h"

namespace demo {

using namespace platform;
using miniaturas::TPanelImagen;
using miniaturas::TPanelMiniaturas;

class TForm1 : public TForm {
public:
    // Throws if the layout lacks a component named like one of the fields below or holds it under
    // another class.
    explicit TForm1(TComponent* AOwner);

    // BindFields sets each pointer from here to lblArrastrar; a control added here needs its line
    // there too, or it stays null.
    TPanel* pnlSuperior = nullptr;
    TPanel* Panel2 = nullptr;
    TPanel* Panel3 = nullptr;
    TImage* Image1 = nullptr;
    TPanel* Panel4 = nullptr;
    TShape* Shape1 = nullptr;
    TShape* Shape2 = nullptr;
    TTrackBar* TrackBar1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TCheckBox* cbRotacion = nullptr;
    TBitBtn* bbtPrimero = nullptr;
    TBitBtn* bbtAnterior = nullptr;
    TBitBtn* bbtSiguiente = nullptr;
    TBitBtn* bbtUltimo = nullptr;
    TLabel* Label1 = nullptr;
    TComboBox* cbTipoSeleccion = nullptr;
    TLabel* Label2 = nullptr;
    TSpinEdit* seSeparacion = nullptr;
    TLabel* Label3 = nullptr;
    TSpinEdit* seAnchoMinuatura = nullptr;
    TCheckBox* cbAutoSlide = nullptr;
    TBevel* Bevel1 = nullptr;
    TBevel* Bevel2 = nullptr;
    TMemo* Memo1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TPanel* Panel5 = nullptr;
    TLabel* Label4 = nullptr;
    TEdit* edtTextoImagen = nullptr;
    TButton* Button1 = nullptr;
    TBitBtn* BitBtn3 = nullptr;
    TOpenPictureDialog* openDialog = nullptr;
    TLabel* lblItemIndex = nullptr;
    TPanel* Panel6 = nullptr;
    // One row per picture, in the strip's order; its selected row is independent of the strip's
    // ItemIndex.
    TListBox* lbElementos = nullptr;
    TLabel* Label5 = nullptr;
    TButton* Button2 = nullptr;
    TSpinEdit* seItemIndex = nullptr;
    TPanelMiniaturas* pnlMiniaturas = nullptr;
    TLabel* Label6 = nullptr;
    TSpinEdit* seInterval = nullptr;
    TButton* Button3 = nullptr;
    TLabel* lblArrastrar = nullptr;

    void BitBtn1Click(TObject* Sender);
    void TrackBar1Change(TObject* Sender);
    void BitBtn2Click(TObject* Sender);
    void cbRotacionClick(TObject* Sender);
    void pnlMiniaturasClickPanel(TObject* Sender, TPanelImagen* Source);
    void bbtUltimoClick(TObject* Sender);
    void bbtSiguienteClick(TObject* Sender);
    void bbtAnteriorClick(TObject* Sender);
    void bbtPrimeroClick(TObject* Sender);
    void cbTipoSeleccionChange(TObject* Sender);
    void FormShow(TObject* Sender);
    void seSeparacionChange(TObject* Sender);
    void seAnchoMinuaturaChange(TObject* Sender);
    void StatusBar1Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void BitBtn3Click(TObject* Sender);
    void pnlMiniaturasChange(TObject* Sender, TPanelImagen* Source);
    void Button2Click(TObject* Sender);
    void seItemIndexChange(TObject* Sender);
    void lbElementosDragDrop(TObject* Sender, TObject* Source, int X, int Y);
    void lbElementosDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);
    void lbElementosClick(TObject* Sender);
    void seIntervalChange(TObject* Sender);
    void Button3Click(TObject* Sender);
    void pnlMiniaturasAddedImage(const String& AFileName);
    // Ticking the box writes the strip's AutoSlide, as its hint promises.
    void cbAutoSlideClick(TObject* Sender);
    // An intake that failed on some files added the others: the mirrors show them before its
    // error box does.
    void pnlMiniaturasIntakeDone(TObject* Sender, int Added, int Failed);

    // Rebuilds every row from the strip, so call it after a change to pictures or texts; the
    // list's selected row is kept if it still exists.
    void RefreshList();

    std::any MethodAddress(const String& Name) const override;

private:
    void BindFields();
    // Throws when the strip is empty; the four step handlers call it first.
    void RequirePictures() const;
    // Writes the strip's ItemIndex into seItemIndex, whatever the box's bounds.
    void ShowItemIndexInBox();
};

extern TForm1* Form1;

} // namespace demo
