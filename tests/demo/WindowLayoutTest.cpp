/*
 * Checks that the form built from its stored layout has the places, settings, texts and fonts it
 * should, and that it keeps them in order when shown or resized. Tests that do not call Show look
 * at the state as read from the layout; the others look at what showing the window makes of it.
 * Positions are relative to a control's parent. Helpers find controls by name, walk the tree of
 * controls for overlaps, and read colours from a rendered widget.
 */
#include "WindowFixture.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <utility>

using namespace windowtest;
using namespace platform;

namespace {

// An expected place, with left and top counted from the parent's corner.
struct Place {
    const char* name;
    int left, top, width, height;
};

// Gives null both for an unknown name and for a component that is not a control, so callers assert
// on the result before using it.
TControl* ControlNamed(TForm1* form, const char* name)
{
    return dynamic_cast<TControl*>(form->FindComponent(name));
}

// The stored layout sets these step buttons one pixel over each other.
bool OverlapIsStored(const TControl* a, const TControl* b)
{
    // The pairs are ordered: the caller passes the earlier child first, and the same two buttons
    // the other way round would count as an overlap. bbtPrimero ends at 360 + 25 = 385 while
    // bbtAnterior starts at 384.
    const std::pair<String, String> stored[]
        = { { "bbtPrimero", "bbtAnterior" }, { "bbtSiguiente", "bbtUltimo" } };
    return std::find(std::begin(stored), std::end(stored), std::pair(a->Name(), b->Name()))
        != std::end(stored);
}

// Every visible control lies inside its parent's client area with a size of its own, and no two
// siblings overlap. A scroll box's children scroll, so they are not looked at.
void ExpectEveryControlInsideAndApart(const TWinControl* parent)
{
    if (dynamic_cast<const TScrollBox*>(parent))
        return;
    const TRect client = parent->ClientRect();
    // Hidden controls are left out, as they may lie anywhere without disturbing the picture.
    std::vector<const TControl*> shown;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (parent->Controls(i)->Visible())
            shown.push_back(parent->Controls(i));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const TControl* c = shown[i];
        // In the parent's coordinates, as is the client area it is compared with.
        const TRect box = Rect(c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
        EXPECT_FALSE(box.IsEmpty()) << c->Name();
        EXPECT_TRUE(box.Left >= client.Left && box.Top >= client.Top && box.Right <= client.Right
            && box.Bottom <= client.Bottom)
            << c->Name() << " outside " << parent->Name();
        // Starting at i + 1 compares each pair once and no control with itself.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const TControl* d = shown[j];
            const TRect other = Rect(d->Left(), d->Top(), d->Left() + d->Width(), d->Top() + d->Height());
            // Controls that merely touch are apart: Image1 ends at 1 + 618 = 619, where Panel1
            // begins, and the shared area is empty.
            EXPECT_TRUE(IntersectRect(box, other).IsEmpty() || OverlapIsStored(c, d))
                << c->Name() << " overlaps " << d->Name();
        }
        // Goes down into controls that can have children of their own; the others end the walk
        // here.
        if (const auto* windowed = dynamic_cast<const TWinControl*>(c))
            ExpectEveryControlInsideAndApart(windowed);
    }
}

// The darkest pixel a widget shows: the core of its text's strokes.
QColor InkOf(QWidget* widget)
{
    // Draws the widget into an image, so the colour found is the one really painted and not the
    // one that was set.
    const QImage image = widget->grab().toImage();
    // White is the lightest start there is, so a widget with nothing darker gives white. On equal
    // lightness the first pixel found stays.
    QColor ink = Qt::white;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.lightness() < ink.lightness())
                ink = c;
    return ink;
}

} // namespace

