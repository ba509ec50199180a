#include "Forms.h"

#include "ControlEvents_p.h"
#include "Streaming.h"
#include "WinApi.h"

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {
constexpr int kBorder = 2;
// The children's widgets live in one widget as large as Qt allows, which scrolling moves as a
// whole. When it is placed, its origin stands this far before the content shown, so that
// scrolling either way goes on for long before it must be placed anew.
constexpr int kContentMargin = 1 << 22;
constexpr int kContentSize = QWIDGETSIZE_MAX;
// Children within this distance of the client area (or one client extent, when larger) keep their
// widgets in the content widget, so that a short scroll brings in and takes out only a few.
constexpr int kNearMargin = 512;
// Wider children are checked one by one; the others are found by their left edge.
constexpr int kNarrow = 4096;

// Whether a place with an area overlaps the given area.
bool Meets(const TRect& place, const TRect& area)
{
    return place.Right > place.Left && place.Bottom > place.Top && place.Left < area.Right
        && place.Right > area.Left && place.Top < area.Bottom && place.Bottom > area.Top;
}

// Children by the left edge of their place, then by identity; also looked up by the edge alone.
struct ByLeft {
    using is_transparent = void;
    using Entry = std::pair<int, TControl*>;
    bool operator()(const Entry& a, const Entry& b) const
    {
        return a.first != b.first ? a.first < b.first : std::less<TControl*>()(a.second, b.second);
    }
    bool operator()(const Entry& a, int left) const { return a.first < left; }
    bool operator()(int left, const Entry& b) const { return left < b.first; }
};

// The area inside the border. While the scroll box has the focus it shows a dotted line just
// inside the border, behind the children, so it never covers what they paint.
class Viewport : public QWidget {
public:
    explicit Viewport(QFrame* frame)
        : QWidget(frame)
        , FFrame(frame)
    {
        setAutoFillBackground(true);
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (old == FFrame || now == FFrame)
                update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!FFrame->hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }

private:
    QFrame* FFrame;
};
} // namespace

struct TScrollBox::Private {
    QFrame* frame = nullptr;
    QWidget* viewport = nullptr;
    // Holds the children's widgets; its origin shows the content point base.
    QWidget* content = nullptr;
    TPoint base { -kContentMargin, -kContentMargin };
    QScrollBar* horizontal = nullptr;
    QScrollBar* vertical = nullptr;

    // Every visible child's place in content coordinates, kept as the children change, so that
    // neither the range nor the children near the client area cost a pass over all children.
    std::unordered_map<TControl*, TRect> places;
    std::multiset<int> rights;
    // Children in a row share their bottom edge: how many end at each.
    std::map<int, int> bottoms;
    std::set<ByLeft::Entry, ByLeft> narrow;
    std::unordered_set<TControl*> wide;
    // The children whose widgets are in the content widget: those whose place meets near.
    std::unordered_set<TControl*> docked;
    TRect near {};
    // Placings alive; the children placed meanwhile, whose docking waits for the last to end, and
    // whether the area near sight moved meanwhile, when every child's does.
    int placings = 0;
    std::vector<TControl*> placed;
    bool nearMoved = false;

