#include "Spin.h"

#include "StdWidgets_p.h"
#include "Streaming.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <climits>
#include <functional>

namespace platform {

namespace {

// A box too narrow for five digits beside the style's arrows and margins gives them less room:
// a thin frame and arrows no narrower than kLeastArrows, so that the digits show whole.
class NarrowSpinStyle : public QProxyStyle {
public:
    static constexpr int kDigitsShown = 5;
    static constexpr int kLeastArrows = 7;
    // The line edit's own margin on each side, and its cursor.
    static constexpr int kEditMargins = 2 * 2 + 1;
    static constexpr int kThinFrame = 1;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
        const QWidget* widget) const override
    {
        const QRect own = QProxyStyle::subControlRect(control, option, part, widget);
        if (control != CC_SpinBox || !widget)
            return own;
        const QRect box = option->rect;
        const int digits
            = widget->fontMetrics().horizontalAdvance(QString(kDigitsShown, u'0')) + kEditMargins;
        const QRect ownEdit = QProxyStyle::subControlRect(control, option, SC_SpinBoxEditField, widget);
        if (ownEdit.width() >= digits)
            return own;
        const int arrows = std::max(kLeastArrows, box.width() - 2 * kThinFrame - digits);
        const int arrowsLeft = box.right() - kThinFrame - arrows + 1;
        const int half = (box.height() - 2 * kThinFrame) / 2;
        switch (part) {
        case SC_SpinBoxEditField:
            return QRect(box.left() + kThinFrame, box.top() + kThinFrame,
                arrowsLeft - box.left() - kThinFrame, box.height() - 2 * kThinFrame);
        case SC_SpinBoxUp:
            return QRect(arrowsLeft, box.top() + kThinFrame, arrows, half);
        case SC_SpinBoxDown:
            return QRect(
                arrowsLeft, box.top() + kThinFrame + half, arrows, box.height() - 2 * kThinFrame - half);
        default:
            return own;
        }
    }
};

QStyle* NarrowSpinStyleInstance()
{
    // Owned by the application, so that it goes before the application's own style.
    static QPointer<NarrowSpinStyle> style;
    if (!style) {
        style = new NarrowSpinStyle();
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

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
    spin->setStyle(NarrowSpinStyleInstance());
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
