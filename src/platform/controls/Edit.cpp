/*
 * Wraps a QLineEdit as an edit control and keeps the text in step both ways. Typing reaches Change
 * through a guarded signal, while text set by code is pushed into the editor and then calls Change
 * directly. Both ways end in OnChange, which stays silent while a stored layout is loading.
 */
#include "StdCtrls.h"

#include "StdWidgets_p.h"
#include "Streaming.h"

#include <QLineEdit>

namespace platform {

struct TCustomEdit::Private {
    QLineEdit* editor = nullptr;
    // The editor's signals reach the control only while this lives.
    QObject connections;
};

TCustomEdit::TCustomEdit(TComponent* AOwner)
    : TCustomEdit(AOwner, [] {
        auto* editor = new QLineEdit();
        return TEditorWidgets { editor, editor };
    }())
{
}

// The editor takes the text and the widget is what gets attached; they differ when the line edit
// sits inside a larger widget.
TCustomEdit::TCustomEdit(TComponent* AOwner, const TEditorWidgets& Widgets)
    : TWinControl(AOwner)
    , FD(std::make_unique<Private>())
{
    // Stored before the setters below, since ColorChanged works on this editor.
    FD->editor = Widgets.editor;
    // Qt emits textEdited for the user's edits but not for setText, so text set by code does not
    // come back this way.
    QObject::connect(Widgets.editor, &QLineEdit::textEdited, &FD->connections,
        [this] { Application->Guard(this, [this] { Change(); }); });
    AttachWidget(Widgets.widget);
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
}

TCustomEdit::~TCustomEdit()
{
    Destroying();
}

bool TCustomEdit::ReadOnly() const
{
    return FD->editor->isReadOnly();
}

void TCustomEdit::SetReadOnly(bool Value)
{
    FD->editor->setReadOnly(Value);
}

String TCustomEdit::ControlText() const
{
    return FD->editor->text().toStdString();
}

void TCustomEdit::TextChanged()
{
    {
        // Keeps listeners on the editor from hearing a text set by code; Change is called once,
        // after the block ends.
        const QSignalBlocker block(FD->editor);
        FD->editor->setText(QString::fromStdString(FText));
    }
    Change();
}

void TCustomEdit::ColorChanged()
{
    TWinControl::ColorChanged();
    SetTextAreaColor(FD->editor, Color());
}

void TCustomEdit::Change()
{
    if (OnChange && !IsLoading())
        OnChange(this);
}

bool TCustomEdit::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "ReadOnly")
        SetReadOnly(Reader.ReadBoolean());
    else if (Name == "OnChange")
        OnChange = Reader.ReadEvent<TNotifyEvent>();
    else
        return TWinControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