    static bool IsNarrow(const TRect& place) { return place.Right - place.Left <= kNarrow; }
    void Forget(TControl* child)
    {
        const auto found = places.find(child);
        if (found == places.end())
            return;
        const TRect& place = found->second;
        rights.erase(rights.find(place.Right));
        if (const auto bottom = bottoms.find(place.Bottom); --bottom->second == 0)
            bottoms.erase(bottom);
        if (IsNarrow(place))
            narrow.erase({ place.Left, child });
        else
            wide.erase(child);
        places.erase(found);
    }
    void Remember(TControl* child, const TRect& place)
    {
        const auto [found, added] = places.try_emplace(child, place);
        if (added) {
            rights.insert(place.Right);
            ++bottoms[place.Bottom];
            if (IsNarrow(place))
                narrow.insert({ place.Left, child });
            else
                wide.insert(child);
            return;
        }
        // A child placed one edge at a time moves one or two of them: only their orders change.
        TRect& old = found->second;
        if (old.Right != place.Right) {
            auto node = rights.extract(rights.find(old.Right));
            node.value() = place.Right;
            rights.insert(std::move(node));
        }
        if (old.Bottom != place.Bottom) {
            if (const auto bottom = bottoms.find(old.Bottom); --bottom->second == 0)
                bottoms.erase(bottom);
            ++bottoms[place.Bottom];
        }
        if (IsNarrow(old) && IsNarrow(place)) {
            if (old.Left != place.Left) {
                auto node = narrow.extract({ old.Left, child });
                node.value().first = place.Left;
                narrow.insert(std::move(node));
            }
        } else if (IsNarrow(old)) {
            narrow.erase({ old.Left, child });
            wide.insert(child);
        } else if (IsNarrow(place)) {
            wide.erase(child);
            narrow.insert({ place.Left, child });
        }
        old = place;
    }
    bool IsNear(TControl* child) const
    {
        const auto found = places.find(child);
        return found != places.end() && Meets(found->second, near);
    }
    std::vector<TControl*> Near() const
    {
        std::vector<TControl*> children;
        for (auto it = narrow.lower_bound(near.Left - kNarrow); it != narrow.end() && it->first < near.Right;
             ++it)
            if (Meets(places.at(it->second), near))
                children.push_back(it->second);
        for (TControl* child : wide)
            if (Meets(places.at(child), near))
                children.push_back(child);
        return children;
    }
    static int Largest(const std::multiset<int>& edges)
    {
        return edges.empty() ? 0 : std::max(0, *edges.rbegin());
    }
};

// --- TControlScrollBar

TControlScrollBar::TControlScrollBar(TScrollBox* Control, TScrollBarKind Kind)
    : FControl(Control)
    , FKind(Kind)
{
}

int TControlScrollBar::MaxPosition() const
{
    // A disabled bar does not scroll.
    if (!FVisible)
        return 0;
    const TRect client = FControl->ClientRect();
    const int page = FKind == sbHorizontal ? client.Width() : client.Height();
    return std::max(0, FRange - page);
}

bool TControlScrollBar::IsScrollBarVisible() const
{
    if (!FVisible)
        return false;
    // Compare with the client extent the bar itself does not take away.
    const int outer = FKind == sbHorizontal ? FControl->Width() : FControl->Height();
    const int border = FControl->BorderStyle() == bsSingle ? 2 * kBorder : 0;
    return FRange > outer - border;
}

void TControlScrollBar::SetPosition(int Value)
{
    const int clamped = std::clamp(Value, 0, MaxPosition());
    if (clamped == FPosition)
        return;
    FPosition = clamped;
    FControl->Scrolled();
}

void TControlScrollBar::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    FControl->UpdateScrollBars();
}

bool TControlScrollBar::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "Visible")
        SetVisible(Reader.ReadBoolean());
    else if (Name == "Position")
        SetPosition(Reader.ReadInteger());
    else
        return TPersistent::ReadProperty(Name, Reader);
    return true;
}

// --- TScrollBox

TScrollBox::TScrollBox(TComponent* AOwner)
    : TWinControl(AOwner)
    , FHorzScrollBar(std::make_unique<TControlScrollBar>(this, sbHorizontal))
    , FVertScrollBar(std::make_unique<TControlScrollBar>(this, sbVertical))
    , FD(std::make_unique<Private>())
{
    FD->frame = new QFrame();
    FD->frame->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    FD->frame->setLineWidth(kBorder);
    FD->viewport = new Viewport(FD->frame);
    FD->content = new QWidget(FD->viewport);
    FD->content->setGeometry(FD->base.X, FD->base.Y, kContentSize, kContentSize);
    FD->horizontal = new QScrollBar(Qt::Horizontal, FD->frame);
    FD->vertical = new QScrollBar(Qt::Vertical, FD->frame);
    FD->horizontal->hide();
    FD->vertical->hide();
    QObject::connect(FD->horizontal, &QScrollBar::valueChanged, [this](int value) {
        Application->Guard(this, [this, value] { FHorzScrollBar->SetPosition(value); });
    });
    QObject::connect(FD->vertical, &QScrollBar::valueChanged, [this](int value) {
        Application->Guard(this, [this, value] { FVertScrollBar->SetPosition(value); });
    });
    SetClientWidget(FD->content);
    AttachWidget(FD->frame);
    SetColor(clBtnFace);
    SetParentColor(true);
    SetBounds(0, 0, 185, 41);
}

