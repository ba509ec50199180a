#pragma once
// The thumbnail strip: an ordered collection of pictures with texts, one framed thumbnail view per
// picture in a horizontally scrolling band, with a selection, stepping, timed rotation and intake
// from files, folder trees and file-manager drops.

#include "AccessibleItems.h"
#include "MiniaturasExport.h"

#include "Classes.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Graphics.h"
#include "StdCtrls.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class TThumbnailFill;
}

namespace miniaturas {

class TFillProgress;

using platform::Cardinal;
using platform::String;
using platform::TCanvas;
using platform::TCollection;
using platform::TCollectionItem;
using platform::TColor;
using platform::TComponent;
using platform::TCustomEdit;
using platform::TImage;
using platform::TMessage;
using platform::TObject;
using platform::TPersistent;
using platform::TPicture;
using platform::TReader;
using platform::TStringList;
using platform::TTimer;

class TPanelImagen;
class TPanelMiniaturas;
class TMiniaturas;

enum TTipoSeleccion : platform::Byte { tsNone, tsDebug, tsRectangle, tsHighlight, tsHighRectangle };
// How a thumbnail fills its frame: stretched over the whole interior, or fitted inside it keeping
// its aspect ratio and centred, the rest in the view's colour.
enum TThumbnailFit : platform::Byte { tfStretch, tfProportional };

using TOnClickPanel = std::function<void(TObject* Sender, TPanelImagen* Source)>;
using TOnAddedImage = std::function<void(const String& AFileName)>;
// How far a folder or drop intake got: Done pictures of the Total found so far (Total grows
// while the search goes on); setting Cancel stops the intake there.
using TOnIntakeProgress = std::function<void(TObject* Sender, int Done, int Total, bool& Cancel)>;
// How a folder or drop intake ended: Added pictures, and Failed files whose error follows.
using TOnIntakeDone = std::function<void(TObject* Sender, int Added, int Failed)>;
// Every thumbnail an intake left to be made has been made (or found broken).
using TOnThumbnailsReady = std::function<void(TObject* Sender)>;

class MINIATURAS_EXPORT TMiniaturaItem : public TCollectionItem {
public:
    // Joins Collection at its end with an empty picture; in a strip's collection it gets its view, placed
    // after the others.
    explicit TMiniaturaItem(TCollection* Collection);
    // Frees its view (the views behind it are placed anew), then leaves the collection; a strip's ItemIndex
    // goes on naming the picture it selected (-1 when it was this one). A failure while the views are placed
    // goes to the application's handler: the item is freed all the same.
    ~TMiniaturaItem() override;
    // Copies another item's picture, text and file name, updates the hint and repaints the view (without
    // placing it anew); any other source (nil too) raises EConvertError "Cannot assign a %s to a %s".
    void Assign(const TPersistent* Source) override;
    // Re-places the item's view and marks it for repainting, even while updates are suspended.
    virtual void Refresh();

    // The item's own picture; setting copies Value (nil empties it), clears FileName and refreshes the view,
    // and a source TPicture cannot take raises EConvertError.
    TPicture* ImagenMiniatura() const { return FImagenMiniatura.get(); }
    void SetImagenMiniatura(const TPicture* Value);
    // The free text; a change updates the view's hint, not the associated edit.
    const String& Text() const { return FText; }
    void SetText(const String& Value);
    // The file the picture was loaded from; empty for a picture assigned in code. A change updates the view's
    // hint.
    const String& FileName() const { return FFileName; }
    void SetFileName(const String& Value);
    // Reads "Text" from a stored layout; other names go to TCollectionItem.
    bool ReadProperty(const String& Name, TReader& Reader) override;

private:
    // The view's hint shows the file name and the text.
    void ShowInHint();
    // The item's view in its strip; nil without one.
    TPanelImagen* View() const;

    std::unique_ptr<TPicture> FImagenMiniatura;
    String FText;
    String FFileName;
};

class MINIATURAS_EXPORT TMiniaturas : public TCollection {
public:
    // An empty collection whose Add creates a TMiniaturaItem with its view in PanelMiniaturas (none when
    // nil).
    explicit TMiniaturas(TPanelMiniaturas* PanelMiniaturas);
    // Frees the items, last first, without touching the strip's views or its ItemIndex.
    ~TMiniaturas() override;

