// The lists controls draw themselves, as screen readers see them: one list, one item per entry.
//
// An item is made only when a screen reader asks for it, and is kept under its position: a
// list of tens of thousands costs only what the reader looks at.
#include "AccessibleItems.h"

#include "Accessibility_p.h"
#include "ControlEvents_p.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include <unordered_map>

namespace platform {

namespace {

// Qt tells its observers when a screen reader starts or stops listening (its bridge calls
// QAccessible::setActive); offscreen there is no bridge and QAccessible::isActive stays false.
class ActivationWatch : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override { FActive = active; }
    // Either sign is enough: the flag holds what Qt last told this observer, and stays false until
    // InstallAccessibility has registered it; until then only Qt's own answer counts.
    bool Active() const { return FActive || QAccessible::isActive(); }

private:
    bool FActive = false;
};

ActivationWatch& Activation()
{
    // Never deleted, so the pointer handed to Qt as observer stays good to the end of the process,
    // whatever order other statics are destroyed in.
    static ActivationWatch* watch = new ActivationWatch();
    return *watch;
}

// The control a widget belongs to itself, not through its parents.
TControl* ControlOf(const QWidget* widget)
{
    // The property carries a bare void pointer, so it must have been stored from a TControl*; a
    // pointer to another base of the same object would come back wrong. A widget without the
    // property gives null.
    const QVariant value = widget->property(kControlProperty);
    return value.isValid() ? static_cast<TControl*>(value.value<void*>()) : nullptr;
}

class ItemAccessible;

// Keeps no copy of the entries: count, names, places and selection are asked of the control at
// each call, so a change in the list needs no update here. Only the item interfaces already handed
// out are remembered.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::List)
    {
    }
    ~ListAccessible() override
    {
        // Each item points back at this list without owning it, so the items must leave Qt's
        // registry before the list does.
        for (const auto& [index, id] : FChildren)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Nil once the control is gone or going.
    const TAccessibleItems* Items() const
    {
        // Validity comes first: once the widget is destroyed widget() is null, and ControlOf would
        // read a property through it.
        const TControl* control = isValid() ? ControlOf(widget()) : nullptr;
        return control ? control->AccessibleItems() : nullptr;
    }
    const TWinControl* Control() const { return dynamic_cast<const TWinControl*>(ControlOf(widget())); }
    int ItemCount() const
    {
        const TAccessibleItems* items = Items();
        return items ? items->AccessibleItemCount() : 0;
    }
    bool HasFocus() const { return isValid() && widget()->hasFocus(); }

    int childCount() const override { return ItemCount(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const TAccessibleItems* items = Items();
        const TWinControl* control = Control();
        if (!items || !control)
            return nullptr;
        // Qt asks in screen coordinates, the control answers in its own. With the client origin at
        // (100, 200), a point at (130, 250) is looked up as (30, 50). A position out of range
        // becomes null in child.
        const TPoint origin = control->ClientToScreen({ 0, 0 });
        return child(items->AccessibleItemAt({ x - origin.X, y - origin.Y }));
    }
    QAccessibleInterface* focusChild() const override
    {
        const TAccessibleItems* items = Items();
        return items && HasFocus() ? child(items->AccessibleSelectedItem()) : nullptr;
    }
    QAccessible::State state() const override
    {
        // A list takes the keys from a click on an item, whatever its tab stop.
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = true;
        return state;
    }

private:
    // Item interfaces by position, registered with Qt so that readers can hold on to them.
    mutable std::unordered_map<int, QAccessible::Id> FChildren;
};

// Stands for a position, not for an entry: after an insertion or a sort the same object describes
// whatever entry is now there. Qt's registry owns it once child has registered it.
class ItemAccessible : public QAccessibleInterface {
public:
    ItemAccessible(const ListAccessible* list, int index)
        : FList(list)
        , FIndex(index)
    {
    }
    int Index() const { return FIndex; }
    const ListAccessible* List() const { return FList; }

    // When a list shrinks from 10 entries to 4, items 4 to 9 stay registered but turn invalid, and
    // become valid again if it grows back.
    bool isValid() const override { return FList->isValid() && FIndex < FList->ItemCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FList->window(); }
    QAccessibleInterface* parent() const override { return const_cast<ListAccessible*>(FList); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const TAccessibleItems* items = FList->Items();
        if (t != QAccessible::Name || !items || !isValid())
            return QString();
        return QString::fromStdString(items->AccessibleItemName(FIndex));
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const TAccessibleItems* items = FList->Items();
        const TWinControl* control = FList->Control();
        if (!items || !control || !isValid())
            return QRect();
        const TRect place = items->AccessibleItemRect(FIndex);
        const TPoint screen = control->ClientToScreen({ place.Left, place.Top });
        return QRect(screen.X, screen.Y, place.Width(), place.Height());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const TAccessibleItems* items = FList->Items();
        const TWinControl* control = FList->Control();
        if (!items || !control || !isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        const bool selected = items->AccessibleSelectedItem() == FIndex;
        state.selected = selected;
        // Keyboard focus is held by the widget, never by an item, so the selected item passes for
        // the focused one while the list has focus.
        state.focused = selected && FList->HasFocus();
        // Only an item wholly outside the client area is hidden: in a client area 100 high, one
        // from 90 to 110 still shows, one from 120 to 140 does not.
        if (IntersectRect(items->AccessibleItemRect(FIndex), control->ClientRect()).IsEmpty()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

private:
    const ListAccessible* FList;
    int FIndex;
};

QAccessibleInterface* ListAccessible::child(int index) const
{
    // Checked against the present count before the cache, so an item kept from a longer list is
    // not handed out.
    if (index < 0 || index >= ItemCount())
        return nullptr;
    if (const auto found = FChildren.find(index); found != FChildren.end())
        return QAccessible::accessibleInterface(found->second);
    auto* item = new ItemAccessible(this, index);
    // Registering gives Qt ownership and an id; later requests for this position go through that
    // id and get the same object.
    FChildren.emplace(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int ListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // An item of another list, or one past the present end, is answered with -1 like any foreign
    // interface.
    const auto* item = dynamic_cast<const ItemAccessible*>(child);
    return item && item->List() == this && item->isValid() ? item->Index() : -1;
}

QAccessibleInterface* ListFactory(const QString&, QObject* object)
{
    // Null lets Qt go on to its other factories, so widgets without accessible items keep their
    // usual interface.
    if (!object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const TControl* control = ControlOf(widget);
    return control && control->AccessibleItems() ? new ListAccessible(widget) : nullptr;
}

TAccessibleEventSink g_sink = nullptr;

void RaiseItemEvent(QWidget* widget, QAccessible::Event type, int index)
{
    // Items have no QObject, so the event names the widget and the item's position; Qt finds the
    // item through ListAccessible::child when it needs it. The event lives on the stack, so a sink
    // must not keep a reference to it.
    QAccessibleEvent event(widget, type);
    event.setChild(index);
    if (g_sink)
        g_sink(event);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void SetAccessibleEventSink(TAccessibleEventSink Sink)
{
    g_sink = Sink;
}

void InstallAccessibility()
{
    // The static's initialiser runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installActivationObserver(&Activation());
        QAccessible::installFactory(ListFactory);
        return true;
    }();
    (void)installed;
}

void AccessibleSelectionChanged(TControl* Control, int OldIndex, int NewIndex)
{
    // Without a listener this returns before the control is asked anything, which keeps selection
    // changes cheap.
    if (!Activation().Active() || OldIndex == NewIndex)
        return;
    const TAccessibleItems* items = Control->AccessibleItems();
    QWidget* widget = Control->Widget();
    if (!items || !widget)
        return;
    // Both positions are checked against the present count, as the old entry may be gone, and -1
    // raises nothing. Going from 5 to 2 in a list now 5 long raises SelectionAdd for 2, no
    // SelectionRemove, then Focus for 2 if the widget has focus.
    const int count = items->AccessibleItemCount();
    // In the order a single-selection list view raises them.
    if (NewIndex >= 0 && NewIndex < count)
        RaiseItemEvent(widget, QAccessible::SelectionAdd, NewIndex);
    if (OldIndex >= 0 && OldIndex < count)
        RaiseItemEvent(widget, QAccessible::SelectionRemove, OldIndex);
    if (NewIndex >= 0 && NewIndex < count && widget->hasFocus())
        RaiseItemEvent(widget, QAccessible::Focus, NewIndex);
}

} // namespace platform