TScrollBox::~TScrollBox()
{
    Destroying();
    // Children go while the viewport they live in still exists.
    RunWithoutThrowing([this] {
        while (ControlCount() > 0)
            delete Controls(ControlCount() - 1);
    });
}

void TScrollBox::WidgetReleased()
{
    // Its frame went with everything in it: nothing of it is shown or moved any more.
    FD->frame = nullptr;
    FD->viewport = nullptr;
    FD->content = nullptr;
    FD->horizontal = nullptr;
    FD->vertical = nullptr;
    FD->docked.clear();
    TWinControl::WidgetReleased();
}

void TScrollBox::SetBorderStyle(TFormBorderStyle Value)
{
    FBorderStyle = Value;
    FD->frame->setFrameStyle(Value == bsSingle ? QFrame::WinPanel | QFrame::Sunken : QFrame::NoFrame);
    LayOutFrame();
}

TRect TScrollBox::ClientRect() const
{
    const int border = FBorderStyle == bsSingle ? kBorder : 0;
    const int bar = GetSystemMetrics(SM_CYHSCROLL);
    int width = Width() - 2 * border, height = Height() - 2 * border;
    if (FHorzScrollBar->IsScrollBarVisible())
        height -= bar;
    if (FVertScrollBar->IsScrollBarVisible())
        width -= GetSystemMetrics(SM_CXVSCROLL);
    return Rect(0, 0, std::max(width, 0), std::max(height, 0));
}

void TScrollBox::LayOutFrame()
{
    const int border = FBorderStyle == bsSingle ? kBorder : 0;
    const TRect client = ClientRect();
    FD->viewport->setGeometry(border, border, client.Width(), client.Height());
    const bool horizontal = FHorzScrollBar->IsScrollBarVisible();
    const bool vertical = FVertScrollBar->IsScrollBarVisible();
    FD->horizontal->setGeometry(
        border, border + client.Height(), client.Width(), GetSystemMetrics(SM_CYHSCROLL));
    FD->vertical->setGeometry(
        border + client.Width(), border, GetSystemMetrics(SM_CXVSCROLL), client.Height());
    FD->horizontal->setVisible(horizontal);
    FD->vertical->setVisible(vertical);
    RefreshDocking();
}

void TScrollBox::UpdateScrollBars()
{
    if (FScrolling || IsDestroying())
        return;
    FHorzScrollBar->FRange = Private::Largest(FD->rights);
    FVertScrollBar->FRange = FD->bottoms.empty() ? 0 : std::max(0, FD->bottoms.rbegin()->first);
    LayOutFrame();
    // A shrunken range pulls the position back inside it.
    FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition);
    FVertScrollBar->SetPosition(FVertScrollBar->FPosition);
    const TRect client = ClientRect();
    const QSignalBlocker blockH(FD->horizontal), blockV(FD->vertical);
    FD->horizontal->setRange(0, FHorzScrollBar->MaxPosition());
    FD->horizontal->setPageStep(std::max(1, client.Width()));
    FD->horizontal->setSingleStep(FHorzScrollBar->Increment());
    FD->horizontal->setValue(FHorzScrollBar->FPosition);
    FD->vertical->setRange(0, FVertScrollBar->MaxPosition());
    FD->vertical->setPageStep(std::max(1, client.Height()));
    FD->vertical->setValue(FVertScrollBar->FPosition);
}

void TScrollBox::Scrolled()
{
    FScrolling = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { FScrolling };
    // Each child's Left and Top follow the offset; their widgets stay where they are in the
    // content widget, which moves.
    SetChildOffset({ FHorzScrollBar->FPosition, FVertScrollBar->FPosition });
    RefreshDocking();
    const QSignalBlocker blockH(FD->horizontal), blockV(FD->vertical);
    FD->horizontal->setValue(FHorzScrollBar->FPosition);
    FD->vertical->setValue(FVertScrollBar->FPosition);
    ScrollChanged();
}

TScrollBox::TPlacing::TPlacing(TScrollBox* Box)
    : FBox(Box)
{
    ++FBox->FD->placings;
}