TEST_F(WindowTest, EveryControlStandsWhereTheLayoutPutsIt)
{
    // The five bands fill the window from top to bottom: Panel2 to 503, pnlSuperior to 623, Panel4
    // to 664, Panel3 to 739 and StatusBar1 to 758, the client height.
    const Place places[] = {
        { "pnlSuperior", 0, 503, 1065, 120 },
        { "Panel2", 0, 0, 1065, 503 },
        { "Panel3", 0, 664, 1065, 75 },
        { "Panel4", 0, 623, 1065, 41 },
        { "StatusBar1", 0, 739, 1065, 19 },
        { "pnlMiniaturas", 1, 1, 1063, 118 },
        { "Image1", 1, 1, 618, 468 },
        { "Panel1", 619, 1, 197, 468 },
        { "Panel5", 1, 469, 1063, 33 },
        { "Panel6", 816, 1, 248, 468 },
        { "BitBtn3", 16, 15, 161, 25 },
        { "BitBtn1", 16, 40, 161, 25 },
        { "cbAutoSlide", 16, 140, 177, 17 },
        { "seSeparacion", 100, 170, 61, 22 },
        { "seAnchoMinuatura", 100, 197, 61, 22 },
        { "cbRotacion", 17, 265, 169, 17 },
        { "seInterval", 128, 283, 49, 22 },
        { "edtTextoImagen", 156, 6, 748, 21 },
        { "Button1", 915, 4, 140, 25 },
        { "lbElementos", 6, 32, 234, 430 },
        { "Memo1", 8, 8, 948, 60 },
        { "BitBtn2", 970, 32, 81, 25 },
        { "TrackBar1", 32, 13, 225, 23 },
        { "bbtPrimero", 360, 8, 25, 25 },
        { "bbtAnterior", 384, 8, 25, 25 },
        { "bbtSiguiente", 416, 8, 25, 25 },
        { "bbtUltimo", 440, 8, 25, 25 },
        { "seItemIndex", 559, 11, 39, 22 },
        { "Button2", 640, 8, 121, 25 },
        { "Button3", 768, 8, 121, 25 },
        { "Shape1", 8, 18, 15, 15 },
        { "Shape2", 264, 9, 30, 25 },
        { "Bevel1", 14, 81, 165, 4 },
    };
    EXPECT_EQ(form->ClientWidth(), 1065);
    EXPECT_EQ(form->ClientHeight(), 758);
    for (const auto& p : places) {
        TControl* c = ControlNamed(form, p.name);
        ASSERT_NE(c, nullptr) << p.name;
        // Compared as one vector, so that a failure prints the four numbers together.
        EXPECT_EQ((std::vector<int> { c->Left(), c->Top(), c->Width(), c->Height() }),
            (std::vector<int> { p.left, p.top, p.width, p.height }))
            << p.name;
    }
}

// Read without showing the window, so these are the strip's values from the layout, before any
// setting control has written to it.
TEST_F(WindowTest, TheStripHoldsItsStoredSettings)
{
    TPanelMiniaturas* strip = form->pnlMiniaturas;
    EXPECT_EQ(strip->Parent(), form->pnlSuperior);
    EXPECT_EQ(strip->Align(), alClient);
    EXPECT_EQ(strip->Color(), clMenuBar);
    EXPECT_EQ(strip->MiniaturaWidth(), 120);
    EXPECT_EQ(strip->Separador(), 10);
    EXPECT_EQ(strip->Count(), 0);
    EXPECT_EQ(strip->ItemIndex(), -1);
    EXPECT_TRUE(strip->AutoSlide());
    EXPECT_EQ(strip->SelectionType(), miniaturas::tsRectangle);
    EXPECT_EQ(strip->SelectionColor(), clFuchsia);
    EXPECT_FALSE(strip->GetAnimated());
    EXPECT_EQ(strip->GetAnimateInterval(), 1000u);
    EXPECT_TRUE(strip->UseThumbnailCache());
    EXPECT_EQ(strip->AssociatedImage(), form->Image1);
    EXPECT_EQ(strip->AssociatedText(), form->edtTextoImagen);
    // The three events must be connected by the layout, or the window would not follow the strip.
    EXPECT_TRUE(strip->OnChange() && strip->OnClickPanel() && strip->OnAddedImage());
    EXPECT_FALSE(strip->VertScrollBar()->Visible());
    EXPECT_EQ(strip->Constraints()->MinHeight(), 90);
    // 90 + 30 * 1 = 120, the height the layout stores for the band: band and track bar must agree
    // from the start.
    EXPECT_EQ(
        form->pnlSuperior->Height(), strip->Constraints()->MinHeight() + 30 * form->TrackBar1->Position());
    // The hint is a child of the strip itself and shows while the strip is empty.
    EXPECT_EQ(form->lblArrastrar->Parent(), strip);
    EXPECT_TRUE(form->lblArrastrar->Visible());
}

