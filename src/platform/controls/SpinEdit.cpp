#include "Spin.h"

#include "StdWidgets_p.h"
#include "Streaming.h"

#include <QAbstractSpinBox>
#include <QLineEdit>

#include <algorithm>
#include <climits>
#include <functional>

namespace platform {

namespace {

// Qt's own spin boxes keep a value inside their range; this one only gives the steps to the
// control and leaves the text alone.
class SpinWidget : public QAbstractSpinBox {
public:
    QLineEdit* Editor() const { return lineEdit(); }
    void stepBy(int steps) override
    {
        if (OnStep)
            OnStep(steps);
    }

    std::function<void(int steps)> OnStep;
    std::function<void()> OnExit;

protected:
    void focusOutEvent(QFocusEvent* event) override
    {
        if (OnExit)
            OnExit();
        QAbstractSpinBox::focusOutEvent(event);
    }
    StepEnabled stepEnabled() const override
    {
        return Editor()->isReadOnly() ? StepNone : StepEnabled(StepUpEnabled | StepDownEnabled);
    }
    // Typing is limited to what a whole number is written with.
    QValidator::State validate(QString& input, int&) const override
    {
        for (const QChar c : input)
            if (!c.isDigit() && c != u'-' && c != u'+' && c != u' ')
                return QValidator::Invalid;
        return QValidator::Acceptable;
    }
};

TEditorWidgets NewSpinWidget()
{
    auto* spin = new SpinWidget();
    return { spin, spin->Editor() };
}

} // namespace

TSpinEdit::TSpinEdit(TComponent* AOwner)
    : TCustomEdit(AOwner, NewSpinWidget())
{
    auto* spin = static_cast<SpinWidget*>(Widget());
    spin->OnStep = [this](int steps) {
        Application->Guard(this, [this, steps] {
            const long long next = Value() + static_cast<long long>(steps) * FIncrement;
            SetValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
        });
    };
    // What was typed is fitted into the bounds once the user leaves the box.
    spin->OnExit = [this, spin] {
        // A box shown while the focus moves would take it in the middle of the move.
        const TApplication::TBoxesLater boxesLater;
        if (spin->Editor()->isModified())
            Application->Guard(this, [this] { SetValue(Value()); });
    };
    SetText("0");
}

int TSpinEdit::Value() const
{
    int value = 0;
    return TryStrToInt(Text(), value) ? value : FMinValue;
}

int TSpinEdit::CheckValue(int NewValue) const
{
    if (FMinValue == FMaxValue)
        return NewValue;
    if (NewValue < FMinValue)
        return FMinValue;
    if (NewValue > FMaxValue)
        return FMaxValue;
    return NewValue;
}

void TSpinEdit::SetValue(int NewValue)
{
    SetText(IntToStr(CheckValue(NewValue)));
    // The value is now the code's, also when the text stayed: nothing typed is left to fit.
    static_cast<SpinWidget*>(Widget())->Editor()->setModified(false);
}

bool TSpinEdit::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "MinValue")
        SetMinValue(Reader.ReadInteger());
    else if (Name == "MaxValue")
        SetMaxValue(Reader.ReadInteger());
    else if (Name == "Increment")
        SetIncrement(Reader.ReadInteger());
    else if (Name == "Value")
        SetValue(Reader.ReadInteger());
    else
        return TCustomEdit::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