TScrollBox::TPlacing::~TPlacing()
{
    Private& d = *FBox->FD;
    if (--d.placings > 0)
        return;
    const std::vector<TControl*> placed = std::exchange(d.placed, {});
    if (std::exchange(d.nearMoved, false)) {
        // Every child near the area's new place docked, every other one not.
        d.near = TRect();
        FBox->RefreshDocking();
        return;
    }
    // Only the children placed may have come near sight or left it.
    for (TControl* child : placed)
        if (child->Parent() == FBox)
            FBox->Redock(child);
}

bool TScrollBox::DockingDeferred(TControl* Child) const
{
    if (FD->placings == 0)
        return false;
    if (Child)
        FD->placed.push_back(Child);
    else
        FD->nearMoved = true;
    return true;
}

void TScrollBox::Redock(TControl* Child)
{
    if (FD->IsNear(Child)) {
        if (FD->docked.insert(Child).second)
            DockChildWidget(Child, true);
    } else if (FD->docked.erase(Child)) {
        DockChildWidget(Child, false);
    }
}

void TScrollBox::RefreshDocking()
{
    const TRect client = ClientRect();
    const TPoint offset = ChildOffset();
    const int marginX = std::max(client.Width(), kNearMargin),
              marginY = std::max(client.Height(), kNearMargin);
    const TRect near = Rect(offset.X - marginX, offset.Y - marginY, offset.X + client.Width() + marginX,
        offset.Y + client.Height() + marginY);
    if (near == FD->near || DockingDeferred(nullptr))
        return;
    FD->near = near;
    PlaceContent();
    const std::vector<TControl*> wanted = FD->Near();
    const std::unordered_set<TControl*> keep(wanted.begin(), wanted.end());
    for (TControl* child : std::vector<TControl*>(FD->docked.begin(), FD->docked.end()))
        if (!keep.count(child)) {
            DockChildWidget(child, false);
            FD->docked.erase(child);
        }
    for (TControl* child : wanted)
        if (FD->docked.insert(child).second)
            DockChildWidget(child, true);
}

void TScrollBox::PlaceContent()
{
    const TRect& near = FD->near;
    if (near.Left < FD->base.X || near.Top < FD->base.Y || near.Right > FD->base.X + kContentSize
        || near.Bottom > FD->base.Y + kContentSize) {
        // Far from where the content widget reaches: its origin moves, and with it every widget.
        FD->base = { ChildOffset().X - kContentMargin, ChildOffset().Y - kContentMargin };
        for (TControl* child : FD->docked)
            PlaceChildWidget(child);
    }
    FD->content->move(FD->base.X - ChildOffset().X, FD->base.Y - ChildOffset().Y);
}

TPoint TScrollBox::ChildWidgetOrigin() const
{
    return FD->base;
}

bool TScrollBox::WantsChildWidget(const TControl* child) const
{
    // Noted as placed by the ChildBoundsChanged that follows an insertion.
    if (FD->placings > 0)
        return false;
    const TPoint offset = ChildOffset();
    return child->Visible()
        && Meets(Rect(child->Left() + offset.X, child->Top() + offset.Y,
                     child->Left() + offset.X + child->Width(), child->Top() + offset.Y + child->Height()),
            FD->near);
}

void TScrollBox::ChildBoundsChanged(TControl* child)
{
    const TPoint offset = ChildOffset();
    if (child->Parent() == this && child->Visible()) {
        const int left = child->Left() + offset.X, top = child->Top() + offset.Y;
        FD->Remember(child, Rect(left, top, left + child->Width(), top + child->Height()));
    } else {
        FD->Forget(child);
    }
    if (child->Parent() != this) {
        FD->docked.erase(child);
        std::erase(FD->placed, child);
    } else if (!DockingDeferred(child)) {
        Redock(child);
    }
    UpdateScrollBars();
}

void TScrollBox::WMSize(TMessage& Message)
{
    TWinControl::WMSize(Message);
    UpdateScrollBars();
}

TPersistent* TScrollBox::PropertyObject(const String& Name)
{
    if (Name == "HorzScrollBar")
        return FHorzScrollBar.get();
    if (Name == "VertScrollBar")
        return FVertScrollBar.get();
    return TWinControl::PropertyObject(Name);
}

bool TScrollBox::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "BorderStyle")
        SetBorderStyle(Reader.ReadIdent() == "bsNone" ? bsNone : bsSingle);
    else
        return TWinControl::ReadProperty(Name, Reader);
    return true;
}

} // namespace platform