TEST_F(WindowTest, CaptionsAndTextsAreTheWindowsOwn)
{
    EXPECT_EQ(form->Caption(), "Cargar lista de imágenes...");
    EXPECT_EQ(form->BitBtn3->Caption(), "&Cargar imagen de disco");
    EXPECT_EQ(form->BitBtn1->Caption(), "&Cargar imágenes desde carpeta");
    EXPECT_EQ(form->cbRotacion->Caption(), "Activar rotación automática");
    EXPECT_EQ(form->Label6->Caption(), "Velocidad de rotación:");
    EXPECT_EQ(form->Label1->Caption(), "Selección: ");
    EXPECT_EQ(form->lblItemIndex->Caption(), "ItemIndex = -1");
    EXPECT_EQ(form->lblArrastrar->Caption(),
        "Puedes arrastrar imágenes desde el explorador a esta zona, para añadirlas...");
    EXPECT_EQ(form->Button3->Caption(), "Eliminar &todas");
    EXPECT_EQ(form->openDialog->Title(), "Selecciona una imagen");
    EXPECT_EQ(form->cbTipoSeleccion->Hint(),
        "Permite definir el Tipo de selección que queremos que el control \r\nutilice con las imágenes de "
        "la lista de miniaturas (TPanelMiniaturas). \r\nSeleccione una imagen y cambie el tipo para ver "
        "las distintas posibilidades.");
    EXPECT_EQ(form->cbAutoSlide->Hint(),
        "Permite modificar el valor de la propiedad <AutoSlide> \r\ndel componente. Si se activa, el "
        "componente se \r\nencarga de que el ítem (miniatura) seleccionado esté visible. \r\nSi es necesario "
        "se desplaza pare conseguirlo.");
    EXPECT_EQ(form->bbtUltimo->Hint(), "Ir a la última imagen de la lista");
    // Asserted first, because the lines below index into the items.
    ASSERT_EQ(form->cbTipoSeleccion->Items()->Count(), 5);
    EXPECT_EQ(form->cbTipoSeleccion->Items()->Strings(2), "Rectángulo");
    ASSERT_EQ(form->Memo1->Lines()->Count(), 5);
    EXPECT_EQ(form->Memo1->Lines()->Strings(2),
        "(3) Usa los botones de <Eliminar miniatura> y <Eliminar todas> para eliminar imágenes añadidas.");
    // The fifth line is stored empty and counts as a line.
    EXPECT_EQ(form->Memo1->Lines()->Strings(4), "");
    EXPECT_EQ(form->lbElementos->Color(), 16776176);
    EXPECT_EQ(form->edtTextoImagen->Color(), clInfoBk);
    EXPECT_TRUE(form->Panel3->Font()->Style() & fsBold);
    // No colour of the memo's own is involved; it follows its parent's font.
    EXPECT_EQ(form->Memo1->Font()->Color(), clMaroon) << "the memo takes its panel's font";
    for (auto* button : { form->bbtPrimero, form->bbtAnterior, form->bbtSiguiente, form->bbtUltimo }) {
        EXPECT_EQ(button->Glyph()->Width(), 16);
        EXPECT_EQ(button->Glyph()->Height(), 16);
    }
}

