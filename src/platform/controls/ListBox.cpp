#include "StdCtrls.h"

#include "DragSession_p.h"
#include "StdWidgets_p.h"
#include "Streaming.h"

#include <QListWidget>
#include <QMouseEvent>

namespace platform {

namespace {

// A press below the last row or on the row already chosen chooses nothing. Qt's view would clear
// the selection below the rows, and on the chosen row it would choose the row under the release,
// which after a drag of the list is the drop's row.
class PressFilter : public QObject {
public:
    explicit PressFilter(QListWidget* list)
        : QObject(list)
        , FList(list)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex row = FList->indexAt(mouse->position().toPoint());
        if (row.isValid() && !FList->selectionModel()->isSelected(row))
            return false;
        FList->setFocus(Qt::MouseFocusReason);
        return true;
    }

private:
    QListWidget* FList;
};

} // namespace

struct TListBox::Private {
    // Rows change from code only: the list's signals stay quiet meanwhile.
    class Items : public TStrings {
    public:
        explicit Items(QListWidget* list)
            : FList(list)
        {
        }
        int Count() const override { return FList->count(); }
        void Clear() override
        {
            const QSignalBlocker block(FList);
            FList->clear();
        }

    protected:
        String Get(int Index) const override { return FList->item(Index)->text().toStdString(); }
        void DoInsert(int Index, const String& S) override
        {
            const QSignalBlocker block(FList);
            FList->insertItem(Index, QString::fromStdString(S));
        }
        void DoDelete(int Index) override
        {
            const QSignalBlocker block(FList);
            delete FList->takeItem(Index);
        }

    private:
        QListWidget* FList;
    };

    QListWidget* list = new QListWidget();
    FixedRowHeightDelegate* rows = new FixedRowHeightDelegate(13, list);
    Items items { list };
    QObject connections;
};

TListBox::TListBox(TComponent* AOwner)
    : TWinControl(AOwner)
    , FD(std::make_unique<Private>())
{
    QListWidget* list = FD->list;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setItemDelegate(FD->rows);
    QObject::connect(list, &QListWidget::itemSelectionChanged, &FD->connections,
        [this] { Application->Guard(this, [this] { Click(); }); });
    AttachWidget(list);
    // Drops and mouse positions are measured in the rows' area, inside the frame.
    SetClientWidget(list->viewport());
    list->viewport()->installEventFilter(new PressFilter(list));
    // Installed last, so it sees a press first: a drag may start below the last row too.
    WatchAutoDrag(this, list->viewport());
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
}

TListBox::~TListBox()
{
    Destroying();
}

TStrings* TListBox::Items() const
{
    return &FD->items;
}

void TListBox::Clear()
{
    FD->items.Clear();
}

int TListBox::ItemIndex() const
{
    const QList<QListWidgetItem*> selected = FD->list->selectedItems();
    return selected.isEmpty() ? -1 : FD->list->row(selected.first());
}

void TListBox::SetItemIndex(int Value)
{
    const QSignalBlocker block(FD->list);
    if (Value >= 0 && Value < FD->list->count()) {
        FD->list->setCurrentRow(Value);
    } else {
        FD->list->clearSelection();
        FD->list->setCurrentRow(-1);
    }
}

void TListBox::SetItemHeight(int Value)
{
    FItemHeight = Value;
    FD->rows->SetHeight(Value);
    FD->list->doItemsLayout();
}

void TListBox::ColorChanged()
{
    TWinControl::ColorChanged();
    SetTextAreaColor(FD->list, Color());
}

TPersistent* TListBox::PropertyObject(const String& Name)
{
    if (Name == "Items")
        return &FD->items;
    return TWinControl::PropertyObject(Name);
}

bool TListBox::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "ItemHeight")
        SetItemHeight(Reader.ReadInteger());
    else
        return TWinControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