    // Raises EListError "List index out of bounds (%d)" for an Index outside 0..Count-1.
    TMiniaturaItem* GetItem(int Index) const;
    TPanelMiniaturas* PanelMiniaturas() const { return FPanelMiniaturas; }
    // Hooks of an item's construction and destruction: the view is created, listed and placed, or freed with
    // the views behind it placed anew; nothing without a strip.
    void AddMiniaturaPanel(TMiniaturaItem* Item);
    void RemoveMiniaturaPanel(TMiniaturaItem* Item);
    // With an item, re-places its view; with nil, every view; nothing without a strip.
    void Update(TCollectionItem* Item) override;

protected:
    TPersistent* GetOwner() const override;
    void Notify(TCollectionItem* Item, platform::TCollectionNotification Action) override;

private:
    TPanelMiniaturas* FPanelMiniaturas = nullptr;
};

// The thumbnail view of one item.
class MINIATURAS_EXPORT TPanelImagen : public platform::TCustomControl {
public:
    // A 105 x 105 view with hints on and no item; AOwner must be the strip (GetStrip is its owner).
    explicit TPanelImagen(TComponent* AOwner);
    // Does not take the view out of the strip's list: RemovePanel does that before freeing it.
    ~TPanelImagen() override;
    // From another view, shows its item and drops the mark without repainting; any other source raises
    // EConvertError "Cannot assign a %s to a %s".
    void Assign(const TPersistent* Source) override;

    // SelectedIndex is the position under which the view was marked, -1 without a mark.
    TMiniaturaItem* Item() const { return FItem; }
    int SelectedIndex() const { return FSelectedIndex; }
    // The item's picture and text: nil and empty without an item; SetText changes the item's text (and hint)
    // when it differs, nothing without an item.
    TPicture* GetPicture() const;
    String GetText() const;
    void SetText(const String& Value);
    // Shows Value instead of its item and updates the hint, without placing or repainting the view.
    void SetItem(TMiniaturaItem* Value);
    TPanelMiniaturas* GetStrip() const;
    // The hint: the item's file name and text, one line each, either left out when empty.
    void UpdateHint();

    // Raises OnClick, focuses the strip and selects this view through SelectPanel (OnChange, then
    // OnClickPanel).
    void Click() override;
    // Marks the view under Value (-1 unmarks it), repaints the view at the former mark's position and this
    // one, and with AutoSlide scrolls the strip to it; nothing when Value is the current mark.
    void SetSelected(int Value);
    // Records the mark only, repainting the view at the former mark's position when it changes; no scroll.
    void SetSelectedIndex(int Value);
    // Repaints the strip's view at Index; nothing when there is none.
    void InvalidatePanel(int Index);

protected:
    void Paint() override;
    void PaintSelection();
    // With a widget the view is near sight: its picture gets ready to be drawn, and lets go of
    // that once the widget goes.
    void ApplyWidgetState() override;
    void WidgetReleased() override;

private:
    friend class TPanelMiniaturas;
    TMiniaturaItem* FItem = nullptr;
    int FSelectedIndex = -1;
    // The strip whose view list holds this view, and where.
    TPanelMiniaturas* FListedIn = nullptr;
    int FListPosition = -1;
};

// Raises the luminance of every pixel of a bitmap's canvas by 70 on the 0..240 scale; a canvas without an
// image is left alone.
MINIATURAS_EXPORT void LightenCanvas(TCanvas* ACanvas);

// A file an intake could not add, and why.
struct TIntakeFailure {
    String FileName;
    String Message;
};

// One error for an intake of many files, naming every file that failed with its reason.
class MINIATURAS_EXPORT EIntakeError : public platform::Exception {
public:
    // Failures must not be empty. Message: for one file, Cannot add "FileName": Message; for more,
    // "N files could not be added:" and the first few of them, one a line. Details: every one.
    explicit EIntakeError(std::vector<TIntakeFailure> Failures);
    const std::vector<TIntakeFailure>& Failures() const { return FFailures; }
    const String& FirstFile() const { return FFailures.front().FileName; }
    const String& FirstMessage() const { return FFailures.front().Message; }
    int FailedCount() const { return static_cast<int>(FFailures.size()); }