// Until the window is shown, the setting controls hold what the layout stored for them, which
// differs from the strip: 0 against a gap of 10, 100 against an interval of 1000. Showing copies
// the strip's values into the controls.
TEST_F(WindowTest, SettingsHoldTheirStoredValuesUntilShownThenTheStrips)
{
    EXPECT_EQ(form->seSeparacion->Value(), 0);
    EXPECT_EQ(form->seInterval->Value(), 100);
    EXPECT_FALSE(form->cbAutoSlide->Checked());
    EXPECT_EQ(form->cbTipoSeleccion->Text(), "Rectángulo");
    // The text is there but no item is chosen yet; after Show it is item 2, which has that same
    // text.
    EXPECT_EQ(form->cbTipoSeleccion->ItemIndex(), -1);
    EXPECT_EQ(form->seItemIndex->Value(), -1);
    EXPECT_EQ(form->seItemIndex->MinValue(), -1);
    EXPECT_EQ(form->seItemIndex->MaxValue(), 0);
    Show();
    EXPECT_EQ(form->seSeparacion->Value(), 10);
    EXPECT_EQ(form->seAnchoMinuatura->Value(), 120);
    EXPECT_EQ(form->seInterval->Value(), 1000);
    EXPECT_TRUE(form->cbAutoSlide->Checked());
    EXPECT_FALSE(form->cbRotacion->Checked());
    EXPECT_EQ(form->cbTipoSeleccion->ItemIndex(), 2);
    // Writing the settings back changed nothing in the strip.
    EXPECT_EQ(form->pnlMiniaturas->Separador(), 10);
    // Filling the box must not pass a value such as its old 100 on to the strip.
    EXPECT_EQ(form->pnlMiniaturas->GetAnimateInterval(), 1000u);
    EXPECT_TRUE(dialogs->shown.empty());
}

// The window grows by 200 in width and 100 in height. Image1 takes up both (618 to 818, 468 to
// 568), the bands keep their heights and move down by 100, and controls tied to the right edge
// move by 200 (Button1 from 915 to 1115).
TEST_F(WindowTest, ResizingKeepsTheBandsAndStretchesTheRest)
{
    form->SetBounds(form->Left(), form->Top(), 1265, 858);
    EXPECT_EQ(form->Image1->Width(), 818);
    EXPECT_EQ(form->Image1->Height(), 568);
    EXPECT_EQ(form->pnlMiniaturas->Width(), 1263);
    EXPECT_EQ(form->pnlSuperior->Top(), 603);
    EXPECT_EQ(form->pnlSuperior->Height(), 120);
    EXPECT_EQ(form->StatusBar1->Top(), 839);
    EXPECT_EQ(form->edtTextoImagen->Width(), 948);
    EXPECT_EQ(form->Button1->Left(), 1115);
    EXPECT_EQ(form->BitBtn2->Left(), 1170);
    EXPECT_EQ(form->Memo1->Width(), 1148);
    EXPECT_EQ(form->lbElementos->Height(), 530);
    EXPECT_EQ(form->Panel6->Left(), 1016);
}

TEST_F(WindowTest, TheStripAcceptsDropsOnceRead)
{
    EXPECT_TRUE(platform::IsDragAcceptFiles(form->pnlMiniaturas));
    // A strip made in code has not been read from a layout, and it does not accept drops.
    miniaturas::TPanelMiniaturas inCode(nullptr);
    EXPECT_FALSE(platform::IsDragAcceptFiles(&inCode));
}

TEST_F(WindowTest, TheMemoShowsItsPanelsMaroonBoldText)
{
    Show();
    QWidget* memo = form->Memo1->Widget();
    EXPECT_TRUE(QFontInfo(memo->font()).bold());
    // The darkest pixel is the middle of a stroke, where smoothing has mixed in the least
    // background.
    const QColor ink = InkOf(memo);
    // Maroon is (128, 0, 0). The limits leave room for smoothed edges but shut out black, whose
    // red is 0, and greys, whose three parts are equal.
    EXPECT_GT(ink.red(), 100) << ink.name().toStdString();
    EXPECT_LT(ink.green(), 40) << ink.name().toStdString();
    EXPECT_LT(ink.blue(), 40) << ink.name().toStdString();
    // BitBtn2's own font stays black and regular beside it.
    QWidget* button = form->BitBtn2->Widget();
    EXPECT_FALSE(QFontInfo(button->font()).bold());
    EXPECT_LT(InkOf(button).red(), 40);
}

