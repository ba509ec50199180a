/*
 * Keeps the text in two places, the lines vector that code works on and the editor the user types
 * in, and carries changes from one to the other. Changes from code alter the vector and then call
 * Show, which refills the editor; typing fires textChanged, and Edited rebuilds the vector. Both
 * routes end in Change, which runs OnChange unless the memo is loading. Show blocks the editor's
 * signals so that one route does not set off the other.
 */
#include "StdCtrls.h"

#include "LayoutIdents_p.h"
#include "StdWidgets_p.h"

#include <QPlainTextEdit>

#include <vector>

namespace platform {

namespace {

// A text given to the memo: line breaks (LF or CR LF) end lines; a last break opens no new line.
std::vector<String> SplitText(const String& text)
{
    std::vector<String> lines;
    String line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is skipped; a lone CR stays in its line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has no guaranteed content, so it is emptied before the next line
            // is gathered.
            line.clear();
        } else {
            line += text[i];
        }
    }
    // "a\nb" and "a\nb\n" both give two lines, and an empty text gives none.
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

String JoinLines(const std::vector<String>& lines)
{
    String text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

} // namespace

struct TMemo::Private {
    class Lines : public TStrings {
    public:
        explicit Lines(TMemo& memo)
            : FMemo(memo)
        {
        }
        int Count() const override { return static_cast<int>(FMemo.FD->lines.size()); }
        void Clear() override
        {
            FMemo.FD->lines.clear();
            Show(FMemo);
        }

    protected:
        String Get(int Index) const override { return FMemo.FD->lines[static_cast<std::size_t>(Index)]; }
        void DoInsert(int Index, const String& S) override
        {
            // An Index equal to the count appends. Each insertion refills the whole editor and
            // calls Change, so adding many lines one by one grows costly.
            FMemo.FD->lines.insert(FMemo.FD->lines.begin() + Index, S);
            Show(FMemo);
        }
        void DoDelete(int Index) override
        {
            FMemo.FD->lines.erase(FMemo.FD->lines.begin() + Index);
            Show(FMemo);
        }

    private:
        TMemo& FMemo;
    };

    // Runs before the memo's FD is set, so the Lines constructor may store the reference but not
    // reach through it.
    explicit Private(TMemo& memo)
        : strings(memo)
    {
    }

    // The lines changed in code: the editor shows them, then OnChange runs.
    static void Show(TMemo& memo)
    {
        {
            // If textChanged came through, Edited would rebuild the lines from the editor and call
            // Change a second time. A single empty line would even be lost, as it joins to an
            // empty text, which Edited reads as no lines.
            const QSignalBlocker block(memo.FD->editor);
            memo.FD->editor->setPlainText(QString::fromStdString(JoinLines(memo.FD->lines)));
        }
        memo.Change();
    }

    // The user edited: the lines are what the editor holds now.
    static void Edited(TMemo& memo)
    {
        const String text = memo.FD->editor->toPlainText().toStdString();
        memo.FD->lines.clear();
        if (!text.empty()) {
            memo.FD->lines = SplitText(text);
            // SplitText opens no line after a last break, but in the editor the user has one
            // there. "a\n" must become "a" and "", which JoinLines turns back into "a\n".
            if (text.back() == '\n')
                memo.FD->lines.emplace_back();
        }
        memo.Change();
    }

    QPlainTextEdit* editor = new QPlainTextEdit();
    std::vector<String> lines;
    Lines strings;
    // The context of the textChanged connection: once it is destroyed, the editor can no longer
    // call into the memo.
    QObject connections;
};

TMemo::TMemo(TComponent* AOwner)
    : TWinControl(AOwner)
    , FD(std::make_unique<Private>(*this))
{
    // No scroll bars, as a memo has by default.
    FD->editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FD->editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(FD->editor, &QPlainTextEdit::textChanged, &FD->connections,
        [this] { Application->Guard(this, [this] { Private::Edited(*this); }); });
    AttachWidget(FD->editor);
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
}

TMemo::~TMemo()
{
    Destroying();
}

TStrings* TMemo::Lines() const
{
    return &FD->strings;
}

bool TMemo::ReadOnly() const
{
    return FD->editor->isReadOnly();
}

void TMemo::SetReadOnly(bool Value)
{
    FD->editor->setReadOnly(Value);
}

void TMemo::SetBorderStyle(TFormBorderStyle Value)
{
    FBorderStyle = Value;
    FD->editor->setFrameShape(Value == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TMemo::SetWordWrap(bool Value)
{
    FWordWrap = Value;
    FD->editor->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

String TMemo::ControlText() const
{
    // Read from the editor, so a last break the user typed is included.
    return FD->editor->toPlainText().toStdString();
}

void TMemo::TextChanged()
{
    // A last break in FText is lost here: "a\n" is shown, and read back by ControlText, as "a".
    FD->lines = SplitText(FText);
    Private::Show(*this);
}

void TMemo::ColorChanged()
{
    TWinControl::ColorChanged();
    SetTextAreaColor(FD->editor, Color());
}

void TMemo::Change()
{
    if (OnChange && !IsLoading())
        OnChange(this);
}

TPersistent* TMemo::PropertyObject(const String& Name)
{
    if (Name == "Lines")
        return &FD->strings;
    return TWinControl::PropertyObject(Name);
}

bool TMemo::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "ReadOnly")
        SetReadOnly(Reader.ReadBoolean());
    else if (Name == "BorderStyle")
        SetBorderStyle(
            ReadEnumIdent<TFormBorderStyle>(Reader, { { "bsNone", bsNone }, { "bsSingle", bsSingle } }));
    else if (Name == "WordWrap")
        SetWordWrap(Reader.ReadBoolean());
    else if (Name == "OnChange")
        OnChange = Reader.ReadEvent<TNotifyEvent>();
    else
        return TWinControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