    // How many failures the message names itself.
    static constexpr std::size_t kNamedInMessage = 3;

private:
    std::vector<TIntakeFailure> FFailures;
};

// Collects the failures of one intake and raises them as one error at its end.
class MINIATURAS_EXPORT TIntakeFailures {
public:
    // One failure, or every failure of an inner intake's error, in the order they came.
    void Add(const String& fileName, const String& message);
    void Add(const EIntakeError& error);
    void Add(const TIntakeFailures& other);
    // Raises one EIntakeError for the failures collected; nothing when there were none.
    void RaiseIfAny() const;
    int Count() const { return static_cast<int>(FFailures.size()); }

private:
    std::vector<TIntakeFailure> FFailures;
};

// Appends to AList the files of APath matching AMask, then (when ARecursive) those of every subfolder, depth
// first; folders whose name starts with "." are passed over, and so is a folder met again through a link. A
// missing or unreadable folder adds nothing and raises nothing.
MINIATURAS_EXPORT void FindFiles(
    const String& APath, const String& AMask, bool ARecursive, TStringList& AList);

class MINIATURAS_EXPORT TPanelMiniaturas : public platform::TScrollBox, private platform::TAccessibleItems {
public:
    // An empty strip of 300 x 105 (at least 65 x 90) without a vertical scroll bar, nothing selected, its
    // rotation timer off at 750 ms and FolderMasks "*.jpg", "*.bmp", "*.wmf", "*.emf".
    explicit TPanelMiniaturas(TComponent* AOwner);
    // Frees the items, then the views, then the timer, raising no event; a step that fails goes to the
    // application's handler and the rest are still freed.
    ~TPanelMiniaturas() override;