// What the style asks for a caption in its font (the text plus an indicator, an arrow or a
// button's margins) fits the size the layout gives the control; a label's text fits its stored box.
TEST_F(WindowTest, EveryCaptionFitsItsControlInItsFont)
{
    // Qt applies the style to a widget by the time it is first shown, so fonts and size hints are
    // read after that.
    Show();
    for (const char* name : { "BitBtn3", "BitBtn1", "cbTipoSeleccion", "cbAutoSlide", "cbRotacion", "Button1",
             "BitBtn2", "Button2", "Button3" }) {
        TControl* control = ControlNamed(form, name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_LE(control->Widget()->sizeHint().width(), control->Width()) << name;
    }
    // The sizes stored for the labels. Only the name, width and height are read below; left and
    // top are there because Place has them.
    const Place labels[] = {
        { "Label1", 16, 116, 53, 13 },
        { "Label2", 16, 175, 55, 13 },
        { "Label3", 16, 202, 82, 13 },
        { "Label6", 16, 288, 106, 13 },
        { "Label4", 16, 10, 136, 13 },
        { "Label5", 8, 16, 88, 13 },
        { "lblArrastrar", 24, 16, 436, 13 },
    };
    for (const Place& p : labels) {
        TControl* label = ControlNamed(form, p.name);
        ASSERT_NE(label, nullptr) << p.name;
        const QFontMetrics metrics(label->Widget()->font());
        const QString caption = QString::fromStdString(label->Caption());
        // Compared with the stored width and not with the label's present one, which may have
        // followed its text.
        EXPECT_LE(metrics.horizontalAdvance(caption), p.width) << p.name;
        EXPECT_LE(metrics.height(), p.height) << p.name;
    }
}

TEST_F(WindowTest, TheWindowShrinksOnlyToTheSizeAtWhichEveryControlStaysInsideAndApart)
{
    Show();
    // The stored size has to pass first, or a failure at the smaller size would say nothing about
    // shrinking.
    ExpectEveryControlInsideAndApart(form);
    // The minimum with the track bar at 1, against which the cases below are measured.
    const QSize least = form->Widget()->minimumSize();
    EXPECT_LT(least.width(), 1065);
    EXPECT_LT(least.height(), 758);

    // byCode chooses between the form's own SetBounds and a resize of the Qt widget, which must
    // both stop at the same minimum.
    struct Case {
        const char* how;
        int trackBar;
        bool byCode;
    };
    for (const Case c : { Case { "from code", 1, true }, Case { "by the user", 1, false },
             Case { "with the highest band", 2, true } }) {
        SCOPED_TRACE(c.how);
        // Back to the full size first, since the case before left the window at its minimum and
        // the band may need more room.
        form->SetBounds(form->Left(), form->Top(), 1065, 758);
        form->TrackBar1->SetPosition(c.trackBar);
        // 700 x 450 is below the minimum, so the window has to stop before it gets there.
        if (c.byCode)
            form->SetBounds(form->Left(), form->Top(), 700, 450);
        else
            form->Widget()->resize(700, 450);
        Application->ProcessMessages();
        const QSize now = form->Widget()->minimumSize();
        // The form's size and the widget's size are both compared with the minimum, as one could
        // change without the other.
        EXPECT_EQ(form->Width(), now.width());
        EXPECT_EQ(form->Height(), now.height());
        EXPECT_EQ(form->Widget()->size(), now);
        // Position 2 makes the band 30 higher than position 1, so the minimum height grows by 30 *
        // (2 - 1) = 30; at position 1 it is unchanged.
        EXPECT_EQ(now.height(), least.height() + 30 * (c.trackBar - 1)) << "the band's height counts";
        ExpectEveryControlInsideAndApart(form);
    }
}
