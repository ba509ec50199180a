// Items, their collection, the views' data and the strip's properties, view list and layout.
#include "UPanelMiniaturas.h"
#include "UPanelMiniaturasLayoutState.h"

#include "Streaming.h"
#include "ThumbnailFill.h"
#include "WinApi.h"

#include <utility>

namespace miniaturas {

using namespace platform;

namespace {

constexpr int kDefaultMiniaturaWidth = 50;
constexpr int kDefaultSeparador = 10;
// -1 stands for no selected picture.
constexpr int kDefaultItemIndex = -1;
// In milliseconds, as the timer counts.
constexpr Cardinal kDefaultAnimateInterval = 750;
// The folder search looks for JPEG, BMP, WMF and EMF files.
const char* const kDefaultFolderMasks[] = { "*.jpg", "*.bmp", "*.wmf", "*.emf" };

// Turns the name stored in a layout into the enum value. An unknown name raises EReadError instead
// of falling back to a default, so a new look needs a row here before a layout can use it.
TTipoSeleccion ReadSelectionType(const String& ident)
{
    static const std::pair<const char*, TTipoSeleccion> kNames[]
        = { { "tsNone", tsNone }, { "tsDebug", tsDebug }, { "tsRectangle", tsRectangle },
              { "tsHighlight", tsHighlight }, { "tsHighRectangle", tsHighRectangle } };
    for (const auto& [name, value] : kNames)
        if (ident == name)
            return value;
    throw EReadError("Invalid property value: " + ident);
}

TThumbnailFit ReadThumbnailFit(const String& ident)
{
    if (ident == "tfStretch")
        return tfStretch;
    if (ident == "tfProportional")
        return tfProportional;
    throw EReadError("Invalid property value: " + ident);
}

} // namespace

// --- TMiniaturaItem

TMiniaturaItem::TMiniaturaItem(TCollection* Collection)
    : FImagenMiniatura(std::make_unique<TPicture>())
{
    // The picture exists before the item joins; the view comes once it has joined.
    SetCollection(Collection);
    // An item in another kind of collection, or in none, simply gets no view.
    if (auto* miniaturas = dynamic_cast<TMiniaturas*>(Collection))
        miniaturas->AddMiniaturaPanel(this);
}

TMiniaturaItem::~TMiniaturaItem()
{
    // A failure while the views behind it are placed anew goes to the application's handler; the
    // item still goes, with its view and its picture.
    RunWithoutThrowing([this] {
        // The cast finds the strip's collection only while the item still belongs to it, so the
        // view is taken out here, before the base destructor runs.
        if (auto* miniaturas = dynamic_cast<TMiniaturas*>(Collection()))
            miniaturas->RemoveMiniaturaPanel(this);
    });
    // The picture goes after the view, because the view reaches its picture through the item.
    FImagenMiniatura.reset();
}

void TMiniaturaItem::Assign(const TPersistent* Source)
{
    // Copies the picture, the text and the file name, but not the view: each item keeps its own.
    // The fields are written directly, so the hint is rebuilt once at the end and not once per
    // setter.
    if (const auto* item = dynamic_cast<const TMiniaturaItem*>(Source)) {
        FImagenMiniatura->Assign(item->FImagenMiniatura.get());
        FText = item->FText;
        FFileName = item->FFileName;
        if (TPanelImagen* view = View()) {
            view->UpdateHint();
            view->Invalidate();
        }
        return;
    }
    TCollectionItem::Assign(Source);
}

void TMiniaturaItem::Refresh()
{
    // Passing the item asks for its own view to be arranged; a null would arrange the whole strip.
    if (auto* miniaturas = dynamic_cast<TMiniaturas*>(Collection()))
        miniaturas->Update(this);
}

void TMiniaturaItem::SetImagenMiniatura(const TPicture* Value)
{
    // Copies into the existing picture object, so pointers handed out by GetPicture still point to
    // this item's picture.
    FImagenMiniatura->Assign(Value);
    // A picture from code comes from no file, whatever the old one came from.
    SetFileName(String());
    Refresh();
}

void TMiniaturaItem::SetText(const String& Value)
{
    if (FText == Value)
        return;
    FText = Value;
    ShowInHint();
}

void TMiniaturaItem::SetFileName(const String& Value)
{
    if (FFileName == Value)
        return;
    FFileName = Value;
    ShowInHint();
}

void TMiniaturaItem::ShowInHint()
{
    if (TPanelImagen* view = View())
        view->UpdateHint();
}

// Finds the view by position: the item's index in the strip is also its panel's index. Gives null
// outside a strip and while the collection is being destroyed, so callers test the result.
TPanelImagen* TMiniaturaItem::View() const
{
    auto* miniaturas = dynamic_cast<TMiniaturas*>(Collection());
    if (!miniaturas || !miniaturas->PanelMiniaturas())
        return nullptr;
    TPanelMiniaturas* strip = miniaturas->PanelMiniaturas();
    return strip->GetPanel(strip->IndexOfMiniatura(this));
}

bool TMiniaturaItem::ReadProperty(const String& Name, TReader& Reader)
{
    // The text is the one property handled here. It goes through SetText, so a view that is
    // already there updates its hint.
    if (Name != "Text")
        return TCollectionItem::ReadProperty(Name, Reader);
    SetText(Reader.ReadString());
    return true;
}

// --- TMiniaturas

TMiniaturas::TMiniaturas(TPanelMiniaturas* PanelMiniaturas)
    : TCollection([](TCollection* collection) { return new TMiniaturaItem(collection); })
    , FPanelMiniaturas(PanelMiniaturas)
{
}

TMiniaturas::~TMiniaturas()
{
    // Without the strip, the items freed here leave every view where it is.
    FPanelMiniaturas = nullptr;
    // Done here and not left to the base destructor: the items look for a TMiniaturas by
    // dynamic_cast, which would no longer find one once this destructor has ended.
    DestroyItems();
}

TMiniaturaItem* TMiniaturas::GetItem(int Index) const
{
    // The cast relies on the factory given to TCollection in the constructor, which makes
    // TMiniaturaItem objects.
    return static_cast<TMiniaturaItem*>(Items(Index));
}

TPersistent* TMiniaturas::GetOwner() const
{
    return FPanelMiniaturas;
}

void TMiniaturas::Update(TCollectionItem* Item)
{
    // A change to one item arranges its view alone; a null item means the collection changed as a
    // whole.
    if (!FPanelMiniaturas)
        return;
    if (Item)
        FPanelMiniaturas->ArrangeMiniatura(static_cast<TMiniaturaItem*>(Item));
    else
        FPanelMiniaturas->ArrangeMiniaturas();
}

void TMiniaturas::Notify(TCollectionItem* Item, TCollectionNotification Action)
{
    // The strip is told the index the item has at the moment it is being taken out.
    if (FPanelMiniaturas && Action == cnExtracting)
        FPanelMiniaturas->ItemLeaving(Item->Index());
}

void TMiniaturas::AddMiniaturaPanel(TMiniaturaItem* Item)
{
    if (!FPanelMiniaturas)
        return;
    // Placed before it shows: no widget is made at the origin only to be given up.
    const TScrollBox::TPlacing placing(FPanelMiniaturas);
    // The strip must be the owner, since GetStrip casts Owner() without a check. The panel is
    // linked to its item and listed before ArrangeMiniatura, which is given the item and not the
    // panel.
    auto* panel = new TPanelImagen(FPanelMiniaturas);
    panel->SetParent(FPanelMiniaturas);
    panel->SetItem(Item);
    FPanelMiniaturas->AddPanel(panel);
    FPanelMiniaturas->ArrangeMiniatura(Item);
}

void TMiniaturas::RemoveMiniaturaPanel(TMiniaturaItem* Item)
{
    // Skipped once the collection's destructor has cleared the pointer; the strip then frees the
    // views itself.
    if (FPanelMiniaturas)
        FPanelMiniaturas->RemovePanel(Item);
}

// --- TPanelImagen: data

TPanelImagen::TPanelImagen(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    SetHeight(105);
    SetWidth(105);
    FSelectedIndex = -1;
    SetShowHint(true);
}

TPanelImagen::~TPanelImagen()
{
    // The item belongs to the collection, so the panel drops its pointer and frees nothing.
    FItem = nullptr;
}

void TPanelImagen::Assign(const TPersistent* Source)
{
    if (const auto* panel = dynamic_cast<const TPanelImagen*>(Source)) {
        // Shares the item instead of copying it: both panels then show the same picture and text.
        SetItem(panel->FItem);
        FSelectedIndex = -1;
        return;
    }
    TCustomControl::Assign(Source);
}

TPicture* TPanelImagen::GetPicture() const
{
    // The picture stays the item's property, and a panel without an item has none.
    return FItem ? FItem->ImagenMiniatura() : nullptr;
}

String TPanelImagen::GetText() const
{
    return FItem ? FItem->Text() : String();
}

void TPanelImagen::SetText(const String& Value)
{
    // Without an item there is nowhere to keep the text, so it is dropped.
    if (FItem && Value != GetText())
        FItem->SetText(Value);
}

void TPanelImagen::SetItem(TMiniaturaItem* Value)
{
    if (FItem == Value)
        return;
    FItem = Value;
    // A strip that lists this panel has to learn that the panel now stands for another item.
    if (FListedIn)
        FListedIn->PanelRelinked();
    UpdateHint();
}

void TPanelImagen::UpdateHint()
{
    String hint = FItem ? FItem->FileName() : String();
    // File a.jpg with the text Sol gives two lines, "a.jpg" and "Sol". Without a file name the
    // text stands alone, with no empty line before it.
    if (FItem && !FItem->Text().empty())
        hint += (hint.empty() ? "" : "\n") + FItem->Text();
    SetHint(hint);
}

TPanelMiniaturas* TPanelImagen::GetStrip() const
{
    return static_cast<TPanelMiniaturas*>(Owner());
}

// --- TPanelMiniaturas: construction and properties

TPanelMiniaturas::TPanelMiniaturas(TComponent* AOwner)
    : TScrollBox(AOwner)
    , FFolderMasks(std::make_unique<TStringList>())
    , FLayout(std::make_unique<TLayoutState>())
{
    for (const char* mask : kDefaultFolderMasks)
        FFolderMasks->Add(mask);
    // The list of views is made before the collection, because each item that joins adds a view to
    // it.
    FPanels = std::make_unique<TList<TPanelImagen>>();
    FTimer = new TTimer(this);
    FTimer->OnTimer = [this](TObject* Sender) { AnimateTimer(Sender); };
    // Off until SetAnimated turns it on, so nothing rotates while the strip is being set up.
    FTimer->SetEnabled(false);
    FTimer->SetInterval(kDefaultAnimateInterval);
    FMiniaturas = std::make_unique<TMiniaturas>(this);
    FFill = std::make_unique<TThumbnailFill>();
    // The callback holds the strip's pointer, which is why the destructor drops FFill before
    // anything else it frees.
    FFill->SetOnFinished([this] { ThumbnailsMade(); });
    SetHeight(105);
    SetWidth(300);
    Constraints()->SetMinHeight(90);
    Constraints()->SetMinWidth(65);
    VertScrollBar()->SetVisible(false);
    FMiniaturaWidth = kDefaultMiniaturaWidth;
    FSeparador = kDefaultSeparador;
    FItemIndex = kDefaultItemIndex;
    FAutoSlide = true;
    SetDoubleBuffered(true);
    FSelectionType = tsRectangle;
    FSelectionColor = clLime;
}

TPanelMiniaturas::~TPanelMiniaturas()
{
    // Going away as a whole: the views freed below need not be taken out one by one. A step that
    // fails goes to the application's handler, and the next steps still free the rest.
    Destroying();
    // What waits is dropped and what is being made ends first: nothing lands on the items freed next.
    RunWithoutThrowing([this] { FFill.reset(); });
    // The collection clears its strip pointer first, so its items do not remove their views. The
    // views stay listed in FPanels for the loop below, and their destructor does not read the item
    // that is gone.
    RunWithoutThrowing([this] { FMiniaturas.reset(); });
    for (int i = 0; i < FPanels->Count(); ++i)
        RunWithoutThrowing([this, i] { delete FPanels->Items(i); });
    FPanels.reset();
    // The member is null before the timer's destructor starts, so nothing reached from there finds
    // a half-destroyed timer.
    RunWithoutThrowing([this] { delete std::exchange(FTimer, nullptr); });
}

void TPanelMiniaturas::SetMiniaturaWidth(int Value)
{
    // The same width again costs no new layout of the strip.
    if (Value == FMiniaturaWidth)
        return;
    FMiniaturaWidth = Value;
    ArrangeMiniaturas();
}

void TPanelMiniaturas::SetSeparador(int Value)
{
    if (Value == FSeparador)
        return;
    FSeparador = Value;
    ArrangeMiniaturas();
}

int TPanelMiniaturas::GetItemIndex() const
{
    return FItemIndex;
}

void TPanelMiniaturas::SetSelectionType(TTipoSeleccion Value)
{
    FSelectionType = Value;
    // Only the selected view shows the selection look, so it alone is refreshed. The range test
    // covers -1 and an index beyond the present count.
    if (FItemIndex >= 0 && FItemIndex < Count())
        FMiniaturas->GetItem(FItemIndex)->Refresh();
}

void TPanelMiniaturas::SetThumbnailFit(TThumbnailFit Value)
{
    if (Value == FThumbnailFit)
        return;
    FThumbnailFit = Value;
    // The fit changes how a picture is painted and not where its view stands, so repainting is
    // enough and no layout is done.
    for (int i = 0; i < Count(); ++i)
        GetPanel(i)->Invalidate();
}

bool TPanelMiniaturas::GetAnimated() const
{
    // The timer's own switch is the record of this property; no second flag has to be kept in step
    // with it.
    return FTimer->Enabled();
}

void TPanelMiniaturas::SetAnimated(bool Value)
{
    FTimer->SetEnabled(Value);
}

Cardinal TPanelMiniaturas::GetAnimateInterval() const
{
    return FTimer->Interval();
}

void TPanelMiniaturas::SetAnimateInterval(Cardinal Value)
{
    FTimer->SetInterval(Value);
}

void TPanelMiniaturas::SetAssociatedImage(TImage* Value)
{
    // The strip stops watching the old image before it watches the new one, so Notification hears
    // of the one in use being freed.
    if (FAssociatedImage)
        RemoveFreeNotification(FAssociatedImage);
    FAssociatedImage = Value;
    FreeNotification(Value);
}

void TPanelMiniaturas::SetAssociatedText(TCustomEdit* Value)
{
    if (FAssociatedText)
        RemoveFreeNotification(FAssociatedText);
    FAssociatedText = Value;
    FreeNotification(Value);
}

void TPanelMiniaturas::Notification(TComponent* AComponent, TOperation Operation)
{
    TScrollBox::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // The linked controls are not the strip's own and may be freed before it; clearing the pointer
    // keeps the strip from using one that is gone.
    if (AComponent == FAssociatedImage)
        FAssociatedImage = nullptr;
    if (AComponent == FAssociatedText)
        FAssociatedText = nullptr;
}

// --- adding one picture

void TPanelMiniaturas::AddImage(const String& AFileName, const String& AText)
{
    // The constructor already puts the item into the collection, with a view in the strip. That is
    // why a failed load has to delete it, and the destructor takes the view out again.
    auto* item = new TMiniaturaItem(FMiniaturas.get());
    try {
        LoadPicture(*item, AFileName);
    } catch (...) {
        // A failed file leaves no empty frame behind.
        delete item;
        throw;
    }
    item->SetFileName(AFileName);
    item->SetText(AText);
    // Raised last, so a listener finds the picture, the name and the text in place. It lies
    // outside the try block, so an exception from a listener leaves the picture in the strip.
    if (FOnAddedImage)
        FOnAddedImage(AFileName);
}

// --- stored layouts

TPersistent* TPanelMiniaturas::PropertyObject(const String& Name)
{
    // Hands the reader the list itself to fill; the strip still owns it.
    if (Name == "FolderMasks")
        return FFolderMasks.get();
    return TScrollBox::PropertyObject(Name);
}

bool TPanelMiniaturas::ReadProperty(const String& Name, TReader& Reader)
{
    // Values go through the setters and take effect in the order the layout lists them, so an
    // ItemIndex stored ahead of Miniaturas would be set before those pictures exist. OnClickPanel
    // and OnChange share one event type, which must match the type the form's MethodAddress
    // returns for their handlers.
    if (Name == "MiniaturaWidth")
        SetMiniaturaWidth(Reader.ReadInteger());
    else if (Name == "Separador")
        SetSeparador(Reader.ReadInteger());
    else if (Name == "Miniaturas")
        Reader.ReadCollection(FMiniaturas.get());
    else if (Name == "ItemIndex")
        SetItemIndex(Reader.ReadInteger());
    else if (Name == "AutoSlide")
        SetAutoSlide(Reader.ReadBoolean());
    else if (Name == "SelectionType")
        SetSelectionType(ReadSelectionType(Reader.ReadIdent()));
    else if (Name == "ThumbnailFit")
        SetThumbnailFit(ReadThumbnailFit(Reader.ReadIdent()));
    else if (Name == "SelectionColor")
        SetSelectionColor(Reader.ReadColor());
    else if (Name == "Animated")
        SetAnimated(Reader.ReadBoolean());
    else if (Name == "AnimateInterval")
        SetAnimateInterval(static_cast<Cardinal>(Reader.ReadInteger()));
    else if (Name == "ShowIntakeProgress")
        SetShowIntakeProgress(Reader.ReadBoolean());
    else if (Name == "UseThumbnailCache")
        SetUseThumbnailCache(Reader.ReadBoolean());
    else if (Name == "AssociatedImage")
        Reader.ReadReference<TImage>([this](TImage* image) { SetAssociatedImage(image); });
    else if (Name == "AssociatedText")
        Reader.ReadReference<TCustomEdit>([this](TCustomEdit* edit) { SetAssociatedText(edit); });
    else if (Name == "OnClickPanel")
        SetOnClickPanel(Reader.ReadEvent<TOnClickPanel>());
    else if (Name == "OnChange")
        SetOnChange(Reader.ReadEvent<TOnClickPanel>());
    else if (Name == "OnAddedImage")
        SetOnAddedImage(Reader.ReadEvent<TOnAddedImage>());
    else
        return TScrollBox::ReadProperty(Name, Reader);
    // Tells the reader that the name was known and its value has been read; other names have
    // already returned the base class's answer.
    return true;
}

} // namespace miniaturas
