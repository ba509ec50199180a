#pragma once
// The thumbnail strip: an ordered collection of pictures with texts, one framed thumbnail view per
// picture in a horizontally scrolling band, with a selection, stepping, timed rotation and intake
// from files, folder trees and file-manager drops.

#include "Classes.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Graphics.h"
#include "StdCtrls.h"

#include <functional>

namespace miniaturas {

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

class TMiniaturaItem : public TCollectionItem {
public:
    explicit TMiniaturaItem(TCollection* Collection);
    ~TMiniaturaItem() override;
    void Assign(const TPersistent* Source) override;
    // Re-places the item's view and marks it for repainting, even while updates are suspended.
    virtual void Refresh();

    TPicture* ImagenMiniatura() const { return FImagenMiniatura.get(); }
    void SetImagenMiniatura(const TPicture* Value);
    const String& Text() const { return FText; }
    void SetText(const String& Value);
    // The file the picture was loaded from; empty for a picture assigned in code.
    const String& FileName() const { return FFileName; }
    void SetFileName(const String& Value);
    bool ReadProperty(const String& Name, TReader& Reader) override;

private:
    // The view's hint shows the file name and the text.
    void ShowInHint();

    std::unique_ptr<TPicture> FImagenMiniatura;
    String FText;
    String FFileName;
};

class TMiniaturas : public TCollection {
public:
    explicit TMiniaturas(TPanelMiniaturas* PanelMiniaturas);
    ~TMiniaturas() override;

    TMiniaturaItem* GetItem(int Index) const;
    TPanelMiniaturas* PanelMiniaturas() const { return FPanelMiniaturas; }
    // Hooks of an item's construction and destruction: its view comes and goes with it.
    void AddMiniaturaPanel(TMiniaturaItem* Item);
    void RemoveMiniaturaPanel(TMiniaturaItem* Item);
    // With an item, re-places its view; with nil, every view.
    void Update(TCollectionItem* Item) override;

protected:
    TPersistent* GetOwner() const override;
    void Notify(TCollectionItem* Item, platform::TCollectionNotification Action) override;

private:
    TPanelMiniaturas* FPanelMiniaturas = nullptr;
};

// The thumbnail view of one item.
class TPanelImagen : public platform::TCustomControl {
public:
    explicit TPanelImagen(TComponent* AOwner);
    ~TPanelImagen() override;
    void Assign(const TPersistent* Source) override;

    TMiniaturaItem* Item() const { return FItem; }
    int SelectedIndex() const { return FSelectedIndex; }
    TPicture* GetPicture() const;
    String GetText() const;
    void SetText(const String& Value);
    void SetItem(TMiniaturaItem* Value);
    TPanelMiniaturas* GetStrip() const;
    // The hint: the item's file name and text, one line each.
    void UpdateHint();

    void Click() override;
    void SetSelected(int Value);
    void SetSelectedIndex(int Value);
    void InvalidatePanel(int Index);

protected:
    void Paint() override;
    void PaintSelection();

private:
    friend class TPanelMiniaturas;
    TMiniaturaItem* FItem = nullptr;
    int FSelectedIndex = -1;
    // The strip whose view list holds this view, and where.
    TPanelMiniaturas* FListedIn = nullptr;
    int FListPosition = -1;
};

// Raises the luminance of every pixel of a bitmap's canvas by 70 on the 0..240 scale.
void LightenCanvas(TCanvas* ACanvas);

// One error for an intake of many files: the first file that failed, its message, and how many
// failed in all.
class EIntakeError : public platform::Exception {
public:
    EIntakeError(String FirstFile, String FirstMessage, int FailedCount);
    const String& FirstFile() const { return FFirstFile; }
    const String& FirstMessage() const { return FFirstMessage; }
    int FailedCount() const { return FFailedCount; }

private:
    String FFirstFile;
    String FFirstMessage;
    int FFailedCount;
};

// Collects the failures of one intake and raises them as one error at its end.
class TIntakeFailures {
public:
    void Add(const String& fileName, const String& message);
    void Add(const EIntakeError& error);
    void RaiseIfAny() const;

private:
    String FFirstFile;
    String FFirstMessage;
    int FCount = 0;
};

// Appends to AList the files of APath matching AMask, then (when ARecursive) those of every
// subfolder, depth first; folders whose name starts with "." are passed over.
void FindFiles(const String& APath, const String& AMask, bool ARecursive, TStringList& AList);

class TPanelMiniaturas : public platform::TScrollBox {
public:
    explicit TPanelMiniaturas(TComponent* AOwner);
    ~TPanelMiniaturas() override;

