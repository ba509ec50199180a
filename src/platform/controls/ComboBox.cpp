/*
 * Wraps Qt's combo box and keeps the chosen row in itemIndex, apart from Qt's own current row,
 * which can move when rows or text change. Code that changes the rows, the choice, the style or
 * the text ends in Show, which writes the chosen row and the text back to the box with signals
 * blocked. The user's picks and typing arrive through two Qt connections that update itemIndex and
 * call Change. A row index from a stored layout is held until Loaded, when the rows are there.
 */
#include "StdCtrls.h"

#include "LayoutIdents_p.h"
#include "StdWidgets_p.h"

#include <QComboBox>
#include <QLineEdit>

namespace platform {

struct TComboBox::Private {
    class Items : public TStrings {
    public:
        explicit Items(Private& d)
            : FD(d)
        {
        }
        int Count() const override { return FD.box->count(); }
        // The text field keeps its text, as with no row chosen.
        void Clear() override
        {
            const QString text = FD.box->currentText();
            {
                const QSignalBlocker block(FD.box);
                FD.box->clear();
            }
            FD.itemIndex = -1;
            FD.Show(text);
        }

    protected:
        String Get(int Index) const override { return FD.box->itemText(Index).toStdString(); }
        void DoInsert(int Index, const String& S) override
        {
            const QString text = FD.box->currentText();
            {
                const QSignalBlocker block(FD.box);
                FD.box->insertItem(Index, QString::fromStdString(S));
            }
            // The chosen row moves with its text: with row 2 chosen, an insert at 1 makes it 3.
            if (FD.itemIndex >= Index)
                ++FD.itemIndex;
            FD.Show(text);
        }
        void DoDelete(int Index) override
        {
            const QString text = FD.box->currentText();
            {
                const QSignalBlocker block(FD.box);
                FD.box->removeItem(Index);
            }
            // With row 2 chosen, deleting row 0 makes it 1, and deleting row 2 leaves none chosen.
            if (FD.itemIndex == Index)
                FD.itemIndex = -1;
            else if (FD.itemIndex > Index)
                --FD.itemIndex;
            FD.Show(text);
        }

    private:
        Private& FD;
    };

    explicit Private(TComboBox& combo)
        : control(combo)
        , items(*this)
    {
    }

    // Shows the chosen row and, in the text field, text; Qt's own choice of row or text never shows through.
    void Show(const QString& text)
    {
        const QSignalBlocker block(box);
        // Choosing a row makes Qt write that row's text into the text field, so the wanted text is
        // set after it.
        box->setCurrentIndex(itemIndex);
        if (QLineEdit* editor = box->lineEdit()) {
            const QSignalBlocker blockEditor(editor);
            editor->setText(text);
        }
    }

    int RowOf(const QString& text) const
    {
        return box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    }

    // The text field is made anew each time the box becomes editable.
    void ConnectEditor()
    {
        QLineEdit* editor = box->lineEdit();
        if (!editor)
            return;
        // Qt gives a new text field a completer, which would fill in text as the user types.
        box->setCompleter(nullptr);
        // textEdited comes from the user's editing, not from setText, so Show does not lead back
        // here.
        QObject::connect(editor, &QLineEdit::textEdited, &connections, [this](const QString& text) {
            Application->Guard(&control, [this, text] {
                itemIndex = RowOf(text);
                control.Change();
            });
        });
    }

    TComboBox& control;
    QComboBox* box = new QComboBox();
    FixedRowHeightDelegate* rows = new FixedRowHeightDelegate(16, box);
    int itemIndex = -1;
    // A stored row waits for the stored rows.
    int loadedIndex = -1;
    Items items;
    // Declared last and so destroyed first: the Qt handlers are cut off before the other members
    // go.
    QObject connections;
};

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner)
    , FD(std::make_unique<Private>(*this))
{
    QComboBox* box = FD->box;
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setItemDelegate(FD->rows);
    box->setEditable(true);
    FD->ConnectEditor();
    QObject::connect(box, &QComboBox::activated, &FD->connections, [this](int index) {
        Application->Guard(this, [this, index] {
            FD->itemIndex = index;
            Change();
        });
    });
    AttachWidget(box);
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 145, 21);
}

TComboBox::~TComboBox()
{
    // Runs while FD still exists; the base destructors come after it has gone.
    Destroying();
}

TStrings* TComboBox::Items() const
{
    return &FD->items;
}

int TComboBox::ItemIndex() const
{
    return FD->itemIndex;
}

void TComboBox::SetItemIndex(int Value)
{
    // The rows may not be read yet: an index of 3 then finds an empty box, falls to -1 below and
    // is set again in Loaded.
    if (IsLoading())
        FD->loadedIndex = Value;
    if (Value < 0 || Value >= FD->box->count()) {
        // No such row means none chosen, and the text field keeps its text.
        FD->itemIndex = -1;
        FD->Show(FD->box->currentText());
        return;
    }
    FD->itemIndex = Value;
    FD->Show(FD->box->itemText(Value));
}

void TComboBox::SetStyle(TComboBoxStyle Value)
{
    if (FStyle == Value)
        return;
    FStyle = Value;
    // Taken first, since switching editability makes or drops the text field.
    const QString text = FD->box->currentText();
    FD->box->setEditable(Value == csDropDown);
    FD->ConnectEditor();
    FD->Show(text);
}

void TComboBox::SetItemHeight(int Value)
{
    FItemHeight = Value;
    FD->rows->SetHeight(Value);
}

String TComboBox::ControlText() const
{
    return FD->box->currentText().toStdString();
}

void TComboBox::TextChanged()
{
    const QString text = QString::fromStdString(FText);
    // A list without a text field can only show a row, so the text must match one exactly;
    // otherwise none is chosen. With a text field, the chosen row is kept only if its text is
    // still the same.
    if (FStyle == csDropDownList)
        FD->itemIndex = FD->RowOf(text);
    else if (FD->itemIndex >= 0 && FD->box->itemText(FD->itemIndex) != text)
        FD->itemIndex = -1;
    FD->Show(text);
    Change();
}

void TComboBox::ColorChanged()
{
    TWinControl::ColorChanged();
    SetTextAreaColor(FD->box, Color());
}

void TComboBox::Change()
{
    if (OnChange && !IsLoading())
        OnChange(this);
}

void TComboBox::Loaded()
{
    TWinControl::Loaded();
    if (FD->loadedIndex >= 0)
        SetItemIndex(FD->loadedIndex);
}

TPersistent* TComboBox::PropertyObject(const String& Name)
{
    if (Name == "Items")
        return &FD->items;
    return TWinControl::PropertyObject(Name);
}

bool TComboBox::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Style")
        SetStyle(ReadEnumIdent<TComboBoxStyle>(
            Reader, { { "csDropDown", csDropDown }, { "csDropDownList", csDropDownList } }));
    else if (Name == "ItemHeight")
        SetItemHeight(Reader.ReadInteger());
    else if (Name == "ItemIndex")
        SetItemIndex(Reader.ReadInteger());
    else if (Name == "OnChange")
        OnChange = Reader.ReadEvent<TNotifyEvent>();
    else
        return TWinControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
