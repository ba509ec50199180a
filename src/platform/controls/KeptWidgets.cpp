#include "KeptWidgets_p.h"

#include <QPointer>
#include <QWidget>

#include <unordered_map>
#include <vector>

namespace platform::kept_widgets {

namespace {

// About two rows of a strip near sight: enough for a scroll by a page, few enough to cost nothing.
constexpr std::size_t kMostKept = 64;

// Those of each maker; they go with the widget they are in.
std::unordered_map<TWidgetMaker, std::vector<QPointer<QWidget>>>& Kept()
{
    static std::unordered_map<TWidgetMaker, std::vector<QPointer<QWidget>>> kept;
    return kept;
}

} // namespace

bool Keep(TWidgetMaker Make, QWidget* widget)
{
    if (!Make || !widget->parentWidget())
        return false;
    std::vector<QPointer<QWidget>>& kept = Kept()[Make];
    std::erase_if(kept, [](const QPointer<QWidget>& w) { return w.isNull(); });
    if (kept.size() >= kMostKept)
        return false;
    widget->hide();
    // What the control had set; the next one sets what it has.
    widget->setEnabled(true);
    widget->setToolTip(QString());
    widget->unsetCursor();
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setAcceptDrops(false);
    kept.emplace_back(widget);
    return true;
}

QWidget* Take(TWidgetMaker Make, QWidget* parent)
{
    const auto found = Kept().find(Make);
    if (found == Kept().end())
        return nullptr;
    std::vector<QPointer<QWidget>>& kept = found->second;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (!it->isNull() && (*it)->parentWidget() == parent) {
            QWidget* widget = *it;
            kept.erase(std::next(it).base());
            // Above its siblings, as a new one stands.
            widget->raise();
            return widget;
        }
    return nullptr;
}

} // namespace platform::kept_widgets