    // Published properties.
    // The width of every view and the gap before each; a change re-places every view.
    int MiniaturaWidth() const { return FMiniaturaWidth; }
    void SetMiniaturaWidth(int Value);
    int Separador() const { return FSeparador; }
    void SetSeparador(int Value);
    // Setting replaces the items with copies of Value's, then SetItemIndex(-1) (OnChange). A source that is
    // no collection raises EConvertError "Cannot assign a %s to a %s" and changes nothing; a source item that
    // is no TMiniaturaItem raises it with the copies before it kept, and SetItemIndex(-1) still runs.
    TMiniaturas* Miniaturas() const { return FMiniaturas.get(); }
    void SetMiniaturas(const TPersistent* Value);
    // The selected position, -1 for none. SetItemIndex raises Exception "Error indice fuera de rango" for a
    // Value outside -1..Count-1 before anything changes; otherwise it moves the mark (scrolling to it when
    // AutoSlide), copies the picture to AssociatedImage and the text to AssociatedText (cleared for -1), and
    // raises OnChange last, also when the position stays.
    int ItemIndex() const { return GetItemIndex(); }
    virtual int GetItemIndex() const;
    virtual void SetItemIndex(int Value);
    // Whether a view whose mark changes scrolls the strip to it; a plain store.
    bool AutoSlide() const { return FAutoSlide; }
    void SetAutoSlide(bool Value) { FAutoSlide = Value; }
    // The look of the mark; setting re-places and repaints the selected view. SelectionColor, its colour, is
    // a plain store that repaints nothing.
    TTipoSeleccion SelectionType() const { return FSelectionType; }
    void SetSelectionType(TTipoSeleccion Value);
    TColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TColor Value) { FSelectionColor = Value; }
    // Rotation: the timer's Enabled and Interval (ms); running it raises EOutOfResources "Not enough
    // timers available" when the system has no timer left.
    bool GetAnimated() const;
    void SetAnimated(bool Value);
    Cardinal GetAnimateInterval() const;
    void SetAnimateInterval(Cardinal Value);
    // The image and the edit that SetItemIndex fills with the selected picture and text, nil for none; one
    // freed while the strip refers to it becomes nil.
    TImage* AssociatedImage() const { return FAssociatedImage; }
    void SetAssociatedImage(TImage* Value);
    TCustomEdit* AssociatedText() const { return FAssociatedText; }
    void SetAssociatedText(TCustomEdit* Value);
    // Raised after OnChange when a click selects a view that did not hold the selection, with the clicked
    // view.
    const TOnClickPanel& OnClickPanel() const { return FOnClickPanel; }
    void SetOnClickPanel(TOnClickPanel Value) { FOnClickPanel = std::move(Value); }
    // Raised last by every SetItemIndex that passes its range test, with the view at ItemIndex or nil.
    const TOnClickPanel& OnChange() const { return FOnChange; }
    void SetOnChange(TOnClickPanel Value) { FOnChange = std::move(Value); }
    // The masks AddFolder searches a folder tree for, in this order; setting copies Value's lines, nil raises
    // EConvertError "Cannot assign a nil to a TStringList".
    TStringList* FolderMasks() const { return FFolderMasks.get(); }
    void SetFolderMasks(const TStringList* Value) { FFolderMasks->Assign(Value); }
    // A change repaints every view.
    TThumbnailFit ThumbnailFit() const { return FThumbnailFit; }
    void SetThumbnailFit(TThumbnailFit Value);
    // Raised with the file name after each picture AddImage added, in an intake too.
    const TOnAddedImage& OnAddedImage() const { return FOnAddedImage; }
    void SetOnAddedImage(TOnAddedImage Value) { FOnAddedImage = std::move(Value); }
    // A long intake shows a modal progress dialog; a program without a window turns it off and
    // follows OnIntakeProgress instead.
    bool ShowIntakeProgress() const { return FShowIntakeProgress; }
    void SetShowIntakeProgress(bool Value) { FShowIntakeProgress = Value; }
    // Raised by a folder or drop intake after each folder entered and each file tried.
    const TOnIntakeProgress& OnIntakeProgress() const { return FOnIntakeProgress; }
    void SetOnIntakeProgress(TOnIntakeProgress Value) { FOnIntakeProgress = std::move(Value); }
    // Raised at the end of each folder or drop intake, with what its headers refused; its one error comes
    // once its thumbnails are made.
    const TOnIntakeDone& OnIntakeDone() const { return FOnIntakeDone; }
    void SetOnIntakeDone(TOnIntakeDone Value) { FOnIntakeDone = std::move(Value); }
    // Raised once no thumbnail an intake listed waits to be made any more.
    const TOnThumbnailsReady& OnThumbnailsReady() const { return FOnThumbnailsReady; }
    void SetOnThumbnailsReady(TOnThumbnailsReady Value) { FOnThumbnailsReady = std::move(Value); }
    // Runs the event loop until no thumbnail an intake listed waits to be made, OnThumbnailsReady
    // raised.
    void WaitForThumbnails();
    // Thumbnails come from the desktop's shared thumbnail cache, and go into it.
    bool UseThumbnailCache() const { return FUseThumbnailCache; }
    void SetUseThumbnailCache(bool Value) { FUseThumbnailCache = Value; }

    // The views.
    int Count() const;
    // The view at list position Index; nil outside the list.
    TPanelImagen* GetPanel(int Index) const;
    // Appends Panel to the view list without placing it; the next ArrangeMiniaturas does.
    void AddPanel(TPanelImagen* Panel);
    // The list position of Item's view; -1 when it has none.
    int IndexOfMiniatura(const TMiniaturaItem* Item) const;
    // Frees Item's view, takes it out of the list and places the views behind it; nothing when it has none.
    void RemovePanel(TMiniaturaItem* Item);
    // The height of every view: the strip's height less a horizontal scroll bar's and a margin of 14.
    int MiniaturaHeight() const;

    // Layout.
    // Places and repaints Item's view at its list position, writing the "ClientRect: ..." and "Horiz. Scroll;
    // ..." trace lines; nothing when it has no view.
    void ArrangeMiniatura(TMiniaturaItem* Item);
    // Places every view at its item's position and repaints the strip; only the views that may have moved are
    // placed again when the settings did not change.
    virtual void ArrangeMiniaturas();

