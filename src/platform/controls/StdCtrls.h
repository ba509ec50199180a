#pragma once
// The standard controls: label, edit, memo, button, check box, combo box and list box.

#include "PlatformExport.h"

#include "Controls.h"
#include "Forms.h"

#include <memory>

namespace platform {

// Static text, on its colour unless Transparent (then the parent shows through).
class MINIATURAS_PLATFORM_EXPORT TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);

    // Fits the label to its text whenever the text or the font changes.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool ReadProperty(const String& Name, TReader& Reader) override;

protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;
    void Loaded() override;

private:
    void AdjustBounds();
    bool FAutoSize = true;
    bool FTransparent = false;
    bool FWordWrap = false;
};

// A one-line text editor. OnChange runs when the text really changes, from the user or from code.
class MINIATURAS_PLATFORM_EXPORT TCustomEdit : public TWinControl {
public:
    ~TCustomEdit() override;

    // Whether the user may edit the text; SetText from code changes it either way.
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    bool ReadProperty(const String& Name, TReader& Reader) override;

    // Raised with the edit after the user edits the text or SetText changes it, not while a stored layout
    // loads.
    TNotifyEvent OnChange;

protected:
    // A 121 x 21 edit in the window colour, in the tab order.
    explicit TCustomEdit(TComponent* AOwner);
    // For controls built around an editor (a spin box): the native widget that holds it.
    TCustomEdit(TComponent* AOwner, const struct TEditorWidgets& Widgets);
    String ControlText() const override;
    void TextChanged() override;
    void ColorChanged() override;
    // Raises OnChange unless the edit is loading.
    virtual void Change();

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    std::unique_ptr<Private> FD;
};

class MINIATURAS_PLATFORM_EXPORT TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* AOwner)
        : TCustomEdit(AOwner)
    {
    }
};

// A multi-line text editor; Lines are its lines.
class MINIATURAS_PLATFORM_EXPORT TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;

    TStrings* Lines() const;
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool ReadProperty(const String& Name, TReader& Reader) override;
    TPersistent* PropertyObject(const String& Name) override;

    TNotifyEvent OnChange;

protected:
    String ControlText() const override;
    void TextChanged() override;
    void ColorChanged() override;

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    friend struct Private;
    void Change();
    std::unique_ptr<Private> FD;
    TFormBorderStyle FBorderStyle = bsSingle;
    bool FWordWrap = true;
};

// A push button. The caption's '&' marks its keyboard accelerator; a press runs Click (OnClick).
class MINIATURAS_PLATFORM_EXPORT TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);

protected:
    void TextChanged() override;
};

// A check box. A user's click toggles it and runs OnClick; so does a change of Checked from code.
class MINIATURAS_PLATFORM_EXPORT TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool ReadProperty(const String& Name, TReader& Reader) override;

protected:
    void TextChanged() override;

private:
    bool FChecked = false;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

// A drop-down list, with an editable text field unless its style is csDropDownList.
// OnChange runs when the user picks a row or types, and when code changes the text;
// choosing a row from code (ItemIndex) runs nothing.
class MINIATURAS_PLATFORM_EXPORT TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;

    TStrings* Items() const;
    // The chosen row while the text is still that row's text; -1 for none.
    int ItemIndex() const;
    // -1 (or a number that names no row) leaves no row chosen and keeps the text.
    void SetItemIndex(int Value);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value);
    bool ReadProperty(const String& Name, TReader& Reader) override;
    TPersistent* PropertyObject(const String& Name) override;

    TNotifyEvent OnChange;

protected:
    String ControlText() const override;
    void TextChanged() override;
    void ColorChanged() override;
    void Loaded() override;

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    friend struct Private;
    void Change();
    std::unique_ptr<Private> FD;
    TComboBoxStyle FStyle = csDropDown;
    int FItemHeight = 16;
};

// A list of rows with single selection. OnClick runs when the user chooses a row with the mouse or
// the keyboard; choosing a row from code or clearing the list runs nothing.
class MINIATURAS_PLATFORM_EXPORT TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* AOwner);
    ~TListBox() override;

    TStrings* Items() const;
    void Clear();
    // The selected row; -1 for none.
    int ItemIndex() const;
    // -1 (or a number that names no row) leaves no row selected.
    void SetItemIndex(int Value);
    // Every row is this many pixels high.
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value);
    bool ReadProperty(const String& Name, TReader& Reader) override;
    TPersistent* PropertyObject(const String& Name) override;

protected:
    void ColorChanged() override;

private:
    struct MINIATURAS_PLATFORM_NO_EXPORT Private;
    std::unique_ptr<Private> FD;
    int FItemHeight = 13;
};

} // namespace platform
