/*
 * Wraps Qt's push button and check box as controls. A click in the widget goes through the
 * application's guard to Click, and text set on the control reaches the widget in TextChanged. The
 * check box also keeps its state in FChecked, which is written from both sides: by the user's
 * click and by SetChecked.
 */
#include "StdCtrls.h"

#include "Streaming.h"

#include <QCheckBox>
#include <QPushButton>

namespace platform {

// --- TButton

TButton::TButton(TComponent* AOwner)
    : TWinControl(AOwner)
{
    auto* button = new QPushButton();
    button->setAutoDefault(false);
    QObject::connect(
        button, &QPushButton::clicked, button, [this] { Application->Guard(this, [this] { Click(); }); });
    AttachWidget(button);
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
}

// Qt reads '&' in a button's text as the accelerator, as the caption means it.
void TButton::TextChanged()
{
    static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(FText));
}

// --- TCheckBox

TCheckBox::TCheckBox(TComponent* AOwner)
    : TWinControl(AOwner)
{
    auto* box = new QCheckBox();
    QObject::connect(box, &QCheckBox::clicked, box, [this](bool checked) {
        Application->Guard(this, [this, checked] {
            // Stored before Click, so that a handler already sees the new state.
            FChecked = checked;
            Click();
        });
    });
    AttachWidget(box);
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetChecked(bool Value)
{
    if (FChecked == Value)
        return;
    FChecked = Value;
    auto* box = static_cast<QCheckBox*>(Widget());
    {
        const QSignalBlocker block(box);
        box->setChecked(Value);
    }
    // A change from code runs Click as a user's does, but not while a stored layout is loading.
    if (!IsLoading())
        Click();
}

void TCheckBox::TextChanged()
{
    static_cast<QCheckBox*>(Widget())->setText(QString::fromStdString(FText));
}

bool TCheckBox::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Checked")
        SetChecked(Reader.ReadBoolean());
    else
        return TWinControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