    // Selection, stepping, deletion and rotation.
    // SetItemIndex to Panel's item, then OnClickPanel; nothing when that item is already selected.
    void SelectPanel(TPanelImagen* Panel);
    // Scrolls so that Panel's left edge stands at the strip's middle, as far as the range allows, writing the
    // "Pos. actual= ..." trace line; nothing for a view not in the list.
    void ScrollToPanel(TPanelImagen* Panel);
    // First and Last select the end even when already selected (OnChange); Prior and Next step by one, from
    // nothing to the first, and do nothing at the ends. All do nothing on an empty strip.
    void First();
    void Prior();
    void Next();
    void Last();
    // Frees the item at Index with its view, then SetItemIndex(min(ItemIndex, Count-1)) (OnChange) and paints
    // the view then selected at once; nothing when there is no view at Index.
    void DeleteMiniatura(int Index);
    // Changes nothing and raises nothing: moving is not available.
    void MoveMiniatura(TPanelImagen* Panel, int NewIndex);
    // Cancels an intake going on, frees every item, last first, with its view, then SetItemIndex(-1), which
    // clears the associated picture and text and raises OnChange.
    void ClearMiniaturas();
    // A rotation tick: selects the next picture, wrapping from the last (or none) to the first; nothing when
    // the timer is off or the strip empty.
    virtual void AnimateTimer(TObject* Sender);

    // Intake.
    // Appends an item with AFileName's picture and the text AText, then raises OnAddedImage; a file that does
    // not load raises its error (EInvalidGraphic "Unknown picture file extension (.%s)", EFOpenError, ...)
    // and leaves no item behind. Within a folder or drop intake only the file's header is checked, and the
    // thumbnail is made behind, those in sight first; a file that does not load past its header then keeps
    // its item with a broken-picture mark. ItemIndex stays.
    virtual void AddImage(const String& AFileName, const String& AText);
    // Adds every file of APath's tree matching each of FolderMasks in turn, with the text "...", returning
    // once each has its item (its thumbnail made behind, see AddImage); raising OnIntakeProgress per step and
    // OnAddedImage per picture; the files that fail, and the folders that can't be listed (the system's
    // reason, or a path too long to open; not one gone), are skipped and told as one EIntakeError once the
    // intake's thumbnails are made, also after a cancel. Inside a drop it joins the drop's intake; from an
    // event of a running intake it raises Exception "Cannot add "%s" while other pictures are being added".
    virtual void AddFolder(const String& APath);

    // Reads the published properties from a stored layout; an unknown SelectionType or ThumbnailFit raises
    // EReadError "Invalid property value: %s", a stored ItemIndex out of range the range error.
    bool ReadProperty(const String& Name, TReader& Reader) override;
    // "FolderMasks", whose Strings a stored layout gives.
    TPersistent* PropertyObject(const String& Name) override;

