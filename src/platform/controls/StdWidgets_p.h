#pragma once
// What the standard controls' widgets share: fixed row heights and the colour of their text area.

#include "Canvas_p.h"

#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QWidget>

namespace platform {

// The native widget of an edit control, and the line editor inside it (the same widget for a
// plain edit).
struct TEditorWidgets {
    QWidget* widget = nullptr;
    QLineEdit* editor = nullptr;
};

// Gives every row of a view the same height, as the classic lists have.
class FixedRowHeightDelegate : public QStyledItemDelegate {
public:
    FixedRowHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent)
        , FHeight(height)
    {
    }
    void SetHeight(int height) { FHeight = height; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(FHeight);
        return size;
    }

private:
    int FHeight;
};

// The colour behind the text of an edit, a list or a memo.
inline void SetTextAreaColor(QWidget* widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, ToQColor(color));
    widget->setPalette(palette);
}

} // namespace platform