    // Published properties.
    int MiniaturaWidth() const { return FMiniaturaWidth; }
    void SetMiniaturaWidth(int Value);
    int Separador() const { return FSeparador; }
    void SetSeparador(int Value);
    TMiniaturas* Miniaturas() const { return FMiniaturas; }
    void SetMiniaturas(const TPersistent* Value);
    int ItemIndex() const { return GetItemIndex(); }
    virtual int GetItemIndex() const;
    virtual void SetItemIndex(int Value);
    bool AutoSlide() const { return FAutoSlide; }
    void SetAutoSlide(bool Value) { FAutoSlide = Value; }
    TTipoSeleccion SelectionType() const { return FSelectionType; }
    void SetSelectionType(TTipoSeleccion Value);
    TColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TColor Value) { FSelectionColor = Value; }
    bool GetAnimated() const;
    void SetAnimated(bool Value);
    Cardinal GetAnimateInterval() const;
    void SetAnimateInterval(Cardinal Value);
    TImage* AssociatedImage() const { return FAssociatedImage; }
    void SetAssociatedImage(TImage* Value) { FAssociatedImage = Value; }
    TCustomEdit* AssociatedText() const { return FAssociatedText; }
    void SetAssociatedText(TCustomEdit* Value) { FAssociatedText = Value; }
    const TOnClickPanel& OnClickPanel() const { return FOnClickPanel; }
    void SetOnClickPanel(TOnClickPanel Value) { FOnClickPanel = std::move(Value); }
    const TOnClickPanel& OnChange() const { return FOnChange; }
    void SetOnChange(TOnClickPanel Value) { FOnChange = std::move(Value); }
    // The masks AddFolder searches a folder tree for, in this order.
    TStringList* FolderMasks() const { return FFolderMasks.get(); }
    void SetFolderMasks(const TStringList* Value) { FFolderMasks->Assign(Value); }
    TThumbnailFit ThumbnailFit() const { return FThumbnailFit; }
    void SetThumbnailFit(TThumbnailFit Value);
    const TOnAddedImage& OnAddedImage() const { return FOnAddedImage; }
    void SetOnAddedImage(TOnAddedImage Value) { FOnAddedImage = std::move(Value); }
    // A long intake shows a modal progress dialog; a program without a window turns it off and
    // follows OnIntakeProgress instead.
    bool ShowIntakeProgress() const { return FShowIntakeProgress; }
    void SetShowIntakeProgress(bool Value) { FShowIntakeProgress = Value; }
    const TOnIntakeProgress& OnIntakeProgress() const { return FOnIntakeProgress; }
    void SetOnIntakeProgress(TOnIntakeProgress Value) { FOnIntakeProgress = std::move(Value); }
    // JPEG thumbnails come from the desktop's shared thumbnail cache, and go into it.
    bool UseThumbnailCache() const { return FUseThumbnailCache; }
    void SetUseThumbnailCache(bool Value) { FUseThumbnailCache = Value; }

    // The views.
    int Count() const;
    TPanelImagen* GetPanel(int Index) const;
    void AddPanel(TPanelImagen* Panel);
    int IndexOfMiniatura(const TMiniaturaItem* Item) const;
    void RemovePanel(TMiniaturaItem* Item);
    int MiniaturaHeight() const;

    // Layout.
    void ArrangeMiniatura(TMiniaturaItem* Item);
    virtual void ArrangeMiniaturas();

    // Selection, stepping, deletion and rotation.
    void SelectPanel(TPanelImagen* Panel);
    void ScrollToPanel(TPanelImagen* Panel);
    void First();
    void Prior();
    void Next();
    void Last();
    void DeleteMiniatura(int Index);
    void MoveMiniatura(TPanelImagen* Panel, int NewIndex);
    void ClearMiniaturas();
    virtual void AnimateTimer(TObject* Sender);

    // Intake.
    virtual void AddImage(const String& AFileName, const String& AText);
    virtual void AddFolder(const String& APath);

    bool ReadProperty(const String& Name, TReader& Reader) override;
    // "FolderMasks", whose Strings a stored layout gives.
    TPersistent* PropertyObject(const String& Name) override;

protected:
    void Loaded() override;
    void WMSize(TMessage& Message) override;
    void WMDropFiles(TMessage& Message) override;
    void ChildBoundsChanged(platform::TControl* Child) override;
    // Left and Right step, Home and End go to the ends, PageUp and PageDown move a screenful.
    void KeyDown(platform::Word& Key, platform::TShiftState Shift) override;
    // Each notch of the wheel steps to the next or the previous picture.
    bool DoMouseWheelDown(platform::TShiftState Shift, platform::TPoint MousePos) override;
    bool DoMouseWheelUp(platform::TShiftState Shift, platform::TPoint MousePos) override;

private:
    friend class TMiniaturas;
    friend class TPanelImagen;
    struct TLayoutState;
    struct TIntake;
    // Adds the tree's pictures as the walk finds them, each chunk prepared ahead.
    void AddFolderTo(TIntake& Intake, const String& APath);
    // Ends a folder or drop intake in progress, keeping what it added.
    void CancelIntake();
    // Reports from the collection and the views, so that placing every view costs only those
    // that may stand elsewhere than they should.
    void ItemLeaving(int Index);
    void PanelRelinked();
    void PlaceMiniatura(TPanelImagen* Panel, int Index);
    bool InPlace(const TPanelImagen* Panel, int Index) const;
    void ArrangeEveryMiniatura();
    void ArrangeMovedMiniaturas();
    int ListPosition(const TPanelImagen* Panel) const;
    // How many whole views the client width shows.
    int ViewsPerPage() const;
    // Moves the selection by Delta positions, stopping at the ends.
    void MoveSelectionBy(int Delta);
    // Where a view draws its picture, in the device pixels of the strip's screen: what pictures
    // are prepared for.
    platform::TRect PictureRect() const;

    int FItemIndex = -1;
    platform::TList<TPanelImagen>* FPanels = nullptr;
    TMiniaturas* FMiniaturas = nullptr;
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
    TIntake* FIntake = nullptr;
    bool FUseThumbnailCache = false;
    std::unique_ptr<TLayoutState> FLayout;
};

} // namespace miniaturas