    // A screen reader sees the strip as a list of its views, each named by its picture's file
    // name and text, the selected one following ItemIndex.
    const platform::TAccessibleItems* AccessibleItems() const override { return this; }

protected:
    // Registers the strip for file-manager drops.
    void Loaded() override;
    void WMSize(TMessage& Message) override;
    // Gives the file manager its drag back at once; once the event loop is back, adds the dropped files
    // (empty text) and folders (as AddFolder) in order as one intake, with one EIntakeError once its
    // thumbnails are made; a drop during another intake raises the "Cannot add ..." Exception.
    void WMDropFiles(TMessage& Message) override;
    void ChildBoundsChanged(platform::TControl* Child) override;
    void ScrollChanged() override;
    // Left and Right step, Home and End go to the ends, PageUp and PageDown move a screenful.
    void KeyDown(platform::Word& Key, platform::TShiftState Shift) override;
    // Each notch of the wheel steps to the next or the previous picture.
    bool DoMouseWheelDown(platform::TShiftState Shift, platform::TPoint MousePos) override;
    bool DoMouseWheelUp(platform::TShiftState Shift, platform::TPoint MousePos) override;
    // Lets go of an associated image or edit that is being freed.
    void Notification(TComponent* AComponent, platform::TOperation Operation) override;

private:
    friend class TMiniaturas;
    friend class TPanelImagen;
    struct MINIATURAS_NO_EXPORT TLayoutState;
    struct MINIATURAS_NO_EXPORT TIntake;
    // Adds the tree's pictures as the walk finds them, each chunk prepared ahead.
    void AddFolderTo(TIntake& Intake, const String& APath);
    // The end of an intake: OnIntakeDone, then its one error when files failed.
    void EndIntake(int Added, const TIntakeFailures& Failures);
    // Every thumbnail left to make is made: the failures among them are told, then
    // OnThumbnailsReady.
    void ThumbnailsMade();
    // A drop's intake, run once the file manager has its drag back.
    void AddDropped(const std::vector<String>& Paths);
    // How far the thumbnails being made are, on the strip.
    void ShowFillProgress();
    // Loads a picture AddImage adds outside an intake: read and decoded on a worker while the
    // window stays alive; raises "Adding "%s" was cancelled" when the user cancels.
    void LoadAlone(platform::TPicture& Picture, const String& FileName);
    // Ends a folder or drop intake in progress, keeping what it added.
    void CancelIntake();
    // Reports from the collection and the views, so that placing every view costs only those
    // that may stand elsewhere than they should.
    void ItemLeaving(int Index);
    // An item leaving other than by the strip's own deletion, clearing or new collection (which
    // set ItemIndex themselves): ItemIndex goes on naming the same picture, -1 once that one
    // leaves, and no event is raised.
    void FollowLeavingItem(int Index);
    void PanelRelinked();
    void PlaceMiniatura(TPanelImagen* Panel, int Index);
    bool InPlace(const TPanelImagen* Panel, int Index) const;
    void ArrangeEveryMiniatura();
    void ArrangeMovedMiniaturas();
    int ListPosition(const TPanelImagen* Panel) const;
    // How many whole views the client width shows.
    int ViewsPerPage() const;
    // A view's width with the gap before it, and the left edge of the view at list position
    // Index, in client coordinates.
    int MiniaturaSlot() const;
    int MiniaturaLeft(int Index) const;
    // Moves the selection by Delta positions, stopping at the ends.
    void MoveSelectionBy(int Delta);
    // Where a view draws its picture, in the device pixels of the strip's screen: what pictures
    // are prepared for.
    platform::TRect PictureRect() const;
    // The views as a screen reader's list.
    int AccessibleItemCount() const override;
    int AccessibleSelectedItem() const override;
    String AccessibleItemName(int Index) const override;
    platform::TRect AccessibleItemRect(int Index) const override;
    int AccessibleItemAt(platform::TPoint Point) const override;
    // What every picture is loaded for: the views' drawings, through the desktop's thumbnail cache
    // when UseThumbnailCache.
    platform::TDrawRequest DrawRequest() const;
    // Loads the picture of an item AddImage adds: from its header while an intake is under way, its
    // thumbnail made behind; whole otherwise, on a worker.
    void LoadPicture(TMiniaturaItem& Item, const String& FileName);

    int FItemIndex = -1;
    // Whether the strip is taking items out itself.
    bool FTakingItemsOut = false;
    std::unique_ptr<platform::TList<TPanelImagen>> FPanels;
    std::unique_ptr<TMiniaturas> FMiniaturas;
    int FMiniaturaWidth = 50;
    int FSeparador = 10;
    TOnClickPanel FOnClickPanel;
    TTipoSeleccion FSelectionType = tsRectangle;
    bool FAutoSlide = true;
    TColor FSelectionColor = platform::clLime;
    TOnClickPanel FOnChange;
    TTimer* FTimer = nullptr;
    TImage* FAssociatedImage = nullptr;
    TCustomEdit* FAssociatedText = nullptr;
    TOnAddedImage FOnAddedImage;
    std::unique_ptr<TStringList> FFolderMasks;
    TThumbnailFit FThumbnailFit = tfStretch;
    bool FShowIntakeProgress = true;
    TOnIntakeProgress FOnIntakeProgress;
    TOnIntakeDone FOnIntakeDone;
    TOnThumbnailsReady FOnThumbnailsReady;
    TIntake* FIntake = nullptr;
    std::unique_ptr<platform::TThumbnailFill> FFill;
    // What the intakes failed on, told once their thumbnails are made: to a caller waiting for
    // them, or in an error box.
    TIntakeFailures FIntakeFailures;
    int FWaitingForThumbnails = 0;
    TFillProgress* FFillProgress = nullptr;
    TIntakeFailures FWaitedFailures;
    bool FUseThumbnailCache = false;
    std::unique_ptr<TLayoutState> FLayout;
};

} // namespace miniaturas
